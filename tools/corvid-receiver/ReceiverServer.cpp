/*
 * Serves each accepted socket on a ConnectionPool worker. process_and_close_socket() registers the
 * connection with the pool; serve() performs the TLS handshake and hands a TlsStream to
 * cpp-httplib's process_request(); the socket is closed only after untrack(). screen() refuses
 * requests from their headers alone, both in the pre-routing handler and on Expect: 100-continue.
 * The request callback sets the stream's byte budget and the pool deadline from the body length.
 * Static helpers reach the current request through the thread-local t_current, which is filled
 * only around process_request().
 */
#include "ReceiverServer.h"

#include "TlsStream.h"

#include <openssl/err.h>

#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = ConnectionPool::Clock;

// How long, and how much, a closing connection reads and discards.
const Clock::duration LingerTime = std::chrono::seconds(1);
const std::size_t LingerBytes = 1024 * 1024;

// The request being served on this thread.
struct CurrentRequest
{
    TlsStream *stream = nullptr;
    ConnectionPool::Connection *connection = nullptr;
    ConnectionPool *pool = nullptr;
};
// Thread-local because each worker serves one connection at a time, so the static bodyOverLimit()
// and bodyRead() find their own request here.
thread_local CurrentRequest t_current;

// Where the request's Content-Type is kept (see contentType()).
const char keptContentType[] = "Corvid-Kept-Content-Type";

bool isDigits(const std::string &text)
{
    // At most 19 digits keeps the largest value, 9999999999999999999, below 2^64, so std::stoull
    // cannot overflow.
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

ReceiverServer::ReceiverServer(const std::string &certFile, const std::string &keyFile, std::string bodyPath,
                               const Limits &limits)
    : httplib::SSLServer(certFile.c_str(), keyFile.c_str()), m_bodyPath(std::move(bodyPath)), m_limits(limits)
{
    // cpp-httplib builds its task queue through this hook; the pointer is kept in m_pool so that
    // workers can reach the pool.
    new_task_queue = [this] {
        auto *pool = new ConnectionPool(m_limits.workers, std::chrono::seconds(1), SlowBytesPerSecond);
        m_pool = pool;
        return pool;
    };
    set_read_timeout(m_limits.timeout.count());
    set_write_timeout(m_limits.timeout.count());
    set_payload_max_length(m_limits.maxBodyBytes);
    // A status of 0 from screen() lets routing go on to the handlers.
    set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        std::string text;
        const int status = screen(request, text);
        if (!status)
            return HandlerResponse::Unhandled;
        response.status = status;
        response.set_content(text, "text/plain");
        return HandlerResponse::Handled;
    });
    // Returning 100 lets the client send its body; any other status refuses the request before the
    // body is read.
    set_expect_100_continue_handler([this](const httplib::Request &request, httplib::Response &response) {
        std::string text;
        const int status = screen(request, text);
        if (!status)
            return 100;
        // The refusal is written as the response, with the response's status.
        response.status = status;
        response.set_content(text, "text/plain");
        return status;
    });
}

std::string ReceiverServer::contentType(const httplib::Request &request)
{
    return request.get_header_value(keptContentType);
}

bool ReceiverServer::bodyOverLimit()
{
    return t_current.stream && t_current.stream->overBudget();
}

void ReceiverServer::bodyRead()
{
    if (t_current.pool)
        t_current.pool->setDeadline(*t_current.connection, Clock::now(), true);
}

int ReceiverServer::screen(const httplib::Request &request, std::string &text) const
{
    // cpp-httplib adds four entries of its own (REMOTE_ADDR, REMOTE_PORT,
    // LOCAL_ADDR, LOCAL_PORT).
    if (request.headers.size() > m_limits.maxHeaderCount + 4) {
        text = "refused: more than " + std::to_string(m_limits.maxHeaderCount) + " header lines\n";
        return 431;
    }
    if (request.method == "GET" || request.method == "HEAD")
        return 0;
    if (request.path != m_bodyPath) {
        text = "not found\n";
        return 404;
    }
    const size_t lengths = request.get_header_value_count("Content-Length");
    const bool coded = request.has_header("Transfer-Encoding");
    const std::string length = request.get_header_value("Content-Length");
    // Several Content-Length lines, Content-Length together with Transfer-Encoding, or a
    // non-numeric length all leave the body's end ambiguous.
    if (lengths > 1 || (lengths == 1 && (coded || !isDigits(length)))) {
        text = "refused: the request's length is unclear\n";
        return 400;
    }
    const std::string coding = request.get_header_value("Transfer-Encoding");
    // Example: "Transfer-Encoding: gzip, chunked" is not exactly "chunked" (compared without
    // case), so it gets 411.
    if (lengths == 0
        && (!coded || request.get_header_value_count("Transfer-Encoding") > 1
            || ::strcasecmp(coding.c_str(), "chunked") != 0)) {
        text = "refused: a request body needs a Content-Length or chunked transfer coding\n";
        return 411;
    }
    // The isDigits check above bounds the length to 19 digits, so std::stoull fits here.
    if (lengths == 1 && std::stoull(length) > m_limits.maxBodyBytes) {
        text =
            "refused: the request body is larger than " + std::to_string(m_limits.maxBodyBytes) + " bytes\n";
        return 413;
    }
    return 0;
}

