/*
 * Runs a throwaway PostgreSQL server for a test program. start() checks that the server programs
 * exist, makes a private folder under /tmp, launches a detached shell watchdog, builds a cluster
 * with initdb, appends socket-only settings to postgresql.conf and starts the server with pg_ctl.
 * Every server program goes through run(), which switches to the postgres user under root and
 * keeps the program's output in m_error on failure. createDatabase() and url() both use m_dir as
 * the socket folder, so they need a successful start(). The destructor stops a started server at
 * once and deletes the folder.
 */
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace CorvidTest {

// start() looks for initdb here and fails with an install hint when it is not executable.
const char *const PostgresServer::BinDir = "/usr/lib/postgresql/15/bin";

namespace {

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

PostgresServer::~PostgresServer()
{
    // Immediate mode skips the shutdown checkpoint, and -w waits for the server to be gone before
    // its folder is removed below.
    if (m_started)
        run(QStringLiteral("pg_ctl"), {"-D", m_dir + "/data", "-m", "immediate", "-w", "stop"});
    // m_dir stays empty when start() was never called or failed before mkdtemp, so there is
    // nothing to remove.
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

// The server's programs refuse to run as root: as root they run as postgres.
bool PostgresServer::run(const QString &program, const QStringList &arguments)
{
    // Merging the channels puts both error and normal output into the failure message.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = QLatin1String(BinDir) + QLatin1Char('/') + program;
    // runuser drops from root to postgres before the program runs, with the program's own
    // arguments passed after "--".
    if (asRoot())
        process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", path} + arguments);
    else
        process.start(path, arguments);
    // A two-minute timeout, a crash or a non-zero exit code all count as failure; the message is
    // the program's name, its output and QProcess's error string.
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (!ok)
        m_error = program + QLatin1String(" failed: ") + QString::fromLocal8Bit(process.readAll())
                  + process.errorString();
    return ok;
}

bool PostgresServer::start(bool durable)
{
    if (!QFileInfo(QLatin1String(BinDir) + QLatin1String("/initdb")).isExecutable()) {
        m_error = QStringLiteral(
                      "the PostgreSQL server programs are not in %1: install postgresql-15 "
                      "(make test and scripts/install-deps.sh do)")
                      .arg(QLatin1String(BinDir));
        return false;
    }
    // Under /tmp: a socket path must stay short.
    QByteArray dir = "/tmp/corvid-pg-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        m_error = QStringLiteral("cannot make a folder under /tmp");
        return false;
    }
    m_dir = QString::fromLocal8Bit(dir);
    // As root the folder is handed to postgres, so initdb run as that user can create the data
    // folder inside it.
    if (asRoot()) {
        const passwd *user = ::getpwnam("postgres");
        if (!user || ::chown(dir.constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("no postgres user to run the server as");
            return false;
        }
    }
    // Stops the server and removes the folder should this process end without
    // the destructor.
    const QString stop = (asRoot() ? QStringLiteral("runuser -u postgres -- ") : QString())
                         + QLatin1String(BinDir) + QLatin1String("/pg_ctl -D ") + m_dir
                         + QLatin1String("/data -m immediate stop");
    // kill -0 checks once a second whether the test's process still exists; when it is gone, the
    // shell stops the server and deletes the folder. Its I/O is redirected so that it keeps none
    // of the test's pipes open.
    const QString watchdog = QStringLiteral(
                                 "exec </dev/null >/dev/null 2>&1; "
                                 "while kill -0 %1 2>/dev/null; do sleep 1; done; %2; rm -rf %3")
                                 .arg(QString::number(QCoreApplication::applicationPid()), stop, m_dir);
    QProcess::startDetached(QStringLiteral("sh"), {"-c", watchdog});
    // The cluster uses trust authentication for the single user postgres, UTF8 and no locale, and
    // initdb skips syncing its files to disk.
    if (!run(QStringLiteral("initdb"), {"-D", m_dir + "/data", "-A", "trust", "-U", "postgres", "--no-locale",
                                        "-E", "UTF8", "--no-sync"}))
        return false;
    QFile config(m_dir + QLatin1String("/data/postgresql.conf"));
    // An empty listen_addresses leaves the server with no TCP port, so only the socket in the
    // folder reaches it. Without durable, syncing and commit waits are switched off as well.
    if (!config.open(QIODevice::Append)
        || config.write("listen_addresses = ''\nunix_socket_directories = '" + dir + "'\n"
                        + (durable ? "" : "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"))
               < 0) {
        m_error = QStringLiteral("cannot configure the server");
        return false;
    }
    config.close();
    // -w makes pg_ctl return only once the server accepts connections; its log goes into the same
    // folder.
    if (!run(QStringLiteral("pg_ctl"), {"-D", m_dir + "/data", "-l", m_dir + "/server.log", "-w", "start"}))
        return false;
    // Set only after pg_ctl succeeded, so the destructor never tries to stop a server that never
    // came up.
    m_started = true;
    return true;
}

bool PostgresServer::createDatabase(const QString &name)
{
    // A directory passed to -h names the socket folder.
    return run(QStringLiteral("createdb"), {"-h", m_dir, "-U", "postgres", name});
}

QString PostgresServer::url(const QString &database) const
{
    // The host part is empty and the host query parameter carries the socket folder.
    return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(database, m_dir);
}

} // namespace CorvidTest
