// corvid-receiver: answers the redirect lookup and stores uploaded usage
// reports, over HTTPS. See docs/receiver.md for the storage layout.

#include "IngestQueue.h"
#include "MultipartReader.h"
#include "ReceiverServer.h"
#include "ReceiverText.h"
#include "UploadForm.h"
#include "UploadStore.h"

#include "backend/DatabaseUrl.h"

#include "ToolCommandLine.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// The code each form's access field must match; UploadForm refuses the form with 403 as soon as
// that field ends with anything else.
const char accessCode[] = "v9orn";
// The path and topic the redirect page is served under; any other topic on this path gets 404.
const char redirectPath[] = "/cgi-bin/SW_Docs_Redirect/sw_docs_redirect";
const char redirectTopic[] = "corvidupload";

// Printed as is for -h or --help; the defaults and limits it names are only text here, so they
// must be kept in line with ReceiverServer::Limits and UploadForm by hand.
const char usage[] =
    "Usage: corvid-receiver --listen ADDRESS --port PORT --data DIR --cert FILE --key FILE\n"
    "                       [--max-bytes N] [--threads N] [--timeout S] [--no-redirect]\n"
    "                       [--moved URL] [--ingest URL | --ingest-file FILE]\n"
    "\n"
    "Serves, over HTTPS, the redirect page that names the upload address and the\n"
    "upload form that Corvid posts its usage reports to, and stores every accepted\n"
    "report under DIR.\n"
    "\n"
    "  --listen ADDRESS  Address to listen on, e.g. 127.0.0.1.\n"
    "  --port PORT       Port to listen on; 0 takes a free port.\n"
    "  --data DIR        Where reports are stored (created when missing): one new\n"
    "                    numbered folder per upload, never overwriting an earlier one.\n"
    "  --cert FILE       The server certificate (PEM), with any intermediates.\n"
    "  --key FILE        Its private key (PEM).\n"
    "  --max-bytes N     Largest request body accepted, as sent (chunk framing\n"
    "                    included; default 67108864, 64 MiB).\n"
    "  --threads N       Connections served at the same time (default 8, at most\n"
    "                    256); when more wait, the slowest are dropped first.\n"
    "  --timeout S       Seconds for the TLS handshake, request line and headers\n"
    "                    together, and longest wait for the client within a request\n"
    "                    (default 10, 1 to 3600).\n"
    "  --no-redirect     The redirect page names no upload address (to try out a\n"
    "                    client's failure path).\n"
    "  --moved URL       POST /upload answers 307 with Location: URL and stores\n"
    "                    nothing (to try out a client's failure path).\n"
    "  --ingest URL      Read each stored upload into the database URL (see\n"
    "                    corvid-ingest --help) beside the server: an upload is\n"
    "                    answered once it is stored, and one worker with one\n"
    "                    connection ingests the uploads in turn, trying one that\n"
    "                    failed for a database reason again later (after 1 s, 2 s,\n"
    "                    ... up to 5 minutes). What is not ingested when the\n"
    "                    receiver stops stays stored for a corvid-ingest run.\n"
    "                    Leave a PostgreSQL password out of URL: libpq takes it\n"
    "                    from PGPASSWORD or ~/.pgpass (PGPASSFILE), and other users\n"
    "                    can read command lines.\n"
    "  --ingest-file FILE  As --ingest, with the URL from the first line of FILE\n"
    "                    (not empty, no \"#\"), a file only the receiver can read.\n"
    "  -h, --help        Show this text.\n"
    "  --version         Show the version.\n"
    "\n"
    "The first line on standard output is \"listening on https://ADDRESS:PORT\"; then\n"
    "one line per request follows. SIGINT or SIGTERM stops the server at once; an\n"
    "upload that is being stored is finished first, others are dropped.\n"
    "\n"
    "GET  /cgi-bin/SW_Docs_Redirect/sw_docs_redirect?topic=corvidupload\n"
    "     an HTML page with a line holding URL=https://ADDRESS:PORT/upload\"\n"
    "POST /upload\n"
    "     a multipart form with the fields file_loc (the report, as a file), domain,\n"
    "     regid and access (RFC 7578: parameters and names in any case, names\n"
    "     quoted or not). Refused with a 4xx status, storing nothing, when the\n"
    "     access code is wrong or missing (403), the file is missing or the form\n"
    "     is not one or cut short (400), the\n"
    "     body has no Content-Length and is not chunked (411) or is larger than\n"
    "     --max-bytes (413).\n"
    "Every request: at most 100 header lines (431) and 65536 bytes of request line\n"
    "and headers; a body only on POST /upload (404 elsewhere), sent at 8 KiB/s or\n"
    "more on average after the first --timeout seconds.\n"
    "\n"
    "Exit status: 0 after a clean stop, 1 when the server cannot start, 2 on bad\n"
    "arguments.\n";

