// Whole uploads through real proxies: squids of the test's own (open, asking
// for a login, refusing) and a SOCKS5 server of its own, found in the
// environment, the stored choice and the desktop's settings (file:// scripts,
// exception lists). A login reaches the proxy and nothing else.

#include "common/TestEnvironment.h"
#include "common/TestServer.h"

#include "host/MsgManData.h"
#include "host/Settings.h"
#include "host/StatusLine.h"
#include "transmit/KeyringSecretStore.h"
#include "transmit/MakerServer.h"
#include "transmit/ProxyLogins.h"
#include "transmit/SecretStore.h"
#include "transmit/SendHistory.h"
#include "transmit/SendRetry.h"
#include "transmit/SendUsingSSL.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace CorvidTest;

namespace {

const QString Password = QStringLiteral("s3cr%t:@pass"), PasswordInUrl = QStringLiteral("s3cr%25t%3A%40pass");

int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// Debian's squid with a configuration in a temporary folder; `access` says who
// may pass. As root squid runs as the user proxy, which writes the logs.
struct Squid
{
    QTemporaryDir dir;
    QProcess process;
    int port = freePort();
    QString log() const { return QString::fromUtf8(readFile(dir.path() + "/access.log")); }
    bool start(const QString &access)
    {
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        const QString config =
            "http_port 127.0.0.1:%1\npid_filename %2/pid\naccess_log stdio:%2/access.log "
            "buffer-size=0KB\ncache_log %2/cache.log\ncoredump_dir %2\ncache deny all\n"
            "cache_effective_user proxy\nvisible_hostname corvid-test\ndns_nameservers "
            "127.0.0.1\nshutdown_lifetime 0 seconds\npinger_enable off\nnetdb_filename none\n"
            "acl local src 127.0.0.1/32\n%3\nhttp_access deny all\n";
        if (!writeFile(dir.path() + "/squid.conf", config.arg(port).arg(dir.path(), access).toUtf8()))
            return false;
        process.start("/usr/sbin/squid", {"-N", "-f", dir.path() + "/squid.conf"});
        for (QDeadlineTimer deadline(30000);
             !deadline.hasExpired() && process.state() != QProcess::NotRunning;) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~Squid()
    {
        process.terminate();
        process.waitForFinished(20000);
    }
};

// A SOCKS5 server without authentication that relays to 127.0.0.1 only
// (given as an address or as a name for the proxy to resolve).
struct Socks5 : QTcpServer
{
    std::atomic<int> relayed{0};
    std::vector<std::thread> relays;
    static bool get(int fd, void *data, size_t size)
    {
        return recv(fd, data, size, MSG_WAITALL) == ssize_t(size);
    }
    void serve(int client)
    {
        unsigned char m[262] = {0}, port[2];
        const bool ok = get(client, m, 2) && get(client, m + 2, m[1])
                        && send(client, "\5\0", 2, MSG_NOSIGNAL) == 2 && get(client, m, 4) && m[1] == 1
                        && (m[3] == 1 ? get(client, m + 4, 4)
                                            && QByteArray((char *)m + 4, 4) == QByteArray("\x7f\0\0\1", 4)
                                      : m[3] == 3 && get(client, m + 4, 1) && get(client, m + 5, m[4])
                                            && QByteArray((char *)m + 5, m[4]) == "127.0.0.1")
                        && get(client, port, 2);
        QTcpSocket target;
        target.connectToHost(QHostAddress::LocalHost, quint16(port[0] << 8 | port[1]));
        const bool connected = ok && target.waitForConnected(5000);
        send(client, connected ? "\5\0\0\1\0\0\0\0\0\0" : "\5\2\0\1\0\0\0\0\0\0", 10, MSG_NOSIGNAL);
        relayed += connected;
        pollfd fds[] = {{client, POLLIN, 0}, {int(target.socketDescriptor()), POLLIN, 0}};
        char buffer[16384];
        for (ssize_t got = 1; connected && got > 0 && poll(fds, 2, 30000) > 0;) {
            const int from = fds[0].revents ? 0 : 1;
            got = recv(fds[from].fd, buffer, sizeof buffer, 0);
            got = got > 0 ? send(fds[1 - from].fd, buffer, size_t(got), MSG_NOSIGNAL) : 0;
        }
        ::close(client);
    }
    void incomingConnection(qintptr fd) override
    {
        relays.emplace_back([this, fd] { serve(int(fd)); });
    }
    ~Socks5() override
    {
        for (std::thread &relay : relays)
            relay.join();
    }
};

// The keyring: a map that outlives the logins that own the store.
struct Keyring : CrvC_SecretStore
{
    std::shared_ptr<QMap<QString, QByteArray>> secrets;
    explicit Keyring(std::shared_ptr<QMap<QString, QByteArray>> s) : secrets(std::move(s)) {}
    void read(const QString &key, QObject *, ReadDone d) override
    {
        d(secrets->contains(key), secrets->value(key));
    }
    void write(const QString &key, const QByteArray &secret) override { secrets->insert(key, secret); }
    void remove(const QString &key) override { secrets->remove(key); }
};

} // namespace

class TestProxies : public QObject
{
    Q_OBJECT
    std::unique_ptr<Environment> m_env;
    TestServer m_receiver;
    Squid m_open, m_login, m_refuse;
    Socks5 m_socks;
    QMap<QString, QString> m_values; // placeholders in the rows
    QMutex m_lock;                   // debug output comes from the discovery's thread too
    QString m_said;                  // debug output and status lines

