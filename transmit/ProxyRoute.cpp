/*
 * Turns proxy text from the user, the environment or an auto-config answer into an ordered list of
 * entries with an optional login. It turns that list back into vancurl's --proxy value, a short
 * display form, a sentence on its origin, or environment variables for a child process.
 * fromAddress and fromAnswer share parseHostAndPort and leave the route empty when nothing usable
 * is found, so the next discovery step is asked. direct() and a leading "DIRECT" instead mark a
 * decided direct connection. The login stays apart from the entries and leaves only through
 * passLogin.
 */
#include "ProxyRoute.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

const char *const CrvC_ProxyRoute::UserVariable = "VANCURL_PROXY_USER";
const char *const CrvC_ProxyRoute::PasswordVariable = "VANCURL_PROXY_PASSWORD";

namespace {

// The schemes vancurl passes to libcurl; "socks" is SOCKS 4 as libcurl reads it.
bool isKnownScheme(const QString &scheme)
{
    static const QStringList known{"http", "https", "socks", "socks4", "socks4a", "socks5", "socks5h"};
    return known.contains(scheme);
}

// "host[:port]" or "[v6]:port" into `entry`; false when the host is empty or
// the port is no number from 1 to 65535.
bool parseHostAndPort(const QString &text, CrvC_ProxyRoute::Entry *entry)
{
    QString host = text;
    QString port;
    // Cases traced: "[::1]:8080" gives host "[::1]" and port 8080; "h:3128" gives "h" and 3128;
    // "fe80::1", with several colons and no brackets, becomes host "[fe80::1]" with no port.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        port = host.mid(close + 1);
        host.truncate(close + 1);
        // After "]" only nothing or ":port" may follow; "[::1]x" is rejected.
        if (!port.isEmpty() && !port.startsWith(QLatin1Char(':')))
            return false;
        port = port.mid(1);
    } else if (host.count(QLatin1Char(':')) == 1) {
        port = host.section(QLatin1Char(':'), 1);
        host = host.section(QLatin1Char(':'), 0, 0);
    } else if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address alone
    }
    // "h:" passes with host "h" and no port, because an empty port is allowed below.
    if (host.isEmpty() || host == QLatin1String("[]") || host.contains(QLatin1Char(' ')))
        return false;
    entry->host = host;
    entry->port = -1;
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // "80a" fails toInt, and "0" or "70000" fail the range check.
        if (!ok || number < 1 || number > 65535)
            return false;
        entry->port = number;
    }
    return true;
}