// Writes the reason to standard error with the tool's prefix and passes the exit status through,
// so callers can write `return fail(...)`; usage mistakes pass UsageError, everything else takes
// the default Failure.
int fail(const std::string &reason, int status = ToolCommandLine::Failure)
{
    std::fprintf(stderr, "corvid-receiver: %s\n", reason.c_str());
    return status;
}

// The Host header when it looks like a host name or address with a port, so
// that the upload address matches the name the client trusts.
std::string hostForPage(const httplib::Request &request, const std::string &fallback)
{
    // An empty Host or one longer than 255 bytes falls back to the listening address and port.
    const std::string host = request.get_header_value("Host");
    if (host.empty() || host.size() > 255)
        return fallback;
    // Only letters, digits and ".-:[]" pass, so "receiver.example:8443" or "[::1]:8443" is used as
    // given, while a Host holding a quote, space, slash or "<" falls back and never reaches the
    // meta tag's URL.
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".-:[]", c))
            return fallback;
    return host;
}

// A refusal or an error: status and a one-line text.
void answer(httplib::Response &response, int status, const std::string &text)
{
    // Any content set earlier is replaced; the text goes out as text/plain.
    response.status = status;
    response.set_content(text, "text/plain");
}

// Reads, checks and stores one upload form; hands it to `ingest`, if any,
// and answers without waiting for it.
void receiveUpload(UploadStore &store, size_t maxBytes, IngestQueue *ingest, const httplib::Request &request,
                   httplib::Response &response, const httplib::ContentReader &reader)
{
    // Without a boundary parameter in the Content-Type, none of the body is read.
    std::string boundary;
    if (!MultipartReader::boundaryOf(ReceiverServer::contentType(request), boundary))
        return answer(response, 400, "refused: not a multipart form\n");
    // Made before reading so that, on every early return below, its destructor removes the
    // incoming folder unless store() succeeded.
    UploadForm form(store, accessCode);
    // A false from the form's beginPart or addData stops reading (see UploadForm); the lambda
    // below hands feed's result to the content reader, where false ends the read.
    MultipartReader parts(
        boundary,
        [&form](const std::string &name, const std::string &fileName) {
            return form.beginPart(name, fileName);
        },
        [&form](const char *data, size_t size) { return form.addData(data, size); });
    const bool read = reader([&parts](const char *data, size_t size) { return parts.feed(data, size); });
    // A failed read may have stopped for the size limit or for a refusal by the form; the limit is
    // asked about only after a failed read.
    const bool overLimit = !read && ReceiverServer::bodyOverLimit();
    // Called on every path after the read, before any answer is set.
    ReceiverServer::bodyRead();
    // 413 takes precedence over any refusal the form may already hold.
    if (overLimit)
        return answer(response, 413,
                      "refused: the request body is larger than " + std::to_string(maxBytes) + " bytes\n");
    // `complete` is true only when the whole body arrived and the reader saw the closing boundary;
    // a refusal the form made while reading keeps its own status, and a body cut short gets 400.
    if (!form.finish(read && parts.complete(), parts.error()))
        return answer(response, form.refusalStatus(), form.refusalText());
    // Only here is anything kept; 0 means storing failed and the form holds the status and text.
    const unsigned number = form.store(request.remote_addr);
    if (!number)
        return answer(response, form.refusalStatus(), form.refusalText());
    // The number is queued only after it is stored, and the answer does not wait for the ingest.
    if (ingest)
        ingest->add(number);
    response.set_content("Thank you: report " + std::to_string(number) + " received.\n", "text/plain");
}

// Overwrites a command-line argument holding a password in place, so that
// the process list shows it redacted from now on (it was visible until here).
void hideArgument(char *argument)
{
    // The length is taken first because the redacted text goes into the same bytes: all are
    // zeroed, then the text is copied and cut to that length. Example: a 40-byte URL redacted to
    // 30 bytes leaves 10 trailing zero bytes, and one redacted to 45 bytes is cut to 40.
    const std::size_t size = std::strlen(argument);
    const std::string shown = CrvB_DatabaseUrl::redacted(QString::fromUtf8(argument)).toStdString();
    std::memset(argument, 0, size);
    std::memcpy(argument, shown.data(), std::min(size, shown.size()));
}

