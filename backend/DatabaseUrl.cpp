#include "DatabaseUrl.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

const char *const CrvB_DatabaseUrl::DefaultUrl = "sqlite:corvid.sqlite";
const char *const CrvB_DatabaseUrl::EnvironmentVariable = "CORVID_DB_URL";
const char *const CrvB_DatabaseUrl::PasswordWarning =
    "a password on the command line can be read by every local user (see --help for other ways to give it)";

namespace {

QString decoded(const QString &text)
{
    // Percent escapes become their characters, so a user name written with %40 comes out with a
    // raw "@".
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool portOf(const QString &text, int &port)
{
    bool ok = false;
    // "0", "65536" and "abc" all fail; the last one through ok.
    port = text.toInt(&ok);
    return ok && port > 0 && port < 65536;
}

// The text after "postgresql://" or "postgres://"; null for other URLs.
QString afterScheme(const QString &url)
{
    for (const char *scheme : {"postgresql://", "postgres://"})
        if (url.startsWith(QLatin1String(scheme)))
            return url.mid(int(qstrlen(scheme)));
    return QString();
}

// The parts of the text after the scheme: [userinfo@]host[:port] up to the
// first "/" or "?", the path up to the first "?", and the query.
struct Parts
{
    QString authority, path, query;
    explicit Parts(const QString &rest)
    {
        // For "u:p@h:5432/db?sslmode=require" this gives authority "u:p@h:5432", path "/db" and
        // query "sslmode=require"; with no "?" the query is a null string, which redacted tests
        // for.
        const int question = rest.indexOf(QLatin1Char('?'));
        query = question < 0 ? QString() : rest.mid(question + 1);
        const QString head = rest.left(question < 0 ? rest.size() : question);
        const int slash = head.indexOf(QLatin1Char('/'));
        authority = slash < 0 ? head : head.left(slash);
        path = slash < 0 ? QString() : head.mid(slash);
    }

    // An "@" that is neither the one after the user info nor within a
    // parameter's value: a user name or password holding a raw "@", "/" or
    // "?", which would move part of it into the host, path or parameters.
    bool strayAt() const
    {
        // A second "@" in the authority, as in "u:p@x@h", or any "@" in the path means the user
        // information spilled over.
        if (authority.count(QLatin1Char('@')) > 1 || path.contains(QLatin1Char('@')))
            return true;
        for (const QString &item : query.split(QLatin1Char('&'))) {
            const int at = item.indexOf(QLatin1Char('@'));
            // In "password=p@ss" the "@" lies within the value and is allowed; in "p@ss" or
            // "a@b=c" it is not.
            if (at >= 0 && (item.indexOf(QLatin1Char('=')) < 0 || at < item.indexOf(QLatin1Char('='))))
                return true;
        }
        return false;
    }
};

} // namespace

QString CrvB_DatabaseUrl::redacted(const QString &url)
{
    const QString rest = afterScheme(url);
    if (rest.isNull())
        return url;
    // The scheme is whatever precedes rest, so both spellings are kept as they were written.
    const QString scheme = url.left(url.size() - rest.size());
    const Parts parts(rest);
    // Where the user info would end is unclear: nothing after the scheme is shown.
    if (parts.strayAt() || (!parts.authority.contains(QLatin1Char('@')) && rest.contains(QLatin1Char('@'))))
        return scheme + QLatin1String("***");
    const int at = parts.authority.lastIndexOf(QLatin1Char('@'));
    QString text =
        scheme + (at < 0 ? parts.authority : QLatin1String("***") + parts.authority.mid(at)) + parts.path;
    if (parts.query.isNull())
        return text;
    QStringList items = parts.query.split(QLatin1Char('&'));
    for (QString &item : items) {
        const int equals = item.indexOf(QLatin1Char('='));
        // The name is decoded and trimmed before the comparison, so percent-encoded or padded
        // spellings of "password" are hidden too.
        if (decoded(item.left(equals < 0 ? item.size() : equals)).trimmed() == QLatin1String("password"))
            item = item.left(equals < 0 ? item.size() : equals) + QLatin1String("=***");
    }
    return text + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

bool CrvB_DatabaseUrl::parse(const QString &url, QString *error)
{
    *this = CrvB_DatabaseUrl();
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(redacted(url), why);
        engine = Engine::None;
        return false;
    };
    if (url.startsWith(QLatin1String("sqlite:"))) {
        // 7 is the length of "sqlite:": "sqlite:corvid.sqlite" gives the database file
        // "corvid.sqlite".
        database = url.mid(7);
        if (database.isEmpty())
            return fail(QStringLiteral("no database file after \"sqlite:\""));
        engine = Engine::SQLite;
        return true;
    }
    QString rest = afterScheme(url);
    if (rest.isNull())
        return fail(QStringLiteral("not sqlite:FILE or postgresql://..."));
    // The refusal comes before any field is split out, and the message leaves the URL out
    // entirely.
    if (Parts(rest).strayAt()) {
        // Not parsed further: a host name made of part of a password is
        // never looked up, and the URL is not shown.
        if (error)
            *error = QStringLiteral(
                "a PostgreSQL URL whose user name or password holds a raw \"@\", \"/\" "
                "or \"?\" (write them as %40, %2F and %3F, or give the password "
                "in PGPASSWORD or ~/.pgpass)");
        engine = Engine::None;
        return false;
    }
    engine = Engine::PostgreSQL;

    const int question = rest.indexOf(QLatin1Char('?'));
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    rest = rest.left(question < 0 ? rest.size() : question);
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    // Everything after the first "/" is the database name, decoded; a lone trailing "/" leaves it
    // empty.
    database = slash < 0 ? QString() : decoded(rest.mid(slash + 1));

    // strayAt has passed, so the authority holds at most one "@".
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        // The first colon separates the user from the password, so a password may itself contain
        // ":".
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        user = decoded(userInfo.left(colon < 0 ? userInfo.size() : colon));
        if (colon >= 0)
            password = decoded(userInfo.mid(colon + 1));
    }
    // When there is no "@", at is -1 and mid(0) keeps the whole authority as host and port.
    QString hostPort = authority.mid(at + 1);
    if (hostPort.contains(QLatin1Char(',')))
        return fail(QStringLiteral("more than one host is not supported"));
    const int bracket = hostPort.lastIndexOf(QLatin1Char(']'));
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // A colon counts as the port separator only after the last "]": in "[::1]:5433" the port is
    // 5433, while "[::1]" has no port.
    if (colon > bracket) {
        if (!portOf(hostPort.mid(colon + 1), port))
            return fail(QStringLiteral("the port is not a number from 1 to 65535"));
        hostPort.truncate(colon);
    }
    if (hostPort.startsWith(QLatin1Char('[')) && hostPort.endsWith(QLatin1Char(']')))
        hostPort = hostPort.mid(1, hostPort.size() - 2);
    host = decoded(hostPort);