QString decoded(const QString &text)
{
    // Decoding goes through UTF-8, so "p%40ss" becomes "p@ss".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

QString CrvC_ProxyRoute::Entry::hostAndPort() const
{
    // A port of -1 leaves only the host, so libcurl picks the scheme's default port.
    return port > 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

CrvC_ProxyRoute CrvC_ProxyRoute::fromAddress(const QString &text, Origin origin, const QString &where)
{
    CrvC_ProxyRoute route;
    route.m_origin = origin;
    route.m_where = where;
    QString rest = text.trimmed();
    Entry entry;
    entry.scheme = QStringLiteral("http");
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        entry.scheme = rest.left(schemeEnd).toLower();
        rest = rest.mid(schemeEnd + 3);
    }
    if (entry.scheme == QLatin1String("socks"))
        entry.scheme = QStringLiteral("socks4");
    // An unknown scheme returns a route with its origin set but no entries, so isEmpty() is true.
    if (!isKnownScheme(entry.scheme))
        return route;
    // The login ends at the last "@": a password may hold one unencoded.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    QString login;
    if (at >= 0) {
        login = rest.left(at);
        rest = rest.mid(at + 1);
    }
    // Any path is cut off: "h:8080/x" becomes "h:8080".
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest.truncate(slash);
    if (!parseHostAndPort(rest, &entry))
        return route;
    route.m_entries << entry;
    // Only the first colon splits the login, so "u:a:b" gives password "a:b", and "u" alone gives
    // an empty password.
    if (!login.isEmpty())
        route.setLogin(decoded(login.section(QLatin1Char(':'), 0, 0)),
                       decoded(login.section(QLatin1Char(':'), 1)));
    return route;
}

CrvC_ProxyRoute CrvC_ProxyRoute::fromAnswer(const QString &text, Origin origin, const QString &where)
{
    CrvC_ProxyRoute route;
    route.m_origin = origin;
    route.m_where = where;
    // SkipEmptyParts ignores ";;" and a trailing ";".
    for (const QString &item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = item.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString keyword = words.first().toUpper();
        // Trace: "PROXY a:1; DIRECT; PROXY b:2" gives entries a:1 and DIRECT; b:2 is never read.
        if (keyword == QLatin1String("DIRECT")) {
            route.m_entries << Entry();
            break;
        }
        QString scheme;
        // A lone word other than "DIRECT" is read as "host[:port]" of an HTTP proxy.
        if (words.size() == 1)
            scheme = QStringLiteral("http"); // a bare "h:p" of a proxy list
        else if (keyword == QLatin1String("PROXY") || keyword == QLatin1String("HTTP"))
            scheme = QStringLiteral("http");
        else if (keyword == QLatin1String("HTTPS"))
            scheme = QStringLiteral("https");
        else if (keyword == QLatin1String("SOCKS") || keyword == QLatin1String("SOCKS4"))
            scheme = QStringLiteral("socks4");
        else if (keyword == QLatin1String("SOCKS5"))
            scheme = QStringLiteral("socks5h");
        else
            continue;
        Entry entry;
        entry.scheme = scheme;
        // An item with more than two words, such as "PROXY h 8080", drops only that item.
        if (words.size() <= 2 && parseHostAndPort(words.last(), &entry))
            route.m_entries << entry;
    }
    return route;
}

CrvC_ProxyRoute CrvC_ProxyRoute::direct(Origin origin, const QString &where)
{
    CrvC_ProxyRoute route;
    route.m_origin = origin;
    route.m_where = where;
    route.m_entries << Entry();
    return route;
}

void CrvC_ProxyRoute::setLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void CrvC_ProxyRoute::setDefaultPort(int port)
{
    // Only the first entry is changed, and only when it names no port.
    if (!isDirect() && m_entries.first().port < 0 && port >= 1 && port <= 65535)
        m_entries.first().port = port;
}

QString CrvC_ProxyRoute::argument() const
{
    if (isDirect())
        return QString();
    QStringList parts;
    for (const Entry &entry : m_entries) {
        if (entry.isDirect())
            parts << QStringLiteral("DIRECT");
        else if (entry.scheme == QLatin1String("http"))
            parts << entry.hostAndPort();
        else
            parts << entry.scheme + QLatin1String("://") + entry.hostAndPort();
    }
    return parts.join(QLatin1Char(';'));
}

QString CrvC_ProxyRoute::display() const
{
    return isDirect() ? QString() : m_entries.first().hostAndPort();
}

QString CrvC_ProxyRoute::originText() const
{
    switch (m_origin) {
    case Origin::Stored:
        return tr("It is set under Edit->Preferences->VantorUpdate.");
    case Origin::Environment:
        return tr("It comes from the environment variable %1.").arg(m_where);
    case Origin::Desktop:
        return tr("It comes from the desktop's proxy settings.");
    case Origin::Script: {
        // A script address may carry a login of its own.
        const QUrl script(m_where);
        const QString shown =
            script.isValid() ? script.toString(QUrl::RemoveUserInfo) : tr("(an unreadable address)");
        return m_where.isEmpty() ? tr("It comes from the proxy auto-config script found on the network.")
                                 : tr("It comes from the proxy auto-config script %1.").arg(shown);
    }
    case Origin::None:
        break;
    }
    return QString();
}

void CrvC_ProxyRoute::passLogin(QProcess *process) const
{
    // An empty environment means the child would inherit this process's one, so that is copied and
    // edited instead of starting from nothing.
    QProcessEnvironment environment = process->processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    // Removed first so that variables inherited from this process never reach vancurl when the
    // route has no login or is direct.
    environment.remove(QLatin1String(UserVariable));
    environment.remove(QLatin1String(PasswordVariable));
    if (hasLogin() && !isDirect()) {
        environment.insert(QLatin1String(UserVariable), m_user);
        environment.insert(QLatin1String(PasswordVariable), m_password);
    }
    process->setProcessEnvironment(environment);
}
