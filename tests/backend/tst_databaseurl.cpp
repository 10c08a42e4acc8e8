// Database URLs: what is connected to, and that no message shows a password,
// however the URL is written.

#include "backend/DatabaseUrl.h"

#include <QtTest>

class TestDatabaseUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAndRedact_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parsed");   // "user|password|host|port|database", or part of the error
        QTest::addColumn<QString>("redacted"); // as messages show the URL
        QTest::newRow("user and password") << "postgresql://corvid:s3cret@/db?host=/tmp"
                                           << "corvid|s3cret|/tmp|-1|db"
                                           << "postgresql://***@/db?host=/tmp";
        QTest::newRow("encoded @ in the password") << "postgres://u:p%40s3cret@h:5433/db"
                                                   << "u|p@s3cret|h|5433|db"
                                                   << "postgres://***@h:5433/db";
        QTest::newRow("password parameter") << "postgresql:///db?host=/tmp&password=s3cret&user=u"
                                            << "u|s3cret|/tmp|-1|db"
                                            << "postgresql:///db?host=/tmp&password=***&user=u";
        QTest::newRow("password parameter, name encoded") << "postgresql:///db?pass%77ord=s3cret"
                                                          << "|s3cret||-1|db"
                                                          << "postgresql:///db?pass%77ord=***";
        QTest::newRow("error after a password") << "postgresql://u:s3cret@/db?colour=red"
                                                << "unknown parameter \"colour\""
                                                << "postgresql://***@/db?colour=red";
        // Raw "@", "/" or "?" in the password: refused before any host is looked up.
        const QString stray = "holds a raw \"@\", \"/\" or \"?\"";
        QTest::newRow("raw @ in the password")
            << "postgresql://u:p@s3cret@h/db" << stray << "postgresql://***";
        QTest::newRow("raw / in the password")
            << "postgresql://u:12/s3cret@h/db" << stray << "postgresql://***";
        QTest::newRow("raw ? in the password")
            << "postgresql://u:p?s3cret@h/db" << stray << "postgresql://***";
        QTest::newRow("raw ? and = in the password") << "postgresql://u:p?a=s3cret@h/db"
                                                     << "the port is not a number from 1 to 65535"
                                                     << "postgresql://***";
        QTest::newRow("sqlite") << "sqlite:/tmp/x@y.sqlite"
                                << "||||/tmp/x@y.sqlite"
                                << "sqlite:/tmp/x@y.sqlite";
    }

    void parseAndRedact()
    {
        QFETCH(QString, url);
        QFETCH(QString, parsed);
        QFETCH(QString, redacted);
        CrvB_DatabaseUrl u;
        QString error;
        if (u.parse(url, &error)) {
            const QString port =
                u.engine == CrvB_DatabaseUrl::Engine::SQLite ? QString() : QString::number(u.port);
            QCOMPARE(QStringList({u.user, u.password, u.host, port, u.database}).join('|'), parsed);
        } else {
            QVERIFY2(error.contains(parsed), qPrintable(error));
            QCOMPARE(u.host, QString());
        }
        QCOMPARE(CrvB_DatabaseUrl::redacted(url), redacted);
        QVERIFY(!error.contains("s3cret"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseUrl)
#include "tst_databaseurl.moc"
