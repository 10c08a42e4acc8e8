/*
 * Works out the machine's domain from its host name and asks the resolver for the canonical name
 * only when the host name has no dot. An object runs one asynchronous lookup, polled by a timer on
 * its thread, and emits finished(). lookUp() does the same while blocking. Both record the answer
 * in a process-wide cache that known() reads under lastMutex.
 */
#include "DomainName.h"

#include "NameLookup.h"

#include "report/CorvidLogging.h"

#include <QMutex>
#include <QTimer>

#include <unistd.h>

namespace {

// How often a running lookup is looked at: the answer normally comes from
// /etc/hosts within a millisecond, the first look is at once.
const int PollMs = 10;

QMutex lastMutex;
QString lastDomain;
bool haveLast = false;

QByteArray hostName()
{
    // One byte is held back and the buffer is zeroed, so a truncated name still ends in a
    // terminator.
    char name[4096] = {0};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArray();
    return QByteArray(name);
}

bool needsResolver(const QByteArray &host)
{
    // A dotted name already carries its domain, and an empty one has nothing to look up.
    return !host.isEmpty() && !host.contains('.');
}

// The domain of `host`, completed with the resolver's `canonical` name when
// there is one.
QString domainOf(const QByteArray &host, const QString &canonical = QString())
{
    QString name = canonical.isEmpty() ? QString::fromLocal8Bit(host) : canonical;
    // A trailing root dot is dropped before labels are counted: "h.example.org." gives
    // example.org.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return CrvC_DomainName::lastTwoLabels(name);
}

QString remember(const QString &domain)
{
    const QMutexLocker lock(&lastMutex);
    lastDomain = domain;
    haveLast = true;
    return domain;
}

} // namespace

CrvC_DomainName::CrvC_DomainName(QObject *parent) : QObject(parent)
{
}

CrvC_DomainName::~CrvC_DomainName() = default;

void CrvC_DomainName::start(int limitMs)
{
    // A second start() does nothing.
    if (m_poll)
        return;
    m_host = hostName();
    if (needsResolver(m_host)) {
        m_lookup = std::make_unique<CrvC_NameLookup>(m_host);
        // The deadline is set only when there is a lookup; without one the first poll finishes at
        // once.
        m_deadline = QDeadlineTimer(limitMs);
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &CrvC_DomainName::poll);
    // An interval of 0 runs the first poll on the next pass of the event loop, after start() has
    // returned.
    m_poll->start(0);
}

void CrvC_DomainName::poll()
{
    if (m_lookup && !m_lookup->isDone() && !m_deadline.hasExpired()) {
        m_poll->setInterval(PollMs);
        return;
    }
    m_poll->stop();
    if (m_lookup && !m_lookup->isDone())
        CRVC_LOG(corvidProxy, "Corvid: the resolver gave no name for %s in time\n", m_host.constData());
    // A lookup that is unfinished or failed gives an empty canonical name, so the host name is
    // used.
    emit finished(remember(domainOf(m_host, m_lookup ? m_lookup->canonicalName() : QString())));
}

QString CrvC_DomainName::known()
{
    {
        const QMutexLocker lock(&lastMutex);
        if (haveLast)
            return lastDomain;
    }
    // This fallback is not cached; only finished lookups record an answer.
    return domainOf(hostName());
}

QString CrvC_DomainName::lookUp()
{
    const QByteArray host = hostName();
    QString canonical;
    if (needsResolver(host)) {
        const CrvC_NameLookup lookup(host);
        lookup.wait(CrvC_ProxyDeadline(LimitMs));
        canonical = lookup.canonicalName();
    }
    return remember(domainOf(host, canonical));
}

QString CrvC_DomainName::lastTwoLabels(const QString &name)
{
    int dots = 0;
    // Scans from the end and returns what follows the second dot from the right, e.g.
    // "h.corp.example.org" gives example.org.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name.at(i) == QLatin1Char('.') && ++dots == 2)
            return name.mid(i + 1);
    }
    return name;
}
