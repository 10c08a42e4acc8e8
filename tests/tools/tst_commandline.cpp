// The programs' one command-line convention: --help and --version exit 0 on
// standard output, a usage error exits 2 with one line naming --help on
// standard error, a failure exits 1.

#include "common/TestEnvironment.h"

#include <QtTest>

using CorvidTest::Environment;

// Starts each program as a staged build and checks its exit code, its standard output and its
// lines on standard error against the convention.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One environment serves every row, so all programs run in the same private home.
    void initTestCase() { m_env = std::make_unique<Environment>(); }
    void convention_data();
    void convention();

private:
    std::unique_ptr<Environment> m_env;
};

void TestCommandLine::convention_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // how standard output starts
    QTest::addColumn<QString>("error");  // in the one line on standard error

    // Every listed program gets three rows: --help, --version and an unknown option.
    QStringList programs{"orb",           "vancurl",      "corvid-pac",     "corvid-report", "corvid-history",
                         "corvid-ingest", "corvid-stats", "corvid-receiver"};
    // The developer tools join only in builds where CORVID_DEVTOOLS is true.
    if (CORVID_DEVTOOLS)
        programs << "corvid-bench"
                 << "corvid-screenshots"
                 << "corvid-ingest-bench";
    const QString version = QStringLiteral(CORVID_VERSION);
    for (const QString &program : programs) {
        const QByteArray name = program.toUtf8();
        // Row names come from the program name, so a failing row names its program.
        QTest::addRow("%s --help", name.constData())
            << program << QStringList{"--help"} << 0 << "Usage: " + program << QString();
        QTest::addRow("%s --version", name.constData())
            << program << QStringList{"--version"} << 0 << program + ' ' + version << QString();
        QTest::addRow("%s unknown option", name.constData())
            << program << QStringList{"--no-such-option"} << 2 << QString() << program + ": ";
    }
    // Missing and surplus arguments, bad values.
    QTest::newRow("corvid-pac one argument")
        << "corvid-pac" << QStringList{"x"} << 2 << QString() << "needed";
    // corvid-report takes a single usage file, so a second file is a usage error that names it.
    QTest::newRow("corvid-report two files") << "corvid-report" << QStringList{"a_usage.xml", "b_usage.xml"}
                                             << 2 << QString() << "unexpected argument b_usage.xml";
    QTest::newRow("corvid-history without command")
        << "corvid-history" << QStringList{} << 2 << QString() << "no command";
    QTest::newRow("corvid-ingest --shard 2/2")
        << "corvid-ingest" << QStringList{"--shard", "2/2", "x"} << 2 << QString() << "--shard";
    QTest::newRow("corvid-stats unknown question")
        << "corvid-stats" << QStringList{"weather"} << 2 << QString() << "unknown question";
    QTest::newRow("corvid-receiver --port 70000")
        << "corvid-receiver" << QStringList{"--port", "70000"} << 2 << QString() << "--port";
    // A password holding a raw slash must be refused at parse time as a usage error, before any
    // connection is tried.
    QTest::newRow("corvid-receiver --ingest with a raw / in the password")
        << "corvid-receiver"
        << QStringList{"--listen", "127.0.0.1", "--port", "0", "--data",   "d",
                       "--cert",   "c",         "--key",  "k", "--ingest", "postgresql://u:12/s3cret@h/db"}
        << 2 << QString() << "holds a raw";
    // Failures of the work itself.
    QTest::newRow("orb with a missing project")
        << "orb" << QStringList{"--project", "gone.orb", "open", "x"} << 1 << QString() << "gone.orb";
    // An empty expected message only requires that one line starting with "corvid-pac:" exists.
    QTest::newRow("corvid-pac with a missing script")
        << "corvid-pac" << QStringList{"gone.pac", "http://a/", "a"} << 1 << QString() << QString();
    QTest::newRow("corvid-report in a missing folder")
        << "corvid-report" << QStringList{"gone/top_usage.xml"} << 1 << QString() << "cannot enter";
    QTest::newRow("corvid-stats on a database that cannot be made")
        << "corvid-stats" << QStringList{"--db", "sqlite:gone/x.sqlite", "families"} << 1 << QString()
        << QString();
}

void TestCommandLine::convention()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // Runs in the shared home with the environment's locations; output holds the text checked for
    // the error line.
    const CorvidTest::ToolRun run =
        CorvidTest::runStaged(program, arguments, m_env->home(), Environment::locations());
    QCOMPARE(run.exitCode, exitCode);
    const QString standardOutput = QString::fromUtf8(run.standardOutput);
    if (exitCode != 0) {
        // Nothing on standard output, the usage text least of all.
        QCOMPARE(standardOutput, QString());
        // Keeps only lines that start with the program's name and a colon, and exactly one must
        // exist; other diagnostics are ignored.
        const QStringList lines =
            run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .filter(QRegularExpression(QLatin1Char('^') + program + QLatin1Char(':')));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(error), qPrintable(lines.first()));
        // Usage errors, exit 2, must point the user to --help.
        if (exitCode == 2)
            QVERIFY2(lines.first().contains(QLatin1String("--help")), qPrintable(lines.first()));
    } else {
        // On failure, the message shows the first 200 characters of standard output.
        QVERIFY2(standardOutput.startsWith(output), qPrintable(standardOutput.left(200)));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
