// Database URLs: what is connected to, and that no message shows a password,
// however the URL is written.

#include "backend/DatabaseUrl.h"

#include <QtTest>

// Data-driven test of CrvB_DatabaseUrl. Each row gives a URL, either its parsed fields or part of
// the expected error, and the form in which messages show it.
class TestDatabaseUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAndRedact_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parsed");   // "user|password|host|port|database", or part of the error
        QTest::addColumn<QString>("redacted"); // as messages show the URL
        // The "@" in the password is percent-encoded, so the parse decodes it into the password.
        // Redaction hides user and password together behind ***.
        QTest::newRow("user and password, encoded @") << "postgres://corvid:s3%40cret@/db?host=/tmp"
                                                      << "corvid|s3@cret|/tmp|-1|db"
                                                      << "postgres://***@/db?host=/tmp";
        QTest::newRow("password parameter") << "postgresql:///db?host=/tmp&password=s3cret&user=u"
                                            << "u|s3cret|/tmp|-1|db"
                                            << "postgresql:///db?host=/tmp&password=***&user=u";
        // The parameter name is written percent-encoded and still counts as the password, both
        // when parsing and when redacting. A port of -1 means none was given.
        QTest::newRow("password parameter, name encoded") << "postgresql:///db?pass%77ord=s3cret"
                                                          << "|s3cret||-1|db"
                                                          << "postgresql:///db?pass%77ord=***";
        // Raw "@", "/" or "?" in the password: refused before any host is looked up.
        const QString stray = "holds a raw \"@\", \"/\" or \"?\"";
        QTest::newRow("raw @ in the password")
            << "postgresql://u:p@s3cret@h/db" << stray << "postgresql://***";
        QTest::newRow("raw / in the password")
            << "postgresql://u:12/s3cret@h/db" << stray << "postgresql://***";
        QTest::newRow("raw ? in the password")
            << "postgresql://u:p?s3cret@h/db" << stray << "postgresql://***";
        // With "?" and "=" after the colon, the refusal comes from the port check, not from the
        // raw-character check. The redacted form is the same as in the rows above.
        QTest::newRow("raw ? and = in the password") << "postgresql://u:p?a=s3cret@h/db"
                                                     << "the port is not a number"
                                                     << "postgresql://***";
    }

    void parseAndRedact()
    {
        QFETCH(QString, url);
        QFETCH(QString, parsed);
        QFETCH(QString, redacted);
        CrvB_DatabaseUrl u;
        QString error;
        // On failure the error must contain the expected text and no host may have been set.
        if (u.parse(url, &error))
            QCOMPARE(QStringList({u.user, u.password, u.host, QString::number(u.port), u.database}).join('|'),
                     parsed);
        else
            QVERIFY2(error.contains(parsed) && u.host.isEmpty(), qPrintable(error));
        // Redaction works on the raw URL whether or not the parse succeeded.
        QCOMPARE(CrvB_DatabaseUrl::redacted(url), redacted);
        // Every row's password contains the text checked here, so no error message may quote any
        // part of it.
        QVERIFY(!error.contains("s3"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseUrl)
#include "tst_databaseurl.moc"
