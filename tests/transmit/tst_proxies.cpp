// Whole uploads through the proxies users have: squid of the test's own (open,
// asking for a login, refusing), a SOCKS5 server of the test's own and
// auto-config script files, found from the environment, the stored choice
// and the desktop's settings. A login reaches the proxy and nothing else.

#include "common/SquidServer.h"
#include "common/TestEnvironment.h"
#include "common/TestServer.h"

#include "host/MsgManData.h"
#include "host/Settings.h"
#include "host/StatusLine.h"
#include "transmit/SendHistory.h"
#include "transmit/SendUsingSSL.h"

#include <QPointer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace CorvidTest;

namespace {

const char *const User = "corvid";
const QString Password = QStringLiteral("s3cr%t:@pass");
const QString PasswordInUrl = QStringLiteral("s3cr%25t%3A%40pass");

bool readAll(int fd, unsigned char *data, size_t size)
{
    return ::recv(fd, data, size, MSG_WAITALL) == ssize_t(size);
}

// A SOCKS5 server on 127.0.0.1 without authentication that connects only to
// 127.0.0.1 and counts the connections it relayed.
class Socks5Server
{
public:
    std::atomic<int> relayed{0};

    int start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return 0;
        m_acceptor = std::thread([this] {
            for (int client; (client = ::accept(m_listener, nullptr, nullptr)) >= 0;)
                m_relays.emplace_back([this, client] { serve(client); });
        });
        return ntohs(address.sin_port);
    }

    ~Socks5Server()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (std::thread &relay : m_relays)
            relay.join();
    }

private:
    void serve(int client)
    {
        unsigned char head[4];
        unsigned char methods[255];
        const unsigned char noAuth[] = {5, 0};
        int target = -1;
        if (readAll(client, head, 2) && head[0] == 5 && readAll(client, methods, head[1])
            && ::send(client, noAuth, 2, MSG_NOSIGNAL) == 2 && readAll(client, head, 4) && head[1] == 1)
            target = connectTo(client, head[3]);
        const unsigned char reply[] = {5, quint8(target < 0 ? 2 : 0), 0, 1, 0, 0, 0, 0, 0, 0};
        ::send(client, reply, sizeof reply, MSG_NOSIGNAL);
        if (target >= 0) {
            ++relayed;
            relay(client, target);
            ::close(target);
        }
        ::close(client);
    }

    // Reads the request's address and connects to it when it is 127.0.0.1
    // (as an address, or as a name the proxy resolves).
    static int connectTo(int client, unsigned char type)
    {
        unsigned char text[256] = {0};
        unsigned char port[2];
        bool loopback = false;
        if (type == 1 && readAll(client, text, 4))
            loopback = text[0] == 127 && text[1] == 0 && text[2] == 0 && text[3] == 1;
        else if (type == 3 && readAll(client, text, 1) && readAll(client, text + 1, text[0]))
            loopback = QByteArray(reinterpret_cast<char *>(text + 1), text[0]) == "127.0.0.1";
        if (!readAll(client, port, 2) || !loopback)
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::memcpy(&address.sin_port, port, 2);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    static void relay(int a, int b)
    {
        pollfd fds[] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        char buffer[16384];
        while (::poll(fds, 2, 30000) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents)
                    continue;
                const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0 || ::send(fds[1 - i].fd, buffer, size_t(got), MSG_NOSIGNAL) != got)
                    return;
            }
        }
    }

    int m_listener = -1;
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};

