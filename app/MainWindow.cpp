/*
 * Builds the host's main window: menus for opening files and projects, the preferences sheet,
 * plug-in help and About, a central label with the current project's description, and a status bar
 * fed by the host's status line. Files and projects reach the host through open and
 * openProjectFile, which on success put the absolute path at the front of a recent list kept in
 * settings. The recent submenus are rebuilt from those lists every time they are about to show.
 * setPlugins, called after construction, adds the help entries and gives showAbout its plug-in
 * list.
 */
#include "MainWindow.h"
#include "NewProjectDialog.h"
#include "Orb.h"

#include "host/Env.h"
#include "host/Settings.h"
#include "host/StatusLine.h"
#include "host/VantorPath.h"
#include "host/Version.h"
#include "host/gui/ApplicationBase.h"
#include "host/gui/DataCollector.h"
#include "host/gui/PropSheet.h"
#include "host/gui/VantorUpdatePage.h"
#include "host/project/OrbProject.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QUrl>

namespace {

const char *const RecentGroup = "MainWindow";
const char *const RecentKey = "RecentFiles";
const char *const RecentProjectsKey = "RecentProjects";

// Each call reads through a fresh Settings object for the "MainWindow" group; a key never written
// yields an empty list.
QStringList recentList(const char *key)
{
    return Gui::Clip::Settings(RecentGroup, true, true, true).getValue(key).toStringList();
}

// Puts `path` first in the list under `key`, at most MaxRecentFiles long.
void remember(const char *key, const QString &path)
{
    // Removing before prepending keeps each path once, so reopening a known path moves it to the
    // front: [a, b, c] with b becomes [b, a, c].
    QStringList recent = recentList(key);
    recent.removeAll(path);
    recent.prepend(path);
    // mid keeps the MaxRecentFiles newest entries; with 8 kept, a ninth distinct path pushes the
    // oldest out.
    Gui::Clip::Settings(RecentGroup, true, true, true)
        .setValue(key, recent.mid(0, MainWindow::MaxRecentFiles));
}

// `menu` lists `paths`, each opened by `open`.
template<typename Open>
void fillPaths(QMenu *menu, const QStringList &paths, Open open)
{
    // The menu is refilled on every aboutToShow, so without clearing, the entries would pile up.
    menu->clear();
    for (const QString &path : paths)
        menu->addAction(QDir::toNativeSeparators(path), menu, [open, path] { open(path); });
    // An empty list still shows a disabled "(none)" entry instead of an empty submenu.
    if (menu->isEmpty())
        menu->addAction(QCoreApplication::translate("MainWindow", "(none)"))->setEnabled(false);
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &MainWindow::openFile);
    m_recent = file->addMenu(tr("Recent &Files"));
    // Filling on aboutToShow means the submenu always reflects the settings as they are when it
    // opens, with no refresh after each open.
    connect(m_recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    file->addAction(tr("&New Project..."), this, &MainWindow::newProject);
    file->addAction(tr("Open &Project..."), this, &MainWindow::openProject);
    m_recentProjects = file->addMenu(tr("Recent P&rojects"));
    connect(m_recentProjects, &QMenu::aboutToShow, this, &MainWindow::fillRecentProjectsMenu);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(tr("&Preferences..."), this, &MainWindow::showPreferences);
    m_help = menuBar()->addMenu(tr("&Help"));
    // m_about is kept so that setPlugins can insert the help actions above it.
    m_about = m_help->addAction(tr("&About Orb..."), this, &MainWindow::showAbout);

    m_description = new QLabel(this);
    m_description->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_description);
    showProject();
    statusBar()->showMessage(tr("Ready"));
    // The callback captures this, which is why the destructor resets the display to nullptr before
    // the window goes away.
    Port::StatusLine::setDisplay([this](const QString &text) { statusBar()->showMessage(text); });
    resize(640, 400);
}

MainWindow::~MainWindow()
{
    Port::StatusLine::setDisplay(nullptr);
}

QStringList MainWindow::recentFiles()
{
    return recentList(RecentKey);
}

QStringList MainWindow::recentProjects()
{
    return recentList(RecentProjectsKey);
}

void MainWindow::fillRecentMenu()
{
    fillPaths(m_recent, recentFiles(), [this](const QString &path) { open(path); });
}

void MainWindow::fillRecentProjectsMenu()
{
    fillPaths(m_recentProjects, recentProjects(), [this](const QString &path) { openProjectFile(path); });
}

void MainWindow::showProject()
{
    const QString project = Orb::currentProjectName();
    // Without a current project the title is the plain application title.
    setWindowTitle(project.isEmpty() ? tr("Orb Design Environment")
                                     : tr("%1 - Orb Design Environment").arg(project));
    m_description->setText(Orb::currentProjectDescription());
}

QString MainWindow::projectFolder()
{
    const QString projectFile = OrbProject::currentProjectFile();
    // With no current project, dialogs start in the process's working directory.
    return projectFile.isEmpty() ? QDir::currentPath() : QFileInfo(projectFile).absolutePath();
}

void MainWindow::newProject()
{
    NewProjectDialog dialog(projectFolder(), this);
    // The dialog has already created the file; openProjectFile then makes it current and adds it
    // to the recent projects.
    if (dialog.exec() == QDialog::Accepted)
        openProjectFile(dialog.projectFile());
}

