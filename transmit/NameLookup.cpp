/*
 * Runs one getaddrinfo_a lookup for the canonical name and keeps its state in a heap Request,
 * whose address the resolver holds while it works. isDone(), wait() and canonicalName() all read
 * the request's status through gai_error(). The destructor cancels the request and frees it, or
 * keeps it for good when it cannot be cancelled.
 */
#include "NameLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <string>
#include <vector>

// The name, the hints and the gaicb live together, so that ar_name and ar_request, which point
// into this struct, stay valid for as long as the resolver may read them.
struct CrvC_NameLookup::Request
{
    std::string name;
    addrinfo hints = {};
    gaicb request = {};
    bool started = false;
};

CrvC_NameLookup::CrvC_NameLookup(const QByteArray &host) : m_request(new Request)
{
    m_request->name = host.toStdString();
    m_request->hints.ai_family = AF_UNSPEC;
    m_request->hints.ai_socktype = SOCK_STREAM;
    m_request->hints.ai_flags = AI_CANONNAME;
    m_request->request.ar_name = m_request->name.c_str();
    m_request->request.ar_request = &m_request->hints;
    gaicb *list[] = {&m_request->request};
    // An empty host or a failed submission leaves started false, which isDone() treats as done
    // with no answer.
    m_request->started = !host.isEmpty() && getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) == 0;
}

CrvC_NameLookup::~CrvC_NameLookup()
{
    if (!isDone() && gai_cancel(&m_request->request) == EAI_NOTCANCELED) {
        // Still in the resolver's hands, which will write its answer here:
        // kept for good, reachable, rather than freed under it.
        static auto *abandoned = new std::vector<Request *>;
        abandoned->push_back(m_request);
        return;
    }
    // A result list exists only after a successful answer, and it is freed here.
    if (m_request->started && gai_error(&m_request->request) == 0 && m_request->request.ar_result)
        freeaddrinfo(m_request->request.ar_result);
    delete m_request;
}

bool CrvC_NameLookup::isDone() const
{
    return !m_request->started || gai_error(&m_request->request) != EAI_INPROGRESS;
}

bool CrvC_NameLookup::wait(const CrvC_ProxyDeadline &deadline) const
{
    const gaicb *list[] = {&m_request->request};
    while (!isDone() && !deadline.hasExpired()) {
        // Each gai_suspend() waits at most 50 ms, so a stopped or expired deadline is noticed
        // within one slice.
        const timespec slice = {0, 50 * 1000 * 1000};
        gai_suspend(list, 1, &slice);
    }
    return isDone();
}

QString CrvC_NameLookup::canonicalName() const
{
    // Any failure or missing result gives an empty name rather than an error.
    if (!isDone() || !m_request->started || gai_error(&m_request->request) != 0
        || !m_request->request.ar_result)
        return QString();
    const char *canonical = m_request->request.ar_result->ai_canonname;
    return canonical ? QString::fromLocal8Bit(canonical) : QString();
}