// Chunked bodies get the whole limit because their framing counts against it too; a Content-Length
// body gets the smaller of its length and the limit.
std::size_t ReceiverServer::bodyBudget(const httplib::Request &request) const
{
    const std::string length = request.get_header_value("Content-Length");
    if (request.method == "GET" || request.method == "HEAD")
        return 0;
    if (request.has_header("Transfer-Encoding"))
        return m_limits.maxBodyBytes;
    // A non-numeric length reaches here only for requests that screen() refuses, and it gives a
    // budget of 0.
    return isDigits(length) ? std::min<std::size_t>(std::stoull(length), m_limits.maxBodyBytes) : 0;
}

bool ReceiverServer::process_and_close_socket(socket_t sock)
{
    // Runs on a worker of the pool, which therefore exists.
    ConnectionPool &pool = *m_pool;
    ConnectionPool::Connection connection;
    connection.socket = sock;
    bool served = false;
    // When track() fails, the socket is closed without reading anything from it.
    if (pool.track(connection, Clock::now() + m_limits.timeout)) {
        served = serve(sock, connection, pool);
        pool.untrack(connection);
    }
    ::close(sock);
    return served;
}

bool ReceiverServer::serve(socket_t sock, ConnectionPool::Connection &connection, ConnectionPool &pool)
{
    // Kernel timeouts also bound blocking calls outside TlsStream, such as SSL_accept and the
    // discard loop below.
    const timeval wait{static_cast<time_t>(m_limits.timeout.count()), 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // Clears errors left on this thread's OpenSSL error queue, so they cannot be taken for this
    // connection's.
    ERR_clear_error();
    SSL *ssl = SSL_new(ssl_context());
    if (!ssl)
        return false;
    bool served = false;
    if (SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
        const int timeoutMs = int(std::chrono::milliseconds(m_limits.timeout).count());
        TlsStream stream(ssl, sock, connection, timeoutMs, timeoutMs);
        // Until the headers are parsed, only the header limit applies.
        stream.setBudget(m_limits.maxHeaderBytes);
        t_current = CurrentRequest{&stream, &connection, &pool};
        bool closed = false;
        // The true argument closes the connection after one request.
        served = process_request(stream, true, closed, [&](httplib::Request &request) {
            request.ssl = ssl;
            const std::string type = request.get_header_value("Content-Type");
            // The client's own Corvid-Kept-Content-Type is erased first, so only the real
            // Content-Type is kept under that name.
            request.headers.erase("Content-Type");
            request.headers.erase(keptContentType);
            request.headers.emplace(keptContentType, type);
            const std::size_t budget = bodyBudget(request);
            stream.setBudget(budget);
            // Example: a 1 MiB budget allows 1048576 / 8192 = 128 seconds beyond the timeout; the
            // default 64 MiB allows 8192 seconds.
            pool.setDeadline(connection,
                             Clock::now() + m_limits.timeout
                                 + std::chrono::seconds(budget / std::size_t(SlowBytesPerSecond)));
        });
        // Cleared so that the static helpers never see a stream that is about to go out of scope.
        t_current = CurrentRequest();

        // Closing with unread data would reset the connection, and the client
        // might lose the answer: say goodbye, then discard what still comes.
        pool.setDeadline(connection, Clock::now() + LingerTime);
        SSL_shutdown(ssl);
        ::shutdown(sock, SHUT_WR);
        char discard[16384];
        std::size_t discarded = 0;
        // Stops after 1 MiB, at the peer's close, on an error, or when the LingerTime deadline
        // cuts the socket.
        for (int got; discarded < LingerBytes && (got = SSL_read(ssl, discard, sizeof discard)) > 0;)
            discarded += std::size_t(got);
    }
    SSL_free(ssl);
    ERR_clear_error();
    return served;
}
