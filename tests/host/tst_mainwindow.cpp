#include "app/MainWindow.h"

#include "common/TestEnvironment.h"
#include "host/project/OrbProject.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

// orb's main window opening projects and offering the plug-ins' help.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<CorvidTest::Environment>(); }
    void openProject_data();
    void openProject();
    void helpMenu();

private:
    std::unique_ptr<CorvidTest::Environment> m_env;
};

void TestMainWindow::openProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("throughOpen"); // File > Open... rather than Open Project...
    QTest::newRow("Open Project") << "alpha" << false;
    QTest::newRow("a project file through File > Open") << "beta" << true;
}

void TestMainWindow::openProject()
{
    QFETCH(QString, name);
    QFETCH(bool, throughOpen);
    const QString file = m_env->path(name + QLatin1Char('/') + name + QLatin1String(".orb"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QVERIFY(OrbProject::createProject(file, {}));
    MainWindow window;
    if (throughOpen)
        window.open(file);
    else
        QVERIFY(window.openProjectFile(file));
    QCOMPARE(OrbProject::currentProjectFile(), file);
    QCOMPARE(window.windowTitle(), name + QLatin1String(" - Orb Design Environment"));
    QCOMPARE(MainWindow::recentProjects().value(0), file);
    QVERIFY(!MainWindow::recentFiles().contains(file));
}

void TestMainWindow::helpMenu()
{
    MainWindow window;
    window.setPlugins({{QStringLiteral("Corvid"), QStringLiteral("1.0"),
                        QStringLiteral("reports/corvid_help.html"), QString()},
                       {QStringLiteral("Quiet"), QString(), QString(), QString()}});
    QStringList texts;
    for (const QAction *action : window.menuBar()->actions().last()->menu()->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Corvid Help"), QStringLiteral("&About Orb...")}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
