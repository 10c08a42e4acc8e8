#pragma once

#include "PluginManager.h"

#include <QMainWindow>

class QLabel;
class QMenu;

// The host's main window: the current project's name in the title, File >
// Open... (starting in the project's folder, usage files first; a project
// file opens the project) with the recently opened files, File > New
// Project... and Open Project... with the recent projects, Edit > Preferences..., Help with the
// loaded plug-ins' help pages and About (the versions, the plug-ins), and
// the status bar where the host's status line (Port::StatusLine) appears.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static const int MaxRecentFiles = 8;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The files opened last, newest first (settings group "MainWindow").
    static QStringList recentFiles();
    // The projects opened last from this window, newest first.
    static QStringList recentProjects();

    // The loaded plug-ins, for the Help menu and About.
    void setPlugins(const QList<PluginManager::Info> &plugins);

public Q_SLOTS:
    void openFile();
    // Hands `fileName` to the editors and remembers it; warns when none
    // claims it.
    void open(const QString &fileName);
    void openProject();
    // File > New Project...: the new project becomes the current one.
    void newProject();
    // Makes `orbFile` the current project and remembers it; warns when it
    // cannot be opened.
    bool openProjectFile(const QString &orbFile);
    void showPreferences();
    // Asks vancurl for libcurl's version, then shows the versions.
    void showAbout();

private:
    void fillRecentMenu();
    void fillRecentProjectsMenu();
    void showProject();
    // The current project's folder, else the working directory.
    static QString projectFolder();

    QMenu *m_recent = nullptr;
    QMenu *m_recentProjects = nullptr;
    QMenu *m_help = nullptr;
    QAction *m_about = nullptr;
    QLabel *m_description = nullptr;
    QList<PluginManager::Info> m_plugins;
};
