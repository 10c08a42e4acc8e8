// The collection cycle's gating: which open requests start a report (sent at
// once or after the countdown) and which end with nothing built, shown or
// sent. The windows are replaced by recording hooks.

#include "common/TestEnvironment.h"

#include "host/project/OrbProject.h"
#include "plugin/CollectionCycle.h"
#include "project/CorvidSettings.h"

#include <QDateTime>
#include <QDir>
#include <QtTest>

// Each test drives the one CrvC_CollectionCycle built in initTestCase. Its window hooks only
// append a Start to m_starts, so a test checks how many reports began and with which arguments.
// init runs before every test function and every data row.
class TestCollectionCycle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void gating_data();
    void gating();
    void designName_data();
    void designName();
    void unreachableFolderEndsTheCycle();

private:
    // One recorded start: the hook's label plus the four strings the cycle passed, compared field
    // by field in gating.
    struct Start
    {
        QString how; // "at once" or "countdown"
        QString projectFile, design, family, folder;
    };
    std::unique_ptr<CorvidTest::Environment> m_env;
    QString m_projectFile;
    QList<Start> m_starts;
    // Kept for the whole run, so the hooks, which capture this, always write into the same
    // m_starts.
    std::unique_ptr<CrvC_CollectionCycle> m_cycle;
};

void TestCollectionCycle::initTestCase()
{
    m_env.reset(new CorvidTest::Environment);
    // The project sits in its own proj folder under home, apart from the designs folder that
    // gating opens usage files in.
    m_projectFile = m_env->home() + QLatin1String("/proj/blinker.orb");
    QDir().mkpath(QFileInfo(m_projectFile).absolutePath());
    // Created with the Sparta3 family, which gating expects in the start only when this project is
    // open.
    OrbProject::ProjectDocument::Target target;
    target.family = QStringLiteral("Sparta3");
    target.device = QStringLiteral("xs3s200");
    QString error;
    QVERIFY2(OrbProject::createProject(m_projectFile, target, &error), qPrintable(error));

    // record turns a label into a hook with the cycle's four-string signature; the label is a
    // string literal, so capturing the pointer by value stays valid for as long as the cycle
    // exists.
    auto record = [this](const char *how) {
        return [this, how](const QString &projectFile, const QString &design, const QString &family,
                           const QString &folder) {
            m_starts << Start{QString::fromLatin1(how), projectFile, design, family, folder};
        };
    };
    // The first hook is the one the rows expect when the send progress dialog is turned off, and
    // the second is the countdown.
    m_cycle = std::make_unique<CrvC_CollectionCycle>(
        CrvC_CollectionCycle::Dialogs{record("at once"), record("countdown")});
}

void TestCollectionCycle::init()
{
    // Each row starts with no recorded starts, no user settings, no installation file and no open
    // project, so nothing from an earlier row carries over.
    m_starts.clear();
    m_env->clearSettings();
    QFile::remove(m_env->installRoot() + QLatin1String("/data/reports/corvidsettings"));
    OrbProject::closeCurrentProject();
}

void TestCollectionCycle::gating_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QString>("switchedOff"); // "", "by the user", "for the installation"
    QTest::addColumn<bool>("dontShowProgress");
    QTest::addColumn<QString>("expected"); // "", "at once", "countdown"

    const QString user = QStringLiteral("by the user");
    const QString install = QStringLiteral("for the installation");
    // With every switch on, the countdown is used whether or not a project is open; only
    // DontShowSendProgressDlg makes the send immediate.
    QTest::newRow("no project, collection on") << "top_usage.xml" << false << "" << false << "countdown";
    QTest::newRow("project, collection on") << "top_usage.xml" << true << "" << false << "countdown";
    QTest::newRow("countdown turned off: sent at once") << "top_usage.xml" << true << "" << true << "at once";
    QTest::newRow("project, user switched off") << "top_usage.xml" << true << user << false << "";
    // The no-project switched-off rows also turn the countdown off, showing that doing so does not
    // get past the collection switch.
    QTest::newRow("no project, user switched off") << "top_usage.xml" << false << user << true << "";
    QTest::newRow("project, installation off") << "top_usage.xml" << true << install << false << "";
    QTest::newRow("no project, installation off") << "top_usage.xml" << false << install << true << "";
    // Only a name ending in lower-case .xml starts a report: a trailing .bak or an upper-case
    // suffix ends the cycle with no start.
    QTest::newRow("not an xml file") << "top_usage.xml.bak" << true << "" << false << "";
    QTest::newRow("suffix case matters") << "top_usage.XML" << false << "" << true << "";
}

