/*
 * Answers the proxy source's questions from the running system: the environment variables, the
 * desktop's settings, WPAD script addresses built from the machine's DNS name, and proxy scripts
 * run for the maker's server. desktop() reads the desktop's settings on first use and keeps them
 * for the object's lifetime, so connectionFlags, configuredScriptProxy and manualProxy share a
 * single read. Time limits narrow through within(): the desktop read and automatic detection each
 * get their own limit inside the deadline given at construction.
 */
#include "SystemProxySource.h"

#include "MakerServer.h"
#include "NameLookup.h"
#include "ProxyDiscovery.h"
#include "ProxyScript.h"

#include "report/CorvidLogging.h"

#include "host/MsgManData.h"

#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <unistd.h>

namespace {

// The canonical name of `host` as the resolver gives it, when it has a dot;
// empty when it gives none by the deadline.
QString canonicalName(const char *host, const CrvC_ProxyDeadline &deadline)
{
    const CrvC_NameLookup lookup(host);
    lookup.wait(deadline);
    const QString name = lookup.canonicalName();
    // A name without a dot counts as no answer, so fullyQualifiedName falls back to the plain host
    // name.
    return name.contains(QLatin1Char('.')) ? name : QString();
}

// The bits of an IPv4 or IPv6 address, or none when `text` is no address.
QByteArray addressBits(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // Sixteen bytes hold either family; inet_pton returns 1 only on a successful parse, and the
    // length returned (4 or 16) tells the families apart.
    unsigned char bytes[16];
    if (inet_pton(AF_INET, latin.constData(), bytes) == 1)
        return QByteArray(reinterpret_cast<const char *>(bytes), 4);
    if (inet_pton(AF_INET6, latin.constData(), bytes) == 1)
        return QByteArray(reinterpret_cast<const char *>(bytes), 16);
    return QByteArray();
}

// Whether the address `host` lies in `range` ("10.0.0.0/8", "fd00::/8").
bool inRange(const QString &host, const QString &range)
{
    const QByteArray address = addressBits(host);
    // The network part may be bracketed, as in "[fd00::]/8"; the brackets are stripped before
    // parsing.
    QString network = range.section(QLatin1Char('/'), 0, 0);
    if (network.startsWith(QLatin1Char('[')) && network.endsWith(QLatin1Char(']')))
        network = network.mid(1, network.size() - 2);
    const QByteArray base = addressBits(network);
    bool ok = false;
    const int prefix = range.section(QLatin1Char('/'), 1).toInt(&ok);
    // Rejects a host that is no address (names are never resolved), mixed families, a missing or
    // non-numeric prefix, and a prefix longer than the address, such as 33 for IPv4.
    if (address.isEmpty() || address.size() != base.size() || !ok || prefix < 0 || prefix > base.size() * 8)
        return false;
    for (int bit = 0; bit < prefix; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((address.at(bit / 8) & mask) != (base.at(bit / 8) & mask))
            return false;
    }
    return true;
}

} // namespace

CrvC_SystemProxySource::CrvC_SystemProxySource(const CrvC_ProxyDeadline &deadline) : m_deadline(deadline)
{
}

CrvC_ProxyRoute CrvC_SystemProxySource::environmentProxy()
{
    return proxyFromEnvironment();
}

int CrvC_SystemProxySource::connectionFlags()
{
    return desktop().flags;
}

CrvC_ProxyRoute CrvC_SystemProxySource::autoDetectedScriptProxy()
{
    // One deadline covers the whole detection: the name lookup and every candidate script share
    // it, so a slow resolver leaves less time for the scripts.
    const CrvC_ProxyDeadline deadline = m_deadline.within(AutoDetectLimitMs);
    // Candidates run from the most specific domain outward; the first script that gives a
    // non-empty route wins.
    for (const QString &candidate : wpadCandidates(fullyQualifiedName(deadline))) {
        const CrvC_ProxyRoute answer = scriptAnswer(candidate, deadline);
        if (!answer.isEmpty())
            return answer;
    }
    return CrvC_ProxyRoute();
}

CrvC_ProxyRoute CrvC_SystemProxySource::configuredScriptProxy()
{
    return scriptAnswer(desktop().scriptUrl, m_deadline);
}

CrvC_ProxyRoute CrvC_SystemProxySource::manualProxy()
{
    const CrvC_DesktopProxySettings &settings = desktop();
    CrvC_ProxyRoute route =
        CrvC_ProxyRoute::fromAddress(settings.manualProxy, CrvC_ProxyRoute::Origin::Desktop);
    // A manual setting that gives no usable route is returned as it is, before the exceptions are
    // checked.
    if (route.isEmpty())
        return route;
    const QUrl server(CrvC_MakerServer::baseUrl());
    // port(443) gives 443 when the base address names no port.
    const bool listed = bypassesProxy(settings.exceptions, server.host(), server.port(443));
    // Reversed, the list names the only hosts that go through the proxy.
    if (listed != settings.reversedExceptions) {
        CRVC_LOG(corvidProxy, "Proxy: the desktop's exceptions name %s: no proxy\n",
                 qUtf8Printable(server.host()));
        return CrvC_ProxyRoute::direct(CrvC_ProxyRoute::Origin::Desktop);
    }
    return route;
}