void MainWindow::openProject()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open Project"), projectFolder(),
                                                          tr("Projects (*.orb);;All files (*)"));
    if (!fileName.isEmpty())
        openProjectFile(fileName);
}

bool MainWindow::openProjectFile(const QString &orbFile)
{
    // Storing the absolute path keeps one recent entry for a project reached through different
    // relative paths.
    const QString path = QFileInfo(orbFile).absoluteFilePath();
    QString error;
    // On failure the recent list and the title stay as they were.
    if (!OrbProject::openCurrentProject(path, &error)) {
        QMessageBox::warning(this, tr("Open Project"), error);
        return false;
    }
    remember(RecentProjectsKey, path);
    showProject();
    return true;
}

void MainWindow::setPlugins(const QList<PluginManager::Info> &plugins)
{
    m_plugins = plugins;
    for (const PluginManager::Info &plugin : plugins) {
        if (plugin.helpPage.isEmpty())
            continue;
        auto *action = new QAction(tr("%1 Help").arg(plugin.name), m_help);
        // The help page's location is resolved once, here; whether it exists is checked only when
        // the entry is chosen.
        const QString page =
            QString::fromStdString(Port_Env::GetDataFileName(plugin.helpPage.toUtf8()).str());
        connect(action, &QAction::triggered, this, [this, page] {
            if (!QFileInfo::exists(page) || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
                QMessageBox::warning(this, tr("Help"), tr("The help page %1 could not be opened.").arg(page));
        });
        // Inserting before m_about keeps the help entries above About, in plug-in order.
        m_help->insertAction(m_about, action);
    }
}

void MainWindow::openFile()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open File"), projectFolder(),
                                                          tr("Usage files (*_usage.xml);;All files (*)"));
    if (!fileName.isEmpty())
        open(fileName);
}

void MainWindow::open(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // A name ending in ".orb" is treated as a project, not handed to the editors; the comparison
    // is case-sensitive.
    if (path.endsWith(QLatin1String(".orb"))) {
        openProjectFile(path);
        return;
    }
    // No open context is passed; only files that an editor accepted are remembered.
    if (!Orb::openFile(path, nullptr)) {
        QMessageBox::warning(this, tr("Open File"), tr("No editor can open %1.").arg(path));
        return;
    }
    remember(RecentKey, path);
}

void MainWindow::showPreferences()
{
    Gui::Clip::PropSheet sheet(this);
    Gui::Clip::VantorUpdatePage::addTo(&sheet);
    Gui::Clip::DataCollector collector(Gui::Clip::DataCollector::PreferenceSheet, &sheet);
    // The application receives a collector bound to the sheet through requestData, after the
    // update page has been added.
    static_cast<Gui::Clip::ApplicationBase *>(QCoreApplication::instance())->requestData(collector);
    // showItem(0) is only called when the sheet has at least one item.
    if (sheet.itemCount() > 0)
        sheet.showItem(0);
    sheet.exec();
}

void MainWindow::showAbout()
{
    // The host links no network library: libcurl's version is vancurl's to
    // tell, the installation's own first.
    const QString installed =
        QString::fromStdString(Port::VantorPath::installationRoot()) + QLatin1String("/bin/vancurl");
    // The process runs asynchronously; the About box appears only once it finishes or fails to
    // start.
    auto *tool = new QProcess(this);
    auto show = [this, tool] {
        // For output such as "libcurl/8.5.0 OpenSSL/3.0" the capture is "8.5.0"; the version has
        // to start with a digit.
        static const QRegularExpression libcurl(QStringLiteral("libcurl[ /]([0-9][0-9A-Za-z.+-]*)"));
        const QRegularExpressionMatch match = libcurl.match(QString::fromUtf8(tool->readAllStandardOutput()));
        // deleteLater, because show runs inside a signal sent by tool itself.
        tool->deleteLater();
        const QString product = QString::fromStdString(Port::Version::getValue("product").str());
        const QString version = QString::fromStdString(Port::Version::getValue("version").str());
        QStringList plugins;
        for (const PluginManager::Info &plugin : std::as_const(m_plugins))
            plugins << QString(plugin.name + QLatin1Char(' ') + plugin.version).trimmed().toHtmlEscaped();
        QMessageBox::about(this, tr("About Orb"),
                           tr("<h3>%1 %2</h3><p>The Orb design environment, orb %5.</p>"
                              "<p>Plug-ins: %6</p>"
                              "<p>Qt %3<br>libcurl %4 (through vancurl)</p>")
                               .arg(product.isEmpty() ? tr("Orb") : product.toHtmlEscaped(),
                                    version.toHtmlEscaped(), QLatin1String(qVersion()),
                                    match.hasMatch() ? match.captured(1) : tr("unknown"),
                                    QLatin1String(CORVID_VERSION),
                                    plugins.isEmpty() ? tr("none") : plugins.join(QLatin1String(", "))));
    };
    connect(tool, &QProcess::finished, this, show);
    connect(tool, &QProcess::errorOccurred, this, [show](QProcess::ProcessError error) {
        // Qt sends no finished signal after FailedToStart, so that error alone has to show the box
        // here.
        if (error == QProcess::FailedToStart)
            show();
    });
    // The installation's own copy is used when it is executable; otherwise QProcess looks the bare
    // name up on the PATH.
    tool->start(QFileInfo(installed).isExecutable() ? installed : QStringLiteral("vancurl"),
                {QStringLiteral("--version")});
}
