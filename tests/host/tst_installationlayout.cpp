#include "common/TestEnvironment.h"
#include "host/Env.h"
#include "host/VantorPath.h"

#include <QtTest>

// Where the host library finds its installation (here the staged build, laid
// out as an installed one) and how VANTOR's roots come first.
class TestInstallationLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<CorvidTest::Environment>();
        QVERIFY(m_env->writeDataFile(QStringLiteral("reports/corvid_help.html"), "<p>mine</p>"));
    }
    void folders_data();
    void folders();
    void dataFile_data();
    void dataFile();

private:
    std::unique_ptr<CorvidTest::Environment> m_env;
};

void TestInstallationLayout::folders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    const QString stage = CorvidTest::Environment::stageDir();
    QTest::newRow("root") << QString::fromStdString(Port::VantorPath::installationRoot()) << stage;
    QTest::newRow("plug-ins") << QString::fromStdString(Port::VantorPath::installationPluginDirectory())
                              << CorvidTest::Environment::pluginDir();
    QTest::newRow("data") << QString::fromStdString(Port::VantorPath::installationDataDirectory())
                          << stage + QLatin1String("/share/orb");
}

void TestInstallationLayout::folders()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(folder, QDir::cleanPath(expected));
}

void TestInstallationLayout::dataFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    const QString installed = CorvidTest::Environment::stageDir() + QLatin1String("/share/orb/");
    QTest::newRow("a VANTOR root first")
        << "reports/corvid_help.html"
        << m_env->installRoot() + QLatin1String("/data/reports/corvid_help.html");
    QTest::newRow("then the installation") << "orb_version" << installed + QLatin1String("orb_version");
}

void TestInstallationLayout::dataFile()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(Port_Env::GetDataFileName(file.toUtf8().constData()).str()), expected);
}

QTEST_GUILESS_MAIN(TestInstallationLayout)
#include "tst_installationlayout.moc"