    QString said(const QString &text = QString())
    {
        const QMutexLocker locker(&m_lock);
        return m_said += text.isNull() ? QString() : text + '\n';
    }
    QString expand(QString text) const
    {
        for (auto value = m_values.cbegin(); value != m_values.cend(); ++value)
            text.replace(value.key(), value.value());
        return text;
    }

    // "NAME=value" environment variables, "stored HOST PORT", "kde
    // <kioslaverc lines>", "script <answer of a file:// script>".
    void apply(const QStringList &settings)
    {
        m_env->clearSettings();
        for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(writeFile(m_env->path(".config/kioslaverc"), ""));
        for (const QString &setting : settings) {
            const QString value = expand(setting), rest = value.section(' ', 1);
            if (value.startsWith("stored ")) {
                Gui::Clip::Settings webUpdate("WebUpdate", true, true, true);
                webUpdate.setValue("ProxyChoice", 2);
                webUpdate.setValue("ProxyHost", rest.section(' ', 0, 0));
                webUpdate.setValue("ProxyPort", rest.section(' ', 1));
            } else if (value.startsWith("kde ")) {
                QVERIFY(writeFile(m_env->path(".config/kioslaverc"), "[Proxy Settings]\n" + rest.toUtf8()));
            } else if (value.startsWith("script ")) {
                QVERIFY(writeFile(m_env->path("p.pac"),
                                  "function FindProxyForURL(u, h) { return '" + rest.toUtf8() + "'; }"));
                QVERIFY(writeFile(m_env->path(".config/kioslaverc"),
                                  "[Proxy Settings]\nProxyType=2\nProxy Config Script=file://"
                                      + m_env->path("p.pac").toUtf8()));
            } else {
                qputenv(qPrintable(value.section('=', 0, 0)), value.section('=', 1).toUtf8());
            }
        }
    }