    QStringList extra;
    // Parameters are read after the authority, so a host, port, user, password or dbname given
    // here replaces the one from earlier in the URL.
    for (const auto &item : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
        const QString &name = item.first;
        const QString &value = item.second;
        if (name == QLatin1String("host"))
            host = value;
        else if (name == QLatin1String("port") && !portOf(value, port))
            return fail(QStringLiteral("the port is not a number from 1 to 65535"));
        else if (name == QLatin1String("user"))
            user = value;
        else if (name == QLatin1String("password"))
            password = value;
        else if (name == QLatin1String("dbname"))
            database = value;
        else if (name == QLatin1String("sslmode") || name == QLatin1String("connect_timeout")
                 || name == QLatin1String("application_name")) {
            // These three values are copied verbatim into options, which is why blanks, quotes and
            // semicolons are refused.
            if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(' '))
                || value.contains(QLatin1Char('\'')))
                return fail(QStringLiteral("the value of %1 holds a blank, quote or semicolon").arg(name));
            extra.append(name + QLatin1Char('=') + value);
        } else if (name != QLatin1String("port"))
            return fail(QStringLiteral("unknown parameter \"%1\"").arg(name));
    }
    if (!extra.join(QLatin1Char(' ')).contains(QLatin1String("connect_timeout=")))
        extra.append(QStringLiteral("connect_timeout=10"));
    options = extra.join(QLatin1Char(';'));
    return true;
}

QString CrvB_DatabaseUrl::fromEnvironment()
{
    const QString url = qEnvironmentVariable(EnvironmentVariable).trimmed();
    // An unset or blank variable falls back to DefaultUrl.
    return url.isEmpty() ? QLatin1String(DefaultUrl) : url;
}

bool CrvB_DatabaseUrl::readFile(const QString &path, QString *url, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the database URL file %1: %2").arg(path, file.errorString());
        return false;
    }
    // A URL is short; whatever the file holds beyond that is not read.
    const QByteArray text = file.read(64 * 1024);
    // The first line that is neither blank nor a "#" comment is the URL; the lines after it are
    // ignored.
    for (const QByteArray &line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            *url = trimmed;
            return true;
        }
    }
    *error = QStringLiteral("the database URL file %1 holds no URL").arg(path);
    return false;
}

bool CrvB_DatabaseUrl::hasPasswordIn(const QString &url)
{
    CrvB_DatabaseUrl parsed;
    // The null error pointer means no message is built; a URL that does not parse counts as having
    // no password.
    return parsed.parse(url, nullptr) && !parsed.password.isEmpty();
}