// A whole number from `min` to `max` in `text`, or -1.
long long numberArgument(const std::string &text, long long min, long long max)
{
    // errno is cleared so that a range error from this call alone shows.
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The first character must be a digit, so "-1", "+5" and " 5" are refused although strtoll
    // accepts them; trailing text such as "80x" and values out of range are refused too. Example
    // for --port: "0443" gives 443, "65536" gives -1. The -1 mark works because each caller's min
    // is 0 or more.
    return text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end || errno || value < min
                   || value > max
               ? -1
               : value;
}

} // namespace

int main(int argc, char **argv)
{
    // Each option may be given more than once; the last value wins.
    std::string address, dataDir, certFile, keyFile, movedTo, ingestUrl;
    char *ingestArgument = nullptr; // the URL as given on the command line
    long long port = -1;
    ReceiverServer::Limits limits;
    bool redirect = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help and version answer as soon as they are met, and whatever follows them is ignored.
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("corvid-receiver %s\n", qUtf8Printable(ToolCommandLine::version()));
            return 0;
        }
        if (arg == "--no-redirect") {
            redirect = false;
            continue;
        }
        // Every option checked from here on takes a value, so a lone unknown argument at the end
        // is reported as unknown or missing its value.
        if (i + 1 >= argc)
            return fail("unknown argument or missing value: \"" + arg + "\" (see --help)",
                        ToolCommandLine::UsageError);
        const std::string value = argv[++i];
        if (arg == "--listen") {
            address = value;
        } else if (arg == "--port") {
            if ((port = numberArgument(value, 0, 65535)) < 0)
                return fail("--port needs a number from 0 to 65535 (see --help)",
                            ToolCommandLine::UsageError);
        } else if (arg == "--data") {
            dataDir = value;
        } else if (arg == "--cert") {
            certFile = value;
        } else if (arg == "--key") {
            keyFile = value;
        } else if (arg == "--ingest") {
            ingestUrl = value;
            // Keeps the argv entry itself so that hideArgument can overwrite it in place below.
            ingestArgument = argv[i];
        } else if (arg == "--ingest-file") {
            QString url, error;
            if (!CrvB_DatabaseUrl::readFile(QString::fromStdString(value), &url, &error))
                return fail(error.toStdString());
            ingestUrl = url.toStdString();
            // A URL read from a file is not on the command line, so nothing needs hiding; this
            // also cancels the hiding set up by an earlier --ingest, whose URL is no longer used.
            ingestArgument = nullptr;
        } else if (arg == "--max-bytes") {
            // From 1 byte up to 2^50 bytes (1 PiB).
            const long long bytes = numberArgument(value, 1, 1ll << 50);
            if (bytes < 0)
                return fail("--max-bytes needs a positive number (see --help)", ToolCommandLine::UsageError);
            limits.maxBodyBytes = size_t(bytes);
        } else if (arg == "--moved") {
            movedTo = value;
        } else if (arg == "--threads") {
            const long long threads = numberArgument(value, 1, 256);
            if (threads < 0)
                return fail("--threads needs a number from 1 to 256 (see --help)",
                            ToolCommandLine::UsageError);
            limits.workers = size_t(threads);
        } else if (arg == "--timeout") {
            const long long seconds = numberArgument(value, 1, 3600);
            if (seconds < 0)
                return fail("--timeout needs a number of seconds from 1 to 3600 (see --help)",
                            ToolCommandLine::UsageError);
            limits.timeout = std::chrono::seconds(seconds);
        } else {
            return fail("unknown argument \"" + arg + "\" (see --help)", ToolCommandLine::UsageError);
        }
    }
    // port starts at -1, so a missing --port is caught here along with the other required options.
    if (address.empty() || port < 0 || dataDir.empty() || certFile.empty() || keyFile.empty())
        return fail("--listen, --port, --data, --cert and --key are required (see --help)",
                    ToolCommandLine::UsageError);
    QString urlError;
    // The URL is checked before anything starts, so a malformed one is a usage error (exit 2)
    // rather than a failure of the ingest worker later.
    if (!ingestUrl.empty() && !CrvB_DatabaseUrl().parse(QString::fromStdString(ingestUrl), &urlError))
        return fail("cannot ingest into " + urlError.toStdString() + " (see --help)",
                    ToolCommandLine::UsageError);
    // Only a URL given with --ingest is on the command line; the warning is printed before the
    // argument is overwritten.
    if (ingestArgument && CrvB_DatabaseUrl::hasPasswordIn(QString::fromStdString(ingestUrl))) {
        std::fprintf(stderr, "corvid-receiver: warning: %s\n", CrvB_DatabaseUrl::PasswordWarning);
        hideArgument(ingestArgument);
    }
    ::mkdir(dataDir.c_str(), 0755);
    struct stat info;
    if (::stat(dataDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail("cannot use the data folder \"" + dataDir + "\"");

    // SIGINT and SIGTERM are taken by one thread with sigwait; every other
    // thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread is started: the server's workers and the ingest worker inherit
    // this mask, so the two signals reach only the sigwait thread below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    ReceiverServer server(certFile, keyFile, "/upload", limits);
    if (!server.is_valid())
        return fail("cannot load the certificate \"" + certFile + "\" or the key \"" + keyFile + "\"");

    // With port 0 the library picks a free port and returns it, or -1; otherwise a successful bind
    // keeps the port given.
    const int boundPort = port == 0 ? server.bind_to_any_port(address)
                                    : (server.bind_to_port(address, int(port)) ? int(port) : -1);
    if (boundPort <= 0)
        return fail("cannot listen on " + address + " port " + std::to_string(port));
    const std::string authority = (address.find(':') != std::string::npos ? "[" + address + "]" : address)
                                  + ":" + std::to_string(boundPort);

    // The handlers below capture the store, the queue and the options by reference; all of them
    // live until main returns, which is after listen_after_bind has returned.
    UploadStore store(dataDir);
    std::unique_ptr<IngestQueue> ingest;
    if (!ingestUrl.empty())
        ingest.reset(new IngestQueue(ingestUrl, dataDir));
    server.Get(redirectPath, [&](const httplib::Request &request, httplib::Response &response) {
        // Only the query parameter topic=corvidupload is answered with the page.
        if (request.get_param_value("topic") != redirectTopic)
            return answer(response, 404, "unknown topic\n");
        std::string page = "<html>\n<head>\n";
        // With --no-redirect the page has no refresh line, so a client finds no upload address in
        // it.
        if (redirect)
            page += "<meta http-equiv=\"refresh\" content=\"0; URL=https://" + hostForPage(request, authority)
                    + "/upload\"><title>Moved</title>\n";
        page += "</head>\n<body>\n<p>The upload service has moved.</p>\n</body>\n</html>\n";
        response.set_content(page, "text/html");
    });
    server.Post("/upload", [&](const httplib::Request &request, httplib::Response &response,
                               const httplib::ContentReader &reader) {
        // Without --moved every upload goes to receiveUpload; with it, the body is left unread and
        // nothing is stored.
        if (movedTo.empty())
            return receiveUpload(store, limits.maxBodyBytes, ingest.get(), request, response, reader);
        response.set_redirect(movedTo, 307);
        response.set_content("moved\n", "text/plain");
    });
    server.set_logger([](const httplib::Request &request, const httplib::Response &response) {
        using ReceiverText::escaped;
        // One line per request: UTC time, peer address, method, path, status and the
        // Content-Length as sent, with method, path and length escaped because they come from the
        // client; "0" when no length was sent.
        const std::string length = request.get_header_value("Content-Length");
        std::printf("%s %s %s %s %d %s\n", ReceiverText::utcNow().c_str(), request.remote_addr.c_str(),
                    escaped(request.method).c_str(), escaped(request.path).c_str(), response.status,
                    length.empty() ? "0" : escaped(length).c_str());
        // Flushed after each line so that a reader on a pipe sees every request at once.
        std::fflush(stdout);
    });

    // The signal mask is copied into the thread; sigwait takes the first SIGINT or SIGTERM, and
    // stop() makes listen_after_bind return.
    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // Detached, so main never joins it; it may still be waiting in sigwait when main returns.
    signalWaiter.detach();

    std::printf("listening on https://%s\n", authority.c_str());
    std::fflush(stdout);
    // Blocks while serving requests until the server is stopped; its result decides the exit
    // status.
    const bool clean = server.listen_after_bind();
    std::printf("stopped\n");
    std::fflush(stdout);
    return clean ? 0 : 1;
}