    // Sends a page (with `logins` when given) and waits for its outcome; true
    // when no command line showed the password meanwhile.
    bool sendPage(const std::shared_ptr<CrvC_ProxyLogins> &logins = {})
    {
        const QString file = m_env->path("device_usage_statistics.html");
        writeFile(file, "<html>proxied</html>\n");
        said("-- " + QString(QTest::currentDataTag()));
        bool passwordShown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            for (const QString &pid : QDir("/proc").entryList(QDir::Dirs))
                passwordShown |= readFile("/proc/" + pid + "/cmdline").contains(Password.toUtf8());
        });
        watch.start(10);
        QPointer<CrvC_SendUsingSSL> sender = new CrvC_SendUsingSSL;
        const auto ticket =
            CrvC_SendRecorder::begin(CrvC_SendHistory::Method::Upload, file, CrvC_MakerServer::baseUrl());
        ticket->notice.proxyLogins = logins;
        sender->setTicket(ticket);
        sender->SendFile(file);
        const bool ended = QTest::qWaitFor([&] { return sender.isNull(); }, 60000);
        CrvC_SendRecorder::waitForDone();
        return ended && !passwordShown
               && QTest::qWaitFor([&] { return said().section("-- ", -1).contains("Usage report "); }, 60000);
    }

    CrvC_SendHistory::Entry newest()
    {
        QList<CrvC_SendHistory::Entry> entries;
        return CrvC_SendHistory().entries(&entries) && !entries.isEmpty() ? entries.first()
                                                                          : CrvC_SendHistory::Entry();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.reset(new Environment);
        QVERIFY2(m_receiver.start(), qPrintable(m_receiver.error()));
        QVERIFY(m_env->writeDataFile("reports/ca-cert-bundle.crt", readFile(m_receiver.caFile())));
        qputenv("CORVID_SERVER", m_receiver.baseUrl().toUtf8());
        TestServer::putStageBinFirstInPath();
        QProcess htpasswd;
        htpasswd.start("htpasswd", {"-bc", m_login.dir.path() + "/passwords", "corvid", Password});
        QVERIFY(htpasswd.waitForFinished() && htpasswd.exitCode() == 0);
        QFile::setPermissions(m_login.dir.path() + "/passwords", QFileDevice::Permissions(0x6444));
        QVERIFY(m_open.start("http_access allow local") && m_refuse.start(""));
        QVERIFY(m_login.start("auth_param basic program /usr/lib/squid/basic_ncsa_auth " + m_login.dir.path()
                              + "/passwords\nacl login proxy_auth REQUIRED\nhttp_access allow login"));
        QVERIFY(m_socks.listen(QHostAddress::LocalHost));
        m_values = {{"{OPEN}", QString::number(m_open.port)},
                    {"{LOGIN}", QString::number(m_login.port)},
                    {"{REFUSE}", QString::number(m_refuse.port)},
                    {"{CLOSED}", QString::number(freePort())},
                    {"{SOCKS}", QString::number(m_socks.serverPort())},
                    {"{PASSWORD}", PasswordInUrl},
                    {"{SERVER}", QUrl(m_receiver.baseUrl()).authority()}};
        Port_MsgManData::setSink([this](const Port_MsgManData::Message &m) { said(m.text.c_str()); });
        Port::StatusLine::setDisplay([this](const QString &text) { said(text); });
    }

    void sends_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("via"); // the proxy that carried the report; empty: not sent
        QTest::addColumn<QString>("cause");
        const QString env = "It comes from the environment variable ";
        const QString manual =
            "kde ProxyType=1\nhttpsProxy=http://127.0.0.1 {OPEN}\nNoProxyFor=localhost, fd00::/8, "
            "*.other.example, ";
        QTest::newRow("login in https_proxy")
            << QStringList{"https_proxy=http://corvid:{PASSWORD}@127.0.0.1:{LOGIN}/"} << "login"
            << "";
        QTest::newRow("login in the stored host")
            << QStringList{"stored corvid:{PASSWORD}@127.0.0.1 {LOGIN}"} << "login"
            << "";
        QTest::newRow("no login: 407")
            << QStringList{"HTTPS_PROXY=127.0.0.1:{LOGIN}"} << ""
            << "The proxy 127.0.0.1:{LOGIN} asks for a user name and password. " + env + "HTTPS_PROXY.";
        QTest::newRow("wrong password")
            << QStringList{"http_proxy=http://corvid:nope@127.0.0.1:{LOGIN}"} << ""
            << "The proxy 127.0.0.1:{LOGIN} did not accept the user name and password. " + env
                   + "http_proxy.";
        QTest::newRow("refused: 403")
            << QStringList{"stored 127.0.0.1 {REFUSE}"} << ""
            << "The proxy 127.0.0.1:{REFUSE} refused the connection to {SERVER}. It is "
               "set under Edit->Preferences->VantorUpdate.";
        QTest::newRow("not reachable")
            << QStringList{"all_proxy=http://127.0.0.1:{CLOSED}"} << ""
            << "The proxy 127.0.0.1:{CLOSED} could not be reached. " + env + "all_proxy.";
        QTest::newRow("socks5h") << QStringList{"all_proxy=socks5h://127.0.0.1:{SOCKS}"} << "socks"
                                 << "";
        QTest::newRow("script: the next proxy when one is unreachable")
            << QStringList{"script PROXY 127.0.0.1:{CLOSED}; PROXY 127.0.0.1:{OPEN}; DIRECT"} << "open"
            << "";
        QTest::newRow("script: SOCKS5") << QStringList{"script SOCKS5 127.0.0.1:{SOCKS}"} << "socks"
                                        << "";
        QTest::newRow("KDE exception") << QStringList{manual + "127.0.0.0/8"} << "direct"
                                       << "";
        QTest::newRow("KDE exception, reversed")
            << QStringList{manual + "127.0.0.0/8\nReversedException=true"} << "open"
            << "";
    }

    void sends()
    {
        QFETCH(QStringList, settings);
        apply(settings);
        const int uploads = m_receiver.uploadFolders().size(), relayed = m_socks.relayed;
        const qsizetype logs[] = {m_open.log().size(), m_login.log().size()};
        QVERIFY(sendPage());

        const CrvC_SendHistory::Entry entry = newest();
        QFETCH(QString, cause);
        QFETCH(QString, via);
        QCOMPARE(entry.outcome(), cause.isEmpty() ? QString("sent") : "failed: " + expand(cause));
        QCOMPARE(m_receiver.uploadFolders().size(), uploads + (via.isEmpty() ? 0 : 1));
        const QRegularExpression tunnel("TCP_TUNNEL/200 .*CONNECT " + expand("{SERVER}"));
        QCOMPARE(m_open.log().mid(logs[0]).contains(tunnel), via == "open");
        QCOMPARE(m_login.log().mid(logs[1]).contains(tunnel), via == "login");
        QCOMPARE(m_socks.relayed > relayed, via == "socks");
        const ToolRun list =
            runStaged("corvid-history", {"list", "--json"}, m_env->home(), Environment::locations());
        QVERIFY(list.output.contains(entry.destination));
        for (const QString &password : {Password, PasswordInUrl})
            QVERIFY2(!list.output.contains(password) && !said().contains(password), qPrintable(said()));
    }

    void asksForLogin_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("answer"); // "PASSWORD [remember]" typed for "corvid"; empty: Cancel
        QTest::addColumn<QString>("cause");
        const QStringList env{"https_proxy=127.0.0.1:{LOGIN}"};
        const QString proxy = "The proxy 127.0.0.1:{LOGIN} ",
                      from = ". It comes from the environment variable https_proxy.";
        QTest::newRow("typed") << env << Password << "";
        QTest::newRow("cancelled") << env << "" << proxy + "asks for a user name and password" + from;
        QTest::newRow("wrong: asked once")
            << env << "nope" << proxy + "did not accept the user name and password" + from;
        QTest::newRow("remembered") << QStringList{"stored 127.0.0.1 {LOGIN}"} << Password + " remember"
                                    << "";
    }

    void asksForLogin()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, answer);
        QFETCH(QString, cause);
        apply(settings);
        auto secrets = std::make_shared<QMap<QString, QByteArray>>();
        QList<CrvC_ProxyLogins::Request> asked;
        const auto prompt = [&](const CrvC_ProxyLogins::Request &request, CrvC_ProxyLogins::Answer *typed) {
            asked << request;
            typed->login = {"corvid", answer.section(' ', 0, 0)};
            typed->remember = answer.endsWith(" remember");
            return !answer.isEmpty();
        };
        auto logins = std::make_shared<CrvC_ProxyLogins>(std::make_unique<Keyring>(secrets), prompt);
        QVERIFY(sendPage(logins));
        QCOMPARE(newest().outcome(), cause.isEmpty() ? QString("sent") : "failed: " + expand(cause));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().proxy, expand("127.0.0.1:{LOGIN}"));
        const bool remembered = answer.endsWith(" remember");
        QCOMPARE(secrets->contains(CrvC_ProxyLogins::storeKey(asked.first().proxy)), remembered);

        // The next send: the kept login, in another orb the keyring's.
        for (auto next :
             {logins, std::make_shared<CrvC_ProxyLogins>(std::make_unique<Keyring>(secrets), prompt)}) {
            QVERIFY(sendPage(next));
            const bool known = cause.isEmpty() && (next == logins || remembered);
            QCOMPARE(newest().outcome() == "sent", cause.isEmpty()); // else asked and answered again
            QCOMPARE(asked.size() > 1, !known);
            asked = asked.mid(0, 1);
        }
        QVERIFY(!readFile(Gui::Clip::Settings::userFileName()).contains(Password.toUtf8())
                && !said().contains(Password));

        // A report that failed asks again when the user sends it again.
        if (!cause.isEmpty()) {
            answer = Password;
            QString outcome;
            CrvC_SendRetry::retry(
                newest().id, false, [&](bool, const QString &message) { outcome = message; }, logins);
            QVERIFY(QTest::qWaitFor([&] { return !outcome.isEmpty(); }, 60000));
            CrvC_SendRecorder::waitForDone();
            QCOMPARE(newest().outcome(), QString("sent"));
            QCOMPARE(asked.size(), 2);
        }
    }

    // Whatever the machine's keyring does (no service, locked, no such
    // entry), a read answers once, in time, and finds nothing.
    void keyringAnswersOnce()
    {
        CrvC_KeyringSecretStore keyring(300);
        QObject context;
        QList<bool> answers;
        keyring.read("proxy 127.0.0.1:" + QString::number(freePort()), &context,
                     [&](bool found, const QByteArray &) { answers << found; });
        QTest::qWait(1000);
        QCOMPARE(answers, QList<bool>{false});
    }
};

QTEST_GUILESS_MAIN(TestProxies)
#include "tst_proxies.moc"
