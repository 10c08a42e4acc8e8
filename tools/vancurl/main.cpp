// vancurl: fetches a URL or posts one multipart form, over libcurl. Corvid
// runs it as a child process, so the host never links a network library.
// Whether a proxy is used, and which, is decided by the caller alone: the
// proxy environment variables are ignored. A proxy's login comes through the
// environment (VANCURL_PROXY_USER, VANCURL_PROXY_PASSWORD), never the command
// line, which every user can read in the process list.

#include <curl/curl.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exit codes the caller can tell apart; they match the table in the usage text.
enum ExitStatus {
    Success = 0,
    UsageError = 2,
    UploadFileError = 3,    // a "-F name=@FILE" names no readable file
    ConnectionError = 4,    // name lookup, proxy, connection, time-out
    TlsError = 5,           // certificate or TLS handshake
    HttpError = 6,          // the server answered with a status of 400 or more
    TransferError = 7,      // anything else (including a failed write of the answer)
    RedirectError = 8,      // the server answered with a redirection (3xx), not followed
    TimeLimitError = 9,     // the whole transfer took longer than its time limit
    ProxyLoginError = 10,   // the proxy asks for a login, or did not accept the one given
    ProxyRefusedError = 11, // the proxy refused to connect to the server
};

// The whole transfer ends within BaseSeconds plus one second per BytesPerSecond
// of the files it uploads, however slowly the server answers.
const long BaseSeconds = 120;
// Integer division sets the limit. For example, 1,000,000 uploaded bytes give 120 + 10 = 130 s,
// while 99,999 bytes add nothing and stay at 120 s.
const long long BytesPerSecond = 100000;

// Only this field may name a file ("@FILE"); every other value is text.
const char fileField[] = "file_loc";

const char usage[] =
    "Usage: vancurl [--proxy LIST] [--cacert FILE] [-F NAME=VALUE]... URL\n"
    "\n"
    "Without -F, fetches URL (GET) and writes the body to standard output.\n"
    "With -F, posts one multipart form with the given fields, in the given order,\n"
    "and writes the answer to standard output.\n"
    "\n"
    "  --proxy LIST       Connect through this proxy: HOST:PORT for an HTTP proxy,\n"
    "                     or SCHEME://HOST:PORT with the scheme http, https,\n"
    "                     socks4, socks4a, socks5 or socks5h. Several, separated\n"
    "                     by \";\", are tried in order while a proxy cannot be\n"
    "                     reached; DIRECT among them is a direct connection.\n"
    "                     Without --proxy the connection is direct: the proxy\n"
    "                     environment variables (http_proxy, https_proxy,\n"
    "                     all_proxy, no_proxy, ...) are ignored.\n"
    "  --cacert FILE      Check the server's certificate against the certificate\n"
    "                     authorities in FILE (PEM) instead of the system's.\n"
    "  -F NAME=VALUE      A form field; VALUE is sent as it is, as text, whatever\n"
    "                     its first character (\"@\" and \"<\" included). May be\n"
    "                     given any number of times.\n"
    "  -F file_loc=@FILE  The one field that names a file: the content of FILE is\n"
    "                     sent as a file upload (its base name as the file name).\n"
    "                     Without the \"@\", file_loc is text like any other field.\n"
    "  --version          Show the versions of vancurl and of its libcurl.\n"
    "  -h, --help         Show this text.\n"
    "\n"
    "Options may come in any order; URL (http:// or https://) comes last.\n"
    "\n"
    "The proxy's user name and password are read from the environment variables\n"
    "VANCURL_PROXY_USER and VANCURL_PROXY_PASSWORD, never from the command line.\n"
    "Without them the proxy is offered what the system supports for a login of\n"
    "its own (Negotiate, where libcurl has it).\n"
    "TLS certificates and host names are always verified. Redirections are not\n"
    "followed: an answer with a 3xx status is a failure. The tool gives up when no\n"
    "connection is made within 30 s, when the transfer stalls (less than 1 byte/s)\n"
    "for 60 s, and when the whole transfer takes longer than 120 s plus 1 s for\n"
    "every 100 KB (100000 bytes) of the file uploaded.\n"
    "\n"
    "Exit status:\n"
    "  0  the transfer completed with an HTTP status below 300\n"
    "  2  usage error\n"
    "  3  the file named by -F file_loc=@FILE cannot be read\n"
    "  4  connection failure (name lookup, proxy, refused, no connection within\n"
    "     30 s, transfer stalled for 60 s)\n"
    "  5  TLS failure (certificate not trusted, handshake failed, CA file unusable)\n"
    "  6  the server answered with an HTTP status of 400 or more\n"
    "  7  other transfer failure\n"
    "  8  the server answered with a redirection (HTTP status 300 to 399)\n"
    "  9  the whole transfer took longer than its time limit\n"
    "  10 the proxy asks for a user name and password (HTTP 407), or did not\n"
    "     accept the ones given\n"
    "  11 the proxy refused to connect to the server\n"
    "On failure a one-line reason goes to standard error and nothing to standard\n"
    "output.\n";