void TestCollectionCycle::gating()
{
    QFETCH(QString, fileName);
    QFETCH(bool, withProject);
    QFETCH(QString, switchedOff);
    QFETCH(QString, expected);

    if (withProject)
        QVERIFY(OrbProject::openCurrentProject(m_projectFile));
    // A user switch-off is stored with a current time stamp, because without a user stamp the
    // user's value is ignored.
    if (switchedOff == QLatin1String("by the user")) {
        CrvC_Settings::setValue(CrvC_Settings::CollectDeviceUsage, false);
        CrvC_Settings::setValue(CrvC_Settings::CorvidTimeStamp,
                                QDateTime::currentDateTime().toString(Qt::ISODate));
    } else if (!switchedOff.isEmpty()) {
        QVERIFY(
            m_env->writeDataFile(QStringLiteral("reports/corvidsettings"), "collectusagestatistics=false\n"));
    }
    QFETCH(bool, dontShowProgress);
    CrvC_Settings::setValue(CrvC_Settings::DontShowSendProgressDlg, dontShowProgress);

    const QString dir = m_env->home() + QLatin1String("/designs");
    QDir().mkpath(dir);
    // The usage file itself is never written here, so gating depends on its path and the settings
    // alone.
    m_cycle->openUsageFile(dir + QLatin1Char('/') + fileName, nullptr);

    // An empty expected value passes only if no hook fired at all.
    QCOMPARE(m_starts.size(), expected.isEmpty() ? 0 : 1);
    if (expected.isEmpty())
        return;
    const Start &start = m_starts.first();
    QCOMPARE(start.how, expected);
    // top_usage.xml gives the design top: the name is cut at its last underscore, as designName
    // checks.
    QCOMPARE(start.design, QStringLiteral("top"));
    // Without an open project the project file and family reach the hook as null strings.
    QCOMPARE(start.projectFile, withProject ? QFileInfo(m_projectFile).absoluteFilePath() : QString());
    QCOMPARE(start.family, withProject ? QStringLiteral("Sparta3") : QString());
    // Starting a report also makes the usage file's folder the process's current directory, and
    // that folder is what the hook receives.
    QCOMPARE(QDir::currentPath(), dir);
    QCOMPARE(start.folder, dir);
}

void TestCollectionCycle::designName_data()
{
    // Without an open context; the context's design text is read in orb's tests.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut at the last underscore") << "my_top_usage.xml"
                                                << "my_top";
    QTest::newRow("no underscore") << "usage.xml"
                                   << "usage";
}

void TestCollectionCycle::designName()
{
    QFETCH(QString, fileName);
    // Saved to prove that designName, unlike openUsageFile, leaves the current directory alone.
    const QString before = QDir::currentPath();
    // designName is static and gets no context here, so it works from the file name:
    // my_top_usage.xml gives my_top, and usage.xml, with no underscore, gives usage.
    QTEST(CrvC_CollectionCycle::designName(m_env->home() + QLatin1Char('/') + fileName, nullptr), "expected");
    QCOMPARE(QDir::currentPath(), before); // a name, no change of folder
}

void TestCollectionCycle::unreachableFolderEndsTheCycle()
{
    // A folder that is gone, and a folder that is a link loop: the current
    // directory stays, and its files must not be taken for the design's.
    const QString before = m_env->home();
    QVERIFY(CorvidTest::writeFile(before + QLatin1String("/top_usage.xml"), "<usage/>"));
    const QString loop = before + QLatin1String("/loop");
    // The link points at itself, so entering it fails just as entering the missing folder does.
    QVERIFY(QFile::link(loop, loop));
    for (const QString &folder : QStringList{before + QLatin1String("/gone"), loop}) {
        const QString usageFile = folder + QLatin1String("/top_usage.xml");
        // Reset on each pass so the check below compares against a known folder.
        QDir::setCurrent(before);
        m_cycle->openUsageFile(usageFile, nullptr);
        // The top_usage.xml written in home must not be taken in place of the unreachable one.
        QCOMPARE(m_starts.size(), 0);
        QCOMPARE(QDir::currentPath(), before);
        // The report tool run on its own refuses it the same way.
        const CorvidTest::ToolRun tool =
            CorvidTest::runStaged(QStringLiteral("corvid-report"), {usageFile}, before);
        // The tool's refusal is exit code 1 with that message and no report page written into
        // home.
        QCOMPARE(tool.exitCode, 1);
        QVERIFY2(tool.output.contains(QLatin1String("cannot enter the folder")), qPrintable(tool.output));
        QVERIFY(!QFile::exists(before + QLatin1String("/device_usage_statistics.html")));
    }
}

QTEST_GUILESS_MAIN(TestCollectionCycle)
#include "tst_collectioncycle.moc"
