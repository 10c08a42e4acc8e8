#pragma once

#include <QString>

// Where the store is, as the back-end programs take it on their command line:
//   sqlite:FILE                 an SQLite database file (made when missing)
//   postgresql://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE][?NAME=VALUE&...]
//   postgres://...              the same
// A PostgreSQL host may be a socket folder, given percent-encoded in place of
// the host (postgresql://%2Fvar%2Frun%2Fpostgresql/db) or as the parameter
// host=/socket/folder; the parameters host, port, user, password, dbname,
// sslmode, connect_timeout and application_name are understood.
//
// A password is best left out of the URL: without one, libpq takes it from
// PGPASSWORD or the password file (~/.pgpass, PGPASSFILE). A URL with a
// password belongs in a file only its user can read (readFile()) or in the
// environment (fromEnvironment()), not on a command line, which every local
// user can see. Messages show URLs redacted() only; a user name or password
// holding a raw "@", "/" or "?" is refused, since where it ends is unclear.
class CrvB_DatabaseUrl
{
public:
    static const char *const DefaultUrl;          // "sqlite:corvid.sqlite"
    static const char *const EnvironmentVariable; // "CORVID_DB_URL"
    // For a URL with a password given on a command line.
    static const char *const PasswordWarning;

    enum class Engine { None, SQLite, PostgreSQL };

    // False with `error` when `url` is not one of the forms above.
    bool parse(const QString &url, QString *error);
    // `url` for messages: the user info and any password parameter replaced
    // by "***"; when where the user info ends is unclear, only the scheme.
    static QString redacted(const QString &url);
    // The URL in CORVID_DB_URL, or DefaultUrl when that is unset or empty.
    static QString fromEnvironment();
    // The first line of the file `path` that is neither empty nor a comment
    // ("#..."), trimmed; false with `error` when there is none.
    static bool readFile(const QString &path, QString *url, QString *error);
    // Whether `url` is a valid URL with a password.
    static bool hasPasswordIn(const QString &url);

    Engine engine = Engine::None;
    QString database; // the SQLite file, or the PostgreSQL database name
    QString host;     // host name, address or socket folder; empty for the default
    int port = -1;    // -1 for the default
    QString user;
    QString password;
    QString options; // further PostgreSQL connection parameters, "name=value;..."
};