// Writes one "vancurl: " line to standard error and returns the status, so main can return it
// directly.
int fail(int status, const std::string &reason)
{
    std::fprintf(stderr, "vancurl: %s\n", reason.c_str());
    return status;
}

// isFile is true only for a file_loc field whose value began with "@". In that case value holds
// the path without the "@".
struct Field
{
    std::string name;
    std::string value;
    bool isFile = false;
};

// One instance is shared by writeBody and checkDeadline through libcurl's user pointers, and main
// reads its flags after the transfer.
struct Transfer
{
    CURL *curl = nullptr;
    // Grows only while it is under 200 bytes, and each append adds at most 200, so it stays under
    // 400 bytes.
    std::string errorBody; // the start of an error answer, for the reason line
    bool writeFailed = false;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

// libcurl's write callback. It decides for each chunk by the status already received: from 300 up,
// the chunk goes into errorBody; below 300, it goes to standard output. A discarded chunk still
// returns its full size, so libcurl does not end the transfer with a write error.
size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
        // Keep error and redirection pages off standard output: callers treat
        // what is there as the answer.
        if (transfer->errorBody.size() < 200)
            transfer->errorBody.append(data, bytes < 200 ? bytes : 200);
        return bytes;
    }
    // Returning 0 makes libcurl abort the transfer. writeFailed lets main report this as a failed
    // write to standard output instead of classifying the libcurl error.
    if (std::fwrite(data, 1, bytes, stdout) != bytes) {
        transfer->writeFailed = true;
        return 0;
    }
    return bytes;
}

// Ends the transfer once its deadline has passed; libcurl calls it at least
// once a second, also while nothing arrives.
int checkDeadline(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // libcurl's progress callback. A nonzero return aborts the transfer, and timedOut lets main
    // tell this abort apart and exit with TimeLimitError.
    auto *transfer = static_cast<Transfer *>(user);
    if (std::chrono::steady_clock::now() < transfer->deadline)
        return 0;
    transfer->timedOut = true;
    return 1;
}

// The size of a readable regular file, or -1.
long long readableFileSize(const std::string &path)
{
    // stat rejects a missing path and anything that is not a regular file, such as a directory.
    // The fopen test checks read permission, and the file is closed again at once. The size is the
    // one stat saw at this moment.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    std::fclose(file);
    return static_cast<long long>(info.st_size);
}

// Maps a libcurl failure to an exit code. CURLE_OPERATION_TIMEDOUT covers the 30 s connection
// limit and the 60 s stall limit set in main. An abort from checkDeadline falls to the default
// case, but main reports it through timedOut before it gets here.
int classify(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PROXY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return ConnectionError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
        return TlsError;
    case CURLE_READ_ERROR:
        return UploadFileError;
    default:
        return TransferError;
    }
}

