/*
 * Runs a private squid proxy for a test program. freePort() picks a loopback port, and start()
 * writes a squid.conf into a fresh temporary folder with access rules chosen by the mode. It then
 * runs squid in the foreground under QProcess and polls the port until a connection succeeds.
 * stop(), which the destructor also calls, terminates and if needed kills the process. The folder
 * is kept until the next start() or destruction, so accessLog() still works after stop().
 */
#include "SquidServer.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CorvidTest {

namespace {

const char *const SquidProgram = "/usr/sbin/squid";
const char *const BasicAuthHelper = "/usr/lib/squid/basic_ncsa_auth";

sockaddr_in loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A successful connect shows that squid is listening; the socket is closed right away either way.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

// Binds to port 0 and reads the port the kernel assigned; the socket is closed before returning,
// so the port is only free at that moment. Returns 0 when bind or getsockname fails.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

SquidServer::~SquidServer()
{
    stop();
}

bool SquidServer::start(Mode mode, const QString &user, const QString &password)
{
    // Each start gets a new folder; replacing the pointer deletes the previous one.
    m_dir.reset(new QTemporaryDir);
    const QString dir = m_dir->path();
    // As root squid runs as the user proxy, which writes its logs here.
    QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
    m_port = freePort();
    QString access = QStringLiteral("http_access allow localhost\n");
    // Refuse leaves no allow rule, so the closing "http_access deny all" answers every request.
    if (mode == Mode::Refuse)
        access.clear();
    if (mode == Mode::Login) {
        // -c creates the password file holding this one user, and -b takes the password from the
        // command line.
        QProcess htpasswd;
        htpasswd.start(QStringLiteral("htpasswd"), {"-b", "-c", dir + "/passwords", user, password});
        if (!htpasswd.waitForFinished(30000) || htpasswd.exitCode() != 0) {
            m_error = QStringLiteral("htpasswd failed (apache2-utils): ") + htpasswd.errorString();
            return false;
        }
        // Made readable by everyone so that the auth helper, running as proxy, can read the file.
        QFile::setPermissions(dir + "/passwords", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Any user the helper accepts from the password file is let through; everyone else is
        // refused.
        access = QStringLiteral("auth_param basic program %1 %2/passwords\n"
                                "auth_param basic realm corvid-test\n"
                                "acl login proxy_auth REQUIRED\n"
                                "http_access allow login\n")
                     .arg(QLatin1String(BasicAuthHelper), dir);
    }
    const QString config = QStringLiteral("http_port 127.0.0.1:%1\n"
                                          "pid_filename %2/squid.pid\n"
                                          "access_log stdio:%2/access.log buffer-size=0KB\n"
                                          "cache_log %2/cache.log\n"
                                          "cache_store_log none\n"
                                          "coredump_dir %2\n"
                                          "netdb_filename none\n"
                                          "cache deny all\n"
                                          "cache_mem 8 MB\n"
                                          "cache_effective_user proxy\n"
                                          "visible_hostname corvid-test\n"
                                          "dns_nameservers 127.0.0.1\n"
                                          "shutdown_lifetime 0 seconds\n"
                                          "pinger_enable off\n"
                                          "icp_port 0\n"
                                          "htcp_port 0\n"
                                          "acl localhost src 127.0.0.1/32\n"
                                          "%3"
                                          "http_access deny all\n")
                               .arg(m_port)
                               .arg(dir, access);
    if (!writeFile(dir + "/squid.conf", config.toUtf8())) {
        m_error = QStringLiteral("cannot write the squid configuration");
        return false;
    }
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(dir);
    // -N keeps squid in the foreground, so QProcess follows the real server process.
    m_process->start(QLatin1String(SquidProgram), {"-N", "-f", dir + "/squid.conf"});
    const QDeadlineTimer deadline(30000);
    // Polls every 50 ms for up to 30 s. If squid exits early or the deadline passes, the error
    // gets squid's output and cache.log.
    while (!accepts(m_port)) {
        if (m_process->state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("squid did not come up (squid package installed?): ")
                      + QString::fromLocal8Bit(m_process->readAll() + readFile(dir + "/cache.log"))
                      + m_process->errorString();
            // Stopping here means a failed start leaves no squid running.
            stop();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void SquidServer::stop()
{
    // terminate() sends SIGTERM; after 20 s without exit the process is killed, and the last wait
    // reaps it.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(20000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    // Reset even when already stopped, so a second stop() does nothing.
    m_process.reset();
}

QString SquidServer::accessLog() const
{
    // Empty before the first start(); the configuration logs with a buffer size of 0, so lines
    // appear while squid still runs.
    return m_dir ? QString::fromUtf8(readFile(m_dir->path() + "/access.log")) : QString();
}

} // namespace CorvidTest