// Whether any process's command line holds `text`.
bool inSomeCommandLine(const QString &text)
{
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() > 0 && readFile("/proc/" + pid + "/cmdline").contains(text.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

class TestProxies : public QObject
{
    Q_OBJECT
    std::unique_ptr<Environment> m_env;
    TestServer m_receiver;
    SquidServer m_open, m_login, m_refuse;
    Socks5Server m_socks;
    QMap<QString, QString> m_values; // placeholders in the rows
    QMutex m_saidLock;               // debug output comes from the discovery's thread too
    QStringList m_said;              // debug output and status lines

    void say(const QString &text)
    {
        const QMutexLocker locker(&m_saidLock);
        m_said << text;
    }
    QString said()
    {
        const QMutexLocker locker(&m_saidLock);
        return m_said.join('\n');
    }

    QString expand(QString text) const
    {
        for (auto value = m_values.cbegin(); value != m_values.cend(); ++value)
            text.replace(value.key(), value.value());
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.reset(new Environment);
        QVERIFY2(m_receiver.start(), qPrintable(m_receiver.error()));
        QVERIFY(m_env->writeDataFile("reports/ca-cert-bundle.crt", readFile(m_receiver.caFile())));
        qputenv("CORVID_SERVER", m_receiver.baseUrl().toUtf8());
        TestServer::putStageBinFirstInPath();
        QVERIFY2(m_open.start(SquidServer::Mode::Open), qPrintable(m_open.error()));
        QVERIFY2(m_login.start(SquidServer::Mode::Login, User, Password), qPrintable(m_login.error()));
        QVERIFY2(m_refuse.start(SquidServer::Mode::Refuse), qPrintable(m_refuse.error()));
        const int socks = m_socks.start();
        QVERIFY(socks > 0);
        m_values = {{"{OPEN}", QString::number(m_open.port())},
                    {"{LOGIN}", QString::number(m_login.port())},
                    {"{REFUSE}", QString::number(m_refuse.port())},
                    {"{SOCKS}", QString::number(socks)},
                    {"{CLOSED}", QString::number(freePort())},
                    {"{PASSWORD}", PasswordInUrl},
                    {"{SERVER}", QUrl(m_receiver.baseUrl()).authority()},
                    {"{DIR}", m_env->home()}};
        Port_MsgManData::setSink([this](const Port_MsgManData::Message &m) { say(m.text.c_str()); });
        Port::StatusLine::setDisplay([this](const QString &text) { say(text); });
    }

    void cleanupTestCase()
    {
        Port_MsgManData::setSink(nullptr);
        Port::StatusLine::setDisplay(nullptr);
    }

    void sends_data()
    {
        // Settings: "NAME=value" environment variables, "stored HOST PORT",
        // "kde <kioslaverc lines>", "script <answer>" (a file:// script the
        // desktop names). Via: the proxy that carried the report.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("via"); // open, login, socks, direct; empty: not sent
        QTest::addColumn<QString>("cause");
        const QString env = "It comes from the environment variable ";
        QTest::newRow("login in https_proxy")
            << QStringList{"https_proxy=http://corvid:{PASSWORD}@127.0.0.1:{LOGIN}/"} << "login" << "";
        QTest::newRow("login in the stored host")
            << QStringList{"stored corvid:{PASSWORD}@127.0.0.1 {LOGIN}"} << "login" << "";
        QTest::newRow("no login: 407") << QStringList{"HTTPS_PROXY=127.0.0.1:{LOGIN}"} << ""
                                       << "The proxy 127.0.0.1:{LOGIN} asks for a user name and password. " + env
                                              + "HTTPS_PROXY.";
        QTest::newRow("wrong password")
            << QStringList{"http_proxy=http://corvid:nope@127.0.0.1:{LOGIN}"} << ""
            << "The proxy 127.0.0.1:{LOGIN} did not accept the user name and password. " + env + "http_proxy.";
        QTest::newRow("refused: 403") << QStringList{"stored 127.0.0.1 {REFUSE}"} << ""
                                      << "The proxy 127.0.0.1:{REFUSE} refused the connection to {SERVER}. It is "
                                         "set under Edit->Preferences->VantorUpdate.";
        QTest::newRow("not reachable") << QStringList{"all_proxy=http://127.0.0.1:{CLOSED}"} << ""
                                       << "The proxy 127.0.0.1:{CLOSED} could not be reached. " + env
                                              + "all_proxy.";
        QTest::newRow("socks5h") << QStringList{"all_proxy=socks5h://127.0.0.1:{SOCKS}"} << "socks" << "";
        QTest::newRow("no_proxy range") << QStringList{"https_proxy=127.0.0.1:{REFUSE}", "no_proxy=127.0.0.0/8"}
                                        << "direct" << "";
        QTest::newRow("script: next proxy when one is unreachable")
            << QStringList{"script PROXY 127.0.0.1:{CLOSED}; PROXY 127.0.0.1:{OPEN}; DIRECT"} << "open" << "";
        QTest::newRow("script: SOCKS5") << QStringList{"script SOCKS5 127.0.0.1:{SOCKS}"} << "socks" << "";
        const QString manual = "kde ProxyType=1\nhttpsProxy=http://127.0.0.1 {OPEN}\nNoProxyFor=localhost, ";
        QTest::newRow("KDE exception") << QStringList{manual + "127.0.0.0/8"} << "direct" << "";
        QTest::newRow("KDE exception, reversed")
            << QStringList{manual + "127.0.0.0/8\nReversedException=true"} << "open" << "";
        QTest::newRow("KDE exception, not the server") << QStringList{manual + "10.0.0.0/8"} << "open" << "";
    }

    void sends()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, via);
        m_env->clearSettings();
        for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(writeFile(m_env->path(".config/kioslaverc"), ""));
        for (const QString &setting : settings) {
            const QString value = expand(setting);
            if (value.startsWith("stored ")) {
                Gui::Clip::Settings webUpdate("WebUpdate", true, true, true);
                webUpdate.setValue("ProxyChoice", 2);
                webUpdate.setValue("ProxyHost", value.section(' ', 1, 1));
                webUpdate.setValue("ProxyPort", value.section(' ', 2, 2));
            } else if (value.startsWith("kde ")) {
                QVERIFY(writeFile(m_env->path(".config/kioslaverc"), "[Proxy Settings]\n" + value.mid(4).toUtf8()));
            } else if (value.startsWith("script ")) {
                QVERIFY(writeFile(m_env->path("proxy.pac"), "function FindProxyForURL(url, host) { return '"
                                                                 + value.mid(7).toUtf8() + "'; }"));
                QVERIFY(writeFile(m_env->path(".config/kioslaverc"),
                                  "[Proxy Settings]\nProxyType=2\nProxy Config Script=file://"
                                      + m_env->path("proxy.pac").toUtf8()));
            } else {
                qputenv(qPrintable(value.section('=', 0, 0)), value.section('=', 1).toUtf8());
            }
        }
        const QString file = m_env->path("device_usage_statistics.html");
        QVERIFY(writeFile(file, "<html>proxied</html>\n"));
        const int uploads = m_receiver.uploadFolders().size();
        const int relayed = m_socks.relayed;
        const QString logs[] = {m_open.accessLog(), m_login.accessLog()};
        say(QString()); // from here on
        const qsizetype saidBefore = said().size();

        // The password is looked for on every command line while the send runs.
        bool passwordInCommandLine = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] { passwordInCommandLine |= inSomeCommandLine(Password); });
        watch.start(10);
        QPointer<CrvC_SendUsingSSL> sender = new CrvC_SendUsingSSL;
        sender->SendFile(file);
        QTRY_VERIFY_WITH_TIMEOUT(sender.isNull(), 60000);
        CrvC_SendRecorder::waitForDone();
        QTRY_VERIFY_WITH_TIMEOUT(said().mid(saidBefore).contains("Usage report "), 60000);
        watch.stop();

        CrvC_SendHistory history;
        QList<CrvC_SendHistory::Entry> entries;
        QVERIFY2(history.entries(&entries) && !entries.isEmpty(), qPrintable(history.error()));
        QFETCH(QString, cause);
        const QString outcome = entries.first().outcome();
        QCOMPARE(outcome, cause.isEmpty() ? QString("sent") : "failed: " + expand(cause));
        QCOMPARE(m_receiver.uploadFolders().size(), uploads + (via.isEmpty() ? 0 : 1));
        const QRegularExpression tunnel("TCP_TUNNEL/200 .*CONNECT " + QRegularExpression::escape(m_values.value("{SERVER}")));
        QCOMPARE(m_open.accessLog().mid(logs[0].size()).contains(tunnel), via == "open");
        QCOMPARE(m_login.accessLog().mid(logs[1].size()).contains(tunnel), via == "login");
        QCOMPARE(m_socks.relayed > relayed, via == "socks");

        const ToolRun list = runStaged("corvid-history", {"list", "--json"}, m_env->home(), Environment::locations());
        QVERIFY(list.output.contains(entries.first().destination));
        for (const QString &password : {Password, PasswordInUrl}) {
            QVERIFY2(!list.output.contains(password), qPrintable(list.output));
            QVERIFY2(!said().contains(password), qPrintable(said()));
        }
        QVERIFY(!passwordInCommandLine);
    }
};

QTEST_GUILESS_MAIN(TestProxies)
#include "tst_proxies.moc"
