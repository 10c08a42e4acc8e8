#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private squid on 127.0.0.1 for one test program: Debian's squid with a
// configuration of its own in a temporary folder (pid, logs, no cache on
// disk), optionally asking for a login (basic authentication against a
// password file made with htpasswd) or refusing every request (403). It
// never looks a name up. Stopped by stop() or the destructor.
namespace CorvidTest {

class SquidServer
{
public:
    enum class Mode { Open, Login, Refuse };

    SquidServer() = default;
    ~SquidServer();
    SquidServer(const SquidServer &) = delete;
    SquidServer &operator=(const SquidServer &) = delete;

    // Starts squid in `mode`; Login accepts `user` with `password`. Waits until
    // it takes connections; false with error() otherwise.
    bool start(Mode mode, const QString &user = QString(), const QString &password = QString());
    void stop();

    int port() const { return m_port; }
    // "127.0.0.1:PORT".
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The requests squid has logged so far, one line each.
    QString accessLog() const;
    QString error() const { return m_error; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

// A free TCP port on 127.0.0.1 (free when asked; 0 on failure).
int freePort();

} // namespace CorvidTest
