// The whole page for the sample project, byte for byte. The clock and the
// new identifiers come through the builder's seams; the random identifier,
// the creation date and the build values are fixed in the test's private
// settings, repository and installation. Then corvid-report, the same page
// made from the command line.

#include "common/TestEnvironment.h"

#include "host/project/OrbProject.h"
#include "host/project/RepositoryAccess.h"
#include "plugin/CollectionCycle.h"
#include "project/CorvidSettings.h"
#include "project/ProjectRepositoryValues.h"
#include "report/HelpViewerData.h"
#include "report/ReportBuilder.h"

#include <QDirIterator>
#include <QtTest>

namespace {

// Golden page inside the source tree; CORVID_SOURCE_DIR is joined to the path at compile time.
const char goldenPage[] = CORVID_SOURCE_DIR "/tests/samplereport/ledctrl_page.html";

bool copyTree(const QString &from, const QString &to)
{
    // Visits files at any depth. Each target path is the source path with the from prefix replaced
    // by to, so from must be written exactly as the iterator reports it.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Stops at the first copy that fails; QFile::copy also fails when the target already
        // exists.
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// Every file below `dir`, hidden ones too, with its contents.
QMap<QString, QByteArray> contents(const QString &dir)
{
    // Keyed by path, so two snapshots compare as sorted key lists and then byte for byte.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, CorvidTest::readFile(path));
    }
    return files;
}

} // namespace

class TestSampleReport : public QObject
{
    Q_OBJECT
    std::unique_ptr<CorvidTest::Environment> m_env;
    QString m_projectFile;
    QString m_work; // corvid-report's working directory

    // Fixes only the clock and the new identifier; every other Environment field keeps its
    // default.
    CrvC_ReportBuilder::Environment seams() const
    {
        CrvC_ReportBuilder::Environment env;
        env.now = [] { return QDateTime(QDate(2026, 3, 17), QTime(14, 5, 9)); };
        env.newIdentifier = [] { return QStringLiteral("9a0be000000000000000000000000002"); };
        return env;
    }

    // Takes the project file and family from the current project, so initTestCase must already
    // have opened it.
    QString build(CrvC_ReportBuilder &builder) const
    {
        QString projectFile, family;
        // Project file and family are filled in here and passed to build() below.
        CrvC_CollectionCycle::currentProject(projectFile, family);
        builder.build(projectFile, QStringLiteral("ledctrl"), family);
        return builder.pageText();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.reset(new CorvidTest::Environment);
        // Writes the installation's version data into the test environment; the fixed build values
        // on the page come from it.
        QVERIFY(m_env->writeDataFile(QStringLiteral("orb_version"),
                                     "product=Orb Design Suite\nversion=14.7\n"
                                     "Registration_ID=ORB-EVAL-0000\nconfiguration.xc6=Professional\n"));
        CrvC_Settings::setValue(CrvC_Settings::RandomID, QStringLiteral("5eed0000000000000000000000000001"));

        const QString project = m_env->home() + QLatin1String("/ledctrl");
        // Copies the sample project into the private home, so the report and the repository writes
        // never touch the source tree.
        QVERIFY(copyTree(CorvidTest::Environment::sourceDir() + QLatin1String("/examples/ledctrl"), project));
        const QString helpFile = CrvC_HelpViewerData::helpFilePath();
        QDir().mkpath(QFileInfo(helpFile).absolutePath());
        QVERIFY(QFile::copy(CorvidTest::Environment::sourceDir()
                                + QLatin1String("/examples/helpviewer/orbhelpviewerdata.xml"),
                            helpFile));

        m_work = m_env->home() + QLatin1String("/work");
        QVERIFY(CorvidTest::writeFile(m_work + QLatin1String("/top_usage.xml"), "<usage/>"));
        // The fresh copy is taken before the repository write below, for the command-line row
        // about a project without identifiers.
        QVERIFY(QDir().mkpath(m_work + QLatin1String("/fresh"))
                && QFile::copy(project + QLatin1String("/ledctrl.orb"),
                               m_work + QLatin1String("/fresh/fresh.orb")));

        m_projectFile = project + QLatin1String("/ledctrl.orb");
        QString error;
        QVERIFY2(RepositoryAccess::write(m_projectFile, QLatin1String(RepositoryAccess::CreationSection),
                                         QLatin1String(RepositoryAccess::CreationSubSection),
                                         QLatin1String(RepositoryAccess::CreationKey),
                                         QStringLiteral("2026-03-01T09:30:00"), &error),
                 qPrintable(error));
        // Opening the project makes it current, which build() then reads.
        QVERIFY2(OrbProject::openCurrentProject(m_projectFile, &error), qPrintable(error));
    }

