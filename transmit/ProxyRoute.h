#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

class QProcess;

// The way to the maker's server that proxy discovery found: the proxies to
// try in order (a script's answer may name several, and may end with a
// direct connection), the login for them and where they came from.
//
// The login never leaves this object in text meant for people or for a
// command line: display() and argument() name proxies as host and port, and
// passLogin() hands the login to vancurl through its environment, which only
// the user's own processes can read.
class CrvC_ProxyRoute
{
    Q_DECLARE_TR_FUNCTIONS(CrvC_ProxyRoute)
public:
    enum class Origin { None, Stored, Environment, Desktop, Script };

    // One proxy; an entry without a host is a direct connection.
    struct Entry
    {
        QString scheme; // http, https, socks4, socks4a, socks5 or socks5h
        QString host;   // an IPv6 address in brackets
        int port = -1;  // -1: the scheme's default, chosen by libcurl
        bool isDirect() const { return host.isEmpty(); }
        // "host:port", or the host alone when it has no port.
        QString hostAndPort() const;
    };

    // The variables vancurl reads the login from.
    static const char *const UserVariable;     // "VANCURL_PROXY_USER"
    static const char *const PasswordVariable; // "VANCURL_PROXY_PASSWORD"

    // One proxy written the way users write it: "[scheme://][user[:password]@]
    // host[:port][/]"; the login is percent-decoded. Without a scheme it is an
    // HTTP proxy; a scheme vancurl cannot use gives an empty route.
    static CrvC_ProxyRoute fromAddress(const QString &text, Origin origin, const QString &where = QString());
    // A proxy auto-config answer, or a system's proxy list: entries
    // separated by ";", each "PROXY h:p" (also "HTTP"), "HTTPS h:p",
    // "SOCKS h:p" (SOCKS 4), "SOCKS4 h:p", "SOCKS5 h:p" (names resolved by
    // the proxy), "DIRECT", or a bare "h:p". Unknown keywords are skipped;
    // nothing after the first "DIRECT" is kept, and a leading "DIRECT" is a
    // direct connection.
    static CrvC_ProxyRoute fromAnswer(const QString &text, Origin origin, const QString &where = QString());
    // A decided direct connection: no later discovery step is asked.
    static CrvC_ProxyRoute direct(Origin origin, const QString &where = QString());

    // Nothing found: the next discovery step is asked.
    bool isEmpty() const { return m_entries.isEmpty(); }
    // No proxy to use: empty, or a direct connection first.
    bool isDirect() const { return m_entries.isEmpty() || m_entries.first().isDirect(); }
    const QList<Entry> &entries() const { return m_entries; }
    Origin origin() const { return m_origin; }
    // The environment variable or the script address it came from.
    QString where() const { return m_where; }

    bool hasLogin() const { return !m_user.isEmpty(); }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    void setLogin(const QString &user, const QString &password);
    // Gives the first proxy `port` when it names none (1 to 65535 only).
    void setDefaultPort(int port);

    // The value of vancurl's --proxy: the entries separated by ";", HTTP
    // proxies as "host:port", others with their scheme ("socks5h://h:1080"),
    // a direct connection as "DIRECT"; empty when there is no proxy.
    QString argument() const;
    // The first proxy as "host:port", for messages; empty when there is none.
    QString display() const;
    // One sentence on where the proxy came from; empty when it has no origin.
    QString originText() const;

    // Puts the login into the environment of `process` (before it is
    // started), or removes any that the environment had.
    void passLogin(QProcess *process) const;

private:
    QList<Entry> m_entries;
    QString m_user;
    QString m_password;
    Origin m_origin = Origin::None;
    QString m_where;
};