CrvC_ProxyRoute CrvC_SystemProxySource::proxyFromEnvironment()
{
    static const char *const names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                        "HTTP_PROXY",  "all_proxy",   "ALL_PROXY"};
    // The order sets priority: the first non-blank variable decides, even when it names no usable
    // proxy, and later variables are then never read.
    for (const char *name : names) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (value.isEmpty())
            continue;
        const QString variable = QLatin1String(name);
        // A lowercase no_proxy holding only spaces counts as unset and falls through to NO_PROXY.
        QString noProxy = qEnvironmentVariable("no_proxy");
        if (noProxy.trimmed().isEmpty())
            noProxy = qEnvironmentVariable("NO_PROXY");
        const QUrl server(CrvC_MakerServer::baseUrl());
        // A bypass still records which proxy variable led to the direct route.
        if (bypassesProxy(noProxy, server.host(), server.port(443)))
            return CrvC_ProxyRoute::direct(CrvC_ProxyRoute::Origin::Environment, variable);
        const CrvC_ProxyRoute route =
            CrvC_ProxyRoute::fromAddress(value, CrvC_ProxyRoute::Origin::Environment, variable);
        if (route.isEmpty())
            CRVC_LOG(corvidProxy, "Proxy: %s names no proxy that can be used\n", name);
        return route;
    }
    return CrvC_ProxyRoute();
}

bool CrvC_SystemProxySource::bypassesProxy(const QString &noProxy, const QString &host, int port)
{
    return bypassesProxy(noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts), host, port);
}

bool CrvC_SystemProxySource::bypassesProxy(const QStringList &entries, const QString &host, int port)
{
    // Names compare case-insensitively; the brackets of an IPv6 literal are dropped so that it can
    // match bare addresses and ranges.
    const QString name = host.toLower();
    QString bareName = name;
    if (bareName.startsWith(QLatin1Char('[')) && bareName.endsWith(QLatin1Char(']')))
        bareName = bareName.mid(1, bareName.size() - 2);
    for (const QString &item : entries) {
        QString entry = item.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.contains(QLatin1Char('/'))) { // an address range
            if (inRange(bareName, entry))
                return true;
            continue;
        }
        QString portText;
        if (entry.startsWith(QLatin1Char('['))) { // [IPv6 address]:port
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            portText = entry.mid(close + 1);
            entry = entry.mid(1, close - 1);
        } else if (entry.count(QLatin1Char(':')) == 1) { // more than one: an IPv6 address alone
            portText = entry.mid(entry.indexOf(QLatin1Char(':')));
            entry.truncate(entry.indexOf(QLatin1Char(':')));
        }
        // An entry with a port matches only that port, so ":8443" is skipped when checking 443; an
        // entry without a port matches any.
        if (!portText.isEmpty() && portText != QLatin1Char(':') + QString::number(port))
            continue;
        // "*.example.com", ".example.com" and "example.com" all end up as "example.com", which
        // then matches itself and its sub-domains.
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 1);
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        // The wildcard pattern is anchored, so it must match the whole name, not just part of it.
        if (entry.contains(QLatin1Char('*'))) {
            // Host names hold no "/", which is all the path mode treats apart.
            const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(entry));
            if (pattern.match(bareName).hasMatch())
                return true;
            continue;
        }
        if (!entry.isEmpty() && (bareName == entry || bareName.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

QStringList CrvC_SystemProxySource::wpadCandidates(const QString &fullyQualifiedName)
{
    // A name with two labels or fewer gives no candidate: "pc.example" leaves only "example" once
    // the machine's own name is dropped.
    QStringList labels = fullyQualifiedName.trimmed().toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList candidates;
    if (labels.isEmpty())
        return candidates;
    labels.removeFirst(); // the machine's own name
    while (labels.size() >= 2) {
        candidates << QLatin1String("http://wpad.") + labels.join(QLatin1Char('.'))
                          + QLatin1String("/wpad.dat");
        labels.removeFirst();
    }
    return candidates;
}

QString CrvC_SystemProxySource::fullyQualifiedName(const CrvC_ProxyDeadline &deadline)
{
    // Zero-filled, and gethostname is given one byte less than the buffer, so the last byte always
    // stays zero.
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) != 0)
        return QString();
    const QString canonical = canonicalName(host, deadline);
    return canonical.isEmpty() ? QString::fromLocal8Bit(host) : canonical;
}

CrvC_ProxyRoute CrvC_SystemProxySource::scriptAnswer(const QString &scriptUrl,
                                                     const CrvC_ProxyDeadline &deadline) const
{
    if (scriptUrl.isEmpty())
        return CrvC_ProxyRoute();
    const QString host = CrvC_MakerServer::host();
    const QString answer = CrvC_ProxyScript::run(scriptUrl, QLatin1String("http://") + host, host, deadline);
    // The user info is removed from the logged script address, keeping any login in it out of the
    // log.
    CRVC_LOG(corvidProxy, "Proxy script %s: %s\n",
             qUtf8Printable(QUrl(scriptUrl).toString(QUrl::RemoveUserInfo)), qUtf8Printable(answer));
    return CrvC_ProxyRoute::fromAnswer(answer, CrvC_ProxyRoute::Origin::Script, scriptUrl);
}

const CrvC_DesktopProxySettings &CrvC_SystemProxySource::desktop()
{
    // Only the first call reads; whatever that read returned is kept, so later calls never read
    // again, even when it came back empty.
    if (!m_desktopRead) {
        m_desktop = CrvC_DesktopProxySettings::current(m_deadline.within(DesktopLimitMs));
        m_desktopRead = true;
    }
    return m_desktop;
}
