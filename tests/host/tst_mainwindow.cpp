#include "app/MainWindow.h"
#include "app/NewProjectDialog.h"

#include "common/TestEnvironment.h"
#include "host/project/OrbProject.h"

#include <QLabel>
#include <QLineEdit>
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
    void newProject_data();
    void newProject();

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
    const QString file = m_env->path(name + QLatin1String(".orb"));
    QVERIFY(OrbProject::createProject(file, {}));
    MainWindow window;
    if (throughOpen)
        window.open(file);
    else
        QVERIFY(window.openProjectFile(file));
    QCOMPARE(OrbProject::currentProjectFile(), file);
    QCOMPARE(window.windowTitle(), name + QLatin1String(" - Orb Design Environment"));
    QCOMPARE(MainWindow::recentProjects().value(0), file);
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

void TestMainWindow::newProject_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("created"); // relative to the folder; empty: the dialog stays open
    QTest::addColumn<QString>("error");
    QTest::newRow("with its target") << "gamma.orb"
                                     << "gamma.orb" << QString();
    QTest::newRow(".orb added") << "delta"
                                << "delta.orb" << QString();
    QTest::newRow("an existing project is kept") << "gamma.orb" << QString() << "exists already";
    QTest::newRow("no name") << "  " << QString() << "Name the project file.";
}

void TestMainWindow::newProject()
{
    QFETCH(QString, file);
    QFETCH(QString, created);
    QFETCH(QString, error);
    const QString folder = m_env->path(QStringLiteral("new"));
    QDir().mkpath(folder);
    NewProjectDialog dialog(folder);
    const std::pair<const char *, QString> fields[] = {
        {"file", file}, {"family", "Xc6"}, {"device", "xc6a10"}, {"package", "tq144"}, {"speed", "-2"}};
    for (const auto &[name, text] : fields)
        dialog.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, !created.isEmpty());
    QCOMPARE(dialog.projectFile(), created.isEmpty() ? QString() : folder + QLatin1Char('/') + created);
    if (created.isEmpty()) {
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("error"))->text().contains(error));
        return;
    }
    QVERIFY(CorvidTest::readFile(dialog.projectFile()).contains("xc6a10"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