    void samplePage()
    {
        CrvC_ReportBuilder builder(seams());
        const QByteArray page = build(builder).toUtf8();
        // The builder writes the page beside the project file; it must match pageText() byte for
        // byte.
        QCOMPARE(CorvidTest::readFile(QFileInfo(m_projectFile).absolutePath()
                                      + QLatin1String("/device_usage_statistics.html")),
                 page);

        // Setting CORVID_UPDATE_GOLDEN rewrites the golden page from this run, so the comparison
        // that follows passes by construction.
        if (qEnvironmentVariableIsSet("CORVID_UPDATE_GOLDEN"))
            QVERIFY(CorvidTest::writeFile(QString::fromUtf8(goldenPage), page));
        const QByteArray golden = CorvidTest::readFile(QString::fromUtf8(goldenPage));
        QVERIFY2(!golden.isEmpty(), goldenPage);
        if (page != golden) {
            // Name the first differing line rather than dumping two whole pages.
            const QList<QByteArray> got = page.split('\n');
            const QList<QByteArray> want = golden.split('\n');
            // Compares line by line up to the shorter length and only then compares the line
            // counts, so a page that is only longer or shorter reports its count.
            for (int i = 0; i < qMin(got.size(), want.size()); ++i)
                QCOMPARE(QString::fromUtf8(got.at(i)), QString::fromUtf8(want.at(i)));
            QCOMPARE(got.size(), want.size());
        }
    }

    // A second report keeps the project's identifier and shows the send counted
    // after the first.
    void secondReportKeepsIdentifiersAndCountsSends()
    {
        CrvC_ReportBuilder first(seams());
        build(first);
        QCOMPARE(first.projectIteration(), QStringLiteral("1"));
        // Records one send for the first report's iteration, which the second build must count.
        ProjectRepositoryValues::instance().countSend(m_projectFile, first.projectIteration());

        CrvC_ReportBuilder::Environment other = seams();
        // A different new identifier: if the second page still shows the first one, the project's
        // identifier was reused, not made again.
        other.newIdentifier = [] { return QStringLiteral("ffffffffffffffffffffffffffffffff"); };
        CrvC_ReportBuilder second(other);
        const QString page = build(second);
        QVERIFY(page.contains(
            QLatin1String("<dtag-property name=\"ProjectID\">9a0be000000000000000000000000002")));
        QVERIFY(page.contains(QLatin1String("<dtag-property name=\"ProjectIteration\">2</dtag-property>")));
    }

    // corvid-report as administrators run it.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expectedOutput");
        QTest::addColumn<QString>("expectedPage"); // a page that must exist afterwards

        const QString page = m_work + QLatin1String("/device_usage_statistics.html");
        // Each row lists the arguments, the exit code, text the output must contain, and a page
        // that must exist afterwards, or an empty string when there is none.
        QTest::newRow("page beside the usage file") << QStringList{"top_usage.xml"} << 0 << page << page;
        QTest::newRow("--out into a missing folder")
            << QStringList{"--out", "out/page.html", "top_usage.xml"} << 1 << "cannot write" << QString();
        QTest::newRow("page to --out")
            << QStringList{"--out", "elsewhere.html", "--design", "x", "top_usage.xml"} << 0
            << m_work + "/elsewhere.html" << m_work + "/elsewhere.html";
        QTest::newRow("missing project")
            << QStringList{"--project", "nothere.orb", "top_usage.xml"} << 1 << "nothere.orb" << QString();
        QTest::newRow("project without identifiers, page to --out")
            << QStringList{"--project", "fresh/fresh.orb", "--out", "fresh.html", "top_usage.xml"} << 0
            << m_work + "/fresh.html" << m_work + "/fresh.html";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expectedOutput);
        QFETCH(QString, expectedPage);
        // A preview changes nothing but its page, not even a user who has no
        // random identifier yet.
        CrvC_Settings::setValue(CrvC_Settings::RandomID, QString());
        // Snapshot of every file under home; the expected page is the only difference allowed.
        QMap<QString, QByteArray> before = contents(m_env->home());
        const CorvidTest::ToolRun tool =
            CorvidTest::runStaged(QStringLiteral("corvid-report"), arguments, m_work);
        QVERIFY2(tool.output.contains(expectedOutput), qPrintable(tool.output));
        QCOMPARE(tool.exitCode, exitCode);
        if (!expectedPage.isEmpty())
            QVERIFY(CorvidTest::readFile(expectedPage).startsWith("<HTML><HEAD>"));
        QMap<QString, QByteArray> after = contents(m_env->home());
        // Removes the expected page from both snapshots, so only its appearance or change is
        // allowed.
        before.remove(expectedPage);
        after.remove(expectedPage);
        // Comparing the keys first names any added or removed file before the full content
        // comparison.
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(after == before);
    }
};

QTEST_GUILESS_MAIN(TestSampleReport)
#include "tst_samplereport.moc"