// Turns line breaks and tabs into spaces and drops trailing spaces, so server text fits the
// one-line reason. Other control characters are left as they are.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Strips spaces and tabs at both ends; a string of only blanks gives an empty string. For example,
// " a:1 " becomes "a:1".
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A proxy as "host:port" for messages: without its scheme, and without a
// login should one have been written into it.
std::string proxyName(const std::string &proxy)
{
    std::string name = proxy;
    const size_t scheme = name.find("://");
    if (scheme != std::string::npos)
        name.erase(0, scheme + 3);
    const size_t at = name.rfind('@');
    if (at != std::string::npos)
        name.erase(0, at + 1);
    const size_t slash = name.find('/');
    if (slash != std::string::npos)
        name.erase(slash);
    return name;
}

// A proxy without a scheme counts as HTTP, matching the HOST:PORT form in the usage text. An empty
// entry, meaning a direct connection, is not an HTTP proxy.
bool isHttpProxy(const std::string &proxy)
{
    return !proxy.empty()
           && (proxy.find("://") == std::string::npos || proxy.compare(0, 7, "http://") == 0
               || proxy.compare(0, 8, "https://") == 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::string proxy, cacert, url;
    bool haveProxy = false;
    std::vector<Field> fields;
    // Options may come in any order and any number of times. The URL is accepted only as the very
    // last argument.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool last = i + 1 == argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return Success;
        }
        if (arg == "--version") {
            std::printf("vancurl %s (libcurl %s)\n", CORVID_VERSION,
                        curl_version_info(CURLVERSION_NOW)->version);
            return Success;
        }
        if (arg == "--proxy" || arg == "--cacert" || arg == "-F") {
            if (last)
                return fail(UsageError, arg + " needs a value (see --help)");
            const std::string value = argv[++i];
            if (arg == "--proxy") {
                // A repeated --proxy replaces the earlier value; it does not add to it.
                proxy = value;
                haveProxy = true;
            } else if (arg == "--cacert") {
                cacert = value;
            } else {
                // The value is split at the first "=", so a value may itself contain "=". "=x" is
                // rejected for its empty name, while "a=" gives an empty value.
                const size_t eq = value.find('=');
                if (eq == std::string::npos || eq == 0)
                    return fail(UsageError, "-F needs NAME=VALUE, got \"" + value + "\"");
                Field field;
                field.name = value.substr(0, eq);
                field.value = value.substr(eq + 1);
                // Only file_loc with a leading "@" becomes a file part. An "@" or "<" at the start
                // of any other field stays text, because those fields go through curl_mime_data.
                if (field.name == fileField && !field.value.empty() && field.value[0] == '@') {
                    field.isFile = true;
                    field.value.erase(0, 1);
                }
                fields.push_back(field);
            }
            continue;
        }
        // A plain word that is not last is rejected, and so is a last argument starting with "-".
        // An empty last argument passes here and is caught by the empty-URL check.
        if (!last || (!arg.empty() && arg[0] == '-'))
            return fail(UsageError, "unknown argument \"" + arg + "\" (see --help)");
        url = arg;
    }
    if (url.empty())
        return fail(UsageError, "no URL given (see --help)");
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0)
        return fail(UsageError, "the URL must start with http:// or https://");
    long long uploadBytes = 0;
    // Every file is checked before any network work, so an unreadable file returns exit 3 without
    // connecting. uploadBytes adds up all file fields, since file_loc may be given several times.
    for (const Field &field : fields) {
        if (!field.isFile)
            continue;
        const long long size = readableFileSize(field.value);
        if (size < 0)
            return fail(UploadFileError,
                        "cannot read the file \"" + field.value + "\" of field " + field.name);
        uploadBytes += size;
    }
    // Computed once, from the sizes that stat saw.
    const long long limitSeconds = BaseSeconds + uploadBytes / BytesPerSecond;
    if (haveProxy && proxy.empty())
        return fail(UsageError, "--proxy needs a proxy (HOST:PORT)");
    std::vector<std::string> proxies;
    if (haveProxy) {
        // Worked example: "a:1; DIRECT ;;b:2" gives "a:1", "" (direct) and "b:2". Empty pieces are
        // skipped, so a list made only of ";" and blanks ends empty and is refused. A substr with
        // npos takes the rest of the string.
        size_t start = 0;
        for (;;) {
            const size_t end = proxy.find(';', start);
            const std::string entry =
                trimmed(proxy.substr(start, end == std::string::npos ? end : end - start));
            if (!entry.empty())
                proxies.push_back(entry == "DIRECT" || entry == "direct" ? std::string() : entry);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (proxies.empty())
            return fail(UsageError, "--proxy needs a proxy (HOST:PORT)");
    } else {
        // Without --proxy there is exactly one attempt, and it is direct.
        proxies.push_back(std::string()); // direct
    }
    // The login stays in this process: taken out of the environment at once.
    const char *userVariable = std::getenv("VANCURL_PROXY_USER");
    const char *passwordVariable = std::getenv("VANCURL_PROXY_PASSWORD");
    const std::string proxyUser = userVariable ? userVariable : "";
    const std::string proxyPassword = passwordVariable ? passwordVariable : "";
    // A login counts only with a non-empty user name. A password given without a user name is
    // never used.
    const bool haveLogin = userVariable && *userVariable;
    unsetenv("VANCURL_PROXY_USER");
    unsetenv("VANCURL_PROXY_PASSWORD");

    // Both libcurl failures exit with TransferError before any request is sent.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail(TransferError, "cannot initialise libcurl");
    Transfer transfer;
    transfer.curl = curl_easy_init();
    if (!transfer.curl)
        return fail(TransferError, "cannot initialise libcurl");
    CURL *curl = transfer.curl;
    // The deadline starts before the first attempt and is shared by every proxy tried; it is not
    // reset for each proxy.
    transfer.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // libcurl writes its failure text here. It is cleared before each attempt, so the text read
    // afterwards belongs to the last one.
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only http and https are allowed. Redirections are not followed, because
    // CURLOPT_FOLLOWLOCATION keeps its default of off.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops libcurl from using signals, including for the timeouts of name lookups.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vancurl/1.0");
    // An empty no-proxy list keeps no_proxy from overriding the caller's proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    // libcurl may use whichever login method the proxy offers.
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // Level 2 requires the certificate to name the host in the URL.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!cacert.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, cacert.c_str());
    // Connecting takes at most 30 s. Less than 1 byte/s for 60 s counts as a stall. Both end with
    // CURLE_OPERATION_TIMEDOUT, which classify reports as ConnectionError.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkDeadline);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress must be switched on, or libcurl never calls checkDeadline.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const bool haveNegotiate = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SPNEGO) != 0;

    curl_mime *form = nullptr;
    if (!fields.empty()) {
        // The form is built once and reused for every proxy attempt. Parts are added in the order
        // of the -F options. A file part's data is read when it is sent, so a file that has become
        // unreadable by then ends in CURLE_READ_ERROR, which classify reports as UploadFileError.
        form = curl_mime_init(curl);
        for (const Field &field : fields) {
            curl_mimepart *part = curl_mime_addpart(form);
            curl_mime_name(part, field.name.c_str());
            if (field.isFile)
                curl_mime_filedata(part, field.value.c_str());
            else
                curl_mime_data(part, field.value.data(), field.value.size());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    }

    // Each proxy in turn while the one before cannot be reached.
    CURLcode code = CURLE_OK;
    long status = 0, connectStatus = 0, proxyError = 0;
    std::string usedProxy;
    for (size_t i = 0; i < proxies.size(); ++i) {
        usedProxy = proxies[i];
        // An empty proxy switches the environment's proxy off.
        curl_easy_setopt(curl, CURLOPT_PROXY, usedProxy.c_str());
        // The login is set again for each attempt because it depends on the proxy. The nullptr
        // branch clears a ":" left from an earlier HTTP proxy when the next entry is SOCKS or
        // direct.
        if (haveLogin) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
        } else if (haveNegotiate && isHttpProxy(usedProxy)) {
            // No login given: Negotiate may still log on with the user's
            // own ticket (libcurl needs an empty one for that).
            curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
        } else {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, nullptr);
        }
        // Both are reset so that a reason from an earlier proxy cannot appear in the report of a
        // later one.
        errorText[0] = 0;
        transfer.errorBody.clear();
        code = curl_easy_perform(curl);
        // Zeroed before each getinfo, so a value libcurl does not set reads as 0 rather than as
        // the last attempt's value.
        status = connectStatus = proxyError = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &proxyError);
        // Only these two codes move on to the next proxy. A proxy that answered, refused, timed
        // out or asked for a login ends the loop.
        const bool unreachable = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY;
        // Only the last failure is told: the reason is one line.
        if (!unreachable || usedProxy.empty() || transfer.timedOut || i + 1 == proxies.size())
            break;
    }
    // The flush comes before the ferror check, so a write error still held in the buffer is
    // noticed.
    std::fflush(stdout);
    const bool writeFailed = transfer.writeFailed || std::ferror(stdout);
    const std::string errorBody = oneLine(transfer.errorBody);
    char *location = nullptr;
    // The target libcurl would have followed. It is read before curl_easy_cleanup, because the
    // string belongs to the handle.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    const std::string redirectTarget = location ? oneLine(location) : std::string();
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    curl_global_cleanup();

    // Checked first, because a failed write also ends the transfer with a libcurl error that would
    // otherwise be reported instead.
    if (writeFailed)
        return fail(TransferError, "cannot write the answer to standard output");
    // The proxy checks apply only when the last attempt went through a proxy.
    if (!usedProxy.empty()) {
        const std::string name = "proxy " + proxyName(usedProxy);
        // A 407 appears as the CONNECT status when the request is tunnelled and as the response
        // status for a plain http URL sent through the proxy. SOCKS login failures arrive only
        // through proxyError.
        const bool loginRefused = connectStatus == 407 || status == 407 || proxyError == CURLPX_USER_REJECTED
                                  || proxyError == CURLPX_NO_AUTH;
        if (loginRefused)
            return fail(ProxyLoginError, name
                                             + (haveLogin ? " did not accept the user name and password"
                                                          : " asks for a user name and password")
                                             + (proxyError ? std::string() : " (its answer: 407)"));
        // The proxy answered the CONNECT with a status of 300 or more other than 407, which was
        // handled just above.
        if (connectStatus >= 300)
            return fail(ProxyRefusedError, name + " refused the connection to " + url
                                               + " (its answer: " + std::to_string(connectStatus) + ")");
        if (code == CURLE_PROXY)
            return fail(ProxyRefusedError, name + " refused the connection to " + url + ": "
                                               + (errorText[0] ? errorText : curl_easy_strerror(code)));
        if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY)
            return fail(ConnectionError, name + " could not be reached: "
                                             + (errorText[0] ? errorText : curl_easy_strerror(code)));
    }
    // HTTP status is checked before the time limit, so an error or redirect answer cut short by
    // the deadline is still reported by its status. A passed deadline on a success status gives
    // TimeLimitError.
    if (status >= 400)
        return fail(HttpError, "HTTP status " + std::to_string(status) + " from " + url
                                   + (errorBody.empty() ? std::string() : ": " + errorBody));
    if (status >= 300)
        return fail(RedirectError, "HTTP status " + std::to_string(status) + " from " + url
                                       + ", a redirection, which is not followed"
                                       + (redirectTarget.empty() ? "" : " (to " + redirectTarget + ")"));
    if (transfer.timedOut)
        return fail(TimeLimitError, "the transfer took longer than its limit of "
                                        + std::to_string(limitSeconds) + " s (" + url + ")");
    // Any remaining failure is mapped by classify, with libcurl's own text when it wrote one.
    if (code != CURLE_OK)
        return fail(classify(code),
                    std::string(errorText[0] ? errorText : curl_easy_strerror(code)) + " (" + url + ")");
    return Success;
}
