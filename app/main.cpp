// orb: the design environment host. Loads the plug-ins, holds the current
// project and the settings, opens files through the plug-ins' file editors.

#include "MainWindow.h"
#include "OpenContext.h"
#include "Orb.h"
#include "PluginManager.h"

#include "host/StatusLine.h"
#include "host/gui/ApplicationBase.h"
#include "host/project/OrbProject.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

namespace {

// The help text that ToolCommandLine shows for -h and --help.
const char usage[] =
    "Usage: orb [options] [command]\n"
    "\n"
    "The Orb design environment. Without a command it opens the main window\n"
    "(File > Open..., New Project..., Open Project..., Edit > Preferences...,\n"
    "Help > the plug-ins' help, About) with the current project's name in its\n"
    "title and a status bar.\n"
    "\n"
    "Commands:\n"
    "  open FILE            Open FILE with the file editor that claims it best (the\n"
    "                       editors of the loaded plug-ins are asked for their\n"
    "                       suitability). orb then runs until the editor's work is\n"
    "                       over (its windows closed, its child processes done).\n"
    "                       What the status bar would show (such as how a usage\n"
    "                       report was sent) goes to standard output. Without a\n"
    "                       display (QT_QPA_PLATFORM=offscreen) nobody can answer a\n"
    "                       dialog: each one that waits for a person is answered\n"
    "                       with its cancel choice, and that is logged.\n"
    "                       Exit status: 0 when the editor's work was done (a usage\n"
    "                       report sent or handed to a mail program); 1 when no\n"
    "                       editor claims the file, or on an error before that; 3\n"
    "                       when the editor's work was not done (a usage report\n"
    "                       declined, cancelled, not sent because collection is\n"
    "                       switched off, or failed).\n"
    "  new-project FILE.orb [--family F] [--device D] [--package P] [--speed S]\n"
    "                       Create the project file FILE.orb for the given target\n"
    "                       and its project repository (FILE.orbrepo beside it),\n"
    "                       which records the project's creation time. When\n"
    "                       FILE.orb exists already it is kept as it is (it must be\n"
    "                       a well-formed project file, and the target options are\n"
    "                       refused); only a creation time that is missing is added.\n"
    "\n"
    "Options:\n"
    "  --project FILE.orb   Make FILE.orb the current project (for open and the main\n"
    "                       window). A missing or malformed project file: exit\n"
    "                       status 1.\n"
    "  --design NAME        With open: pass an open context naming the design,\n"
    "                       \"<project name>|NAME\" (the project name is the current\n"
    "                       project's, else the name of the file's directory).\n"
    "  -h, --help           Show this text.\n"
    "  --version            Show the version.\n"
    "\n"
    "Environment:\n"
    "  VANTOR               Installation roots searched before orb's own\n"
    "                       (colon-separated): data files, component libraries.\n"
    "  ORB_PLUGIN_PATH      Plug-in directories searched before the installation's\n"
    "                       (lib/<multiarch>/orb/plugins; colon-separated).\n"
    "  ORB_DEBUG            When set (not 0), host debug diagnostics go to\n"
    "                       standard error.\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/orb/orb.ini (~/.config/orb/orb.ini).\n"
    "The project file format is described in /usr/share/doc/orb/project-format.md\n"
    "(docs/ in the sources).\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure, 2 on a usage error; open: see\n"
    "above (3 when the editor's work was not done).\n";

// `orb open`: the editor's work was not done (see the usage text).
const int NotDoneStatus = 3;

// The message and the argument are printed back to back: fail("no editor can open ", "x.xml")
// prints "orb: no editor can open x.xml".
int fail(const char *message, const QString &argument = QString())
{
    std::fprintf(stderr, "orb: %s%s\n", message, qUtf8Printable(argument));
    return ToolCommandLine::Failure;
}

// `orb new-project FILE.orb [target options]`.
int newProject(int argc, char **argv, const QString &file, bool haveTarget,
               const OrbProject::ProjectDocument::Target &target)
{
    // The repository library needs Qt's plug-ins (its database driver).
    QCoreApplication app(argc, argv);
    QString error;
    // An existing project file is never rewritten: target options are refused, and only its
    // repository is initialized.
    if (QFileInfo::exists(file)) {
        if (haveTarget)
            return fail("", QStringLiteral("%1: exists already; --family, --device, --package and "
                                           "--speed only apply to a new project file")
                                .arg(file));
        if (!OrbProject::initializeRepository(file, &error))
            return fail("", error);
        std::printf("orb: %s: project kept; its repository holds its creation time\n", qUtf8Printable(file));
        return 0;
    }
    if (!OrbProject::createProject(file, target, &error))
        return fail("", error);
    std::printf("orb: %s: project created\n", qUtf8Printable(file));
    return 0;
}

// What the command line asks for.
struct Request
{
    QString command; // "open", "new-project" or empty (the main window)
    QString file;
    QString design;
    bool haveDesign = false;
    QString projectFile;
    OrbProject::ProjectDocument::Target target;
    bool haveTarget = false;
};

// Parses the command line into `request`; false when orb is to end at once
// with `status` (--help, --version, a usage error).
bool parse(int argc, char **argv, Request &request, int &status)
{
    ToolCommandLine line(QStringLiteral("orb"), usage);
    // One table serves both for declaring the target options and for copying their values into
    // request.target, so the two cannot drift apart.
    const std::pair<const char *, QString *> targetOptions[] = {
        {"family", &request.target.family},
        {"device", &request.target.device},
        {"package", &request.target.package},
        {"speed", &request.target.speed},
    };
    for (const auto &[name, value] : targetOptions)
        line.addValueOption(QLatin1String(name), QStringLiteral("VALUE"));
    line.addValueOption(QStringLiteral("design"), QStringLiteral("NAME"));
    line.addValueOption(QStringLiteral("project"), QStringLiteral("FILE.orb"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!line.parse(arguments, 0, 2)) {
        status = line.exitStatus();
        return false;
    }
    // refuse records the usage error's status and returns false, so a check can end parse in one
    // statement.
    const auto refuse = [&line, &status](const QString &message) {
        status = line.usageError(message);
        return false;
    };
    const QStringList positional = line.positional();
    // value gives an empty string for a missing position, so no command means the main window.
    request.command = positional.value(0);
    request.file = positional.value(1);
    if (!request.command.isEmpty() && request.command != QLatin1String("open")
        && request.command != QLatin1String("new-project"))
        return refuse(QStringLiteral("unknown command: ") + request.command);
    for (const auto &[name, value] : targetOptions) {
        if (line.isSet(QLatin1String(name))) {
            *value = line.value(QLatin1String(name));
            request.haveTarget = true;
        }
    }
    // haveDesign comes from isSet, so "--design" with an empty value still counts as given.
    request.haveDesign = line.isSet(QStringLiteral("design"));
    request.design = line.value(QStringLiteral("design"));
    request.projectFile = line.value(QStringLiteral("project"));
    if (request.command == QLatin1String("open") && request.file.isEmpty())
        return refuse(QStringLiteral("open needs a file name"));
    // Target options given without new-project are a usage error, not silently ignored.
    if (request.haveTarget && request.command != QLatin1String("new-project"))
        return refuse(QStringLiteral("--family, --device, --package and --speed only go with new-project"));
    if (request.command == QLatin1String("new-project")) {
        if (request.file.isEmpty())
            return refuse(QStringLiteral("new-project needs a project file name"));
        // new-project takes its file as a positional argument, so --project next to it is refused.
        if (!request.projectFile.isEmpty())
            return refuse(QStringLiteral("--project does not go with new-project"));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Request request;
    int status = 0;
    if (!parse(argc, argv, request, status))
        return status;
    // new-project runs before the GUI application exists and before any plug-in is loaded.
    if (request.command == QLatin1String("new-project"))
        return newProject(argc, argv, request.file, request.haveTarget, request.target);
    // The project is opened before the application is created, and a failure ends orb with the
    // failure status before any plug-in loads.
    if (!request.projectFile.isEmpty()) {
        QString error;
        if (!OrbProject::openCurrentProject(request.projectFile, &error))
            return fail("", error);
    }

    Gui::Clip::ApplicationBase app(argc, argv);
    app.setApplicationName(QStringLiteral("orb"));
    app.setOrganizationName(QStringLiteral("Vantor"));

    PluginManager plugins;
    plugins.loadAll();
    // Unloading on aboutToQuit happens while the application still exists; the later call from the
    // destructor finds the list empty.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&plugins] { plugins.unloadAll(); });

    if (request.command.isEmpty()) {
        MainWindow window;
        app.setMainWindow(&window);
        window.setPlugins(plugins.loaded());
        window.show();
        return app.exec();
    }
    // Without a display nobody can answer a dialog.
    const QString platform = QGuiApplication::platformName();
    // With these platforms no dialog can reach a person, so the application is told not to wait
    // for answers.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        app.setInteractive(false);

    // Without a window the status line goes to standard output.
    Port::StatusLine::setDisplay([](const QString &text) {
        std::printf("orb: %s\n", qUtf8Printable(text));
        std::fflush(stdout);
    });
    const QString absolute = QFileInfo(request.file).absoluteFilePath();
    QString projectName = Orb::currentProjectName();
    if (projectName.isEmpty())
        projectName = QFileInfo(absolute).absoluteDir().dirName();
    // The context exists only with --design; otherwise the editor receives nullptr.
    OpenContext *context = request.haveDesign ? new OpenContext(projectName, request.design) : nullptr;

    // The editor keeps the application alive with windows or QEventLoopLockers
    // for as long as its work goes on; ours only covers the open request.
    auto *locker = new QEventLoopLocker;
    const bool opened =
        Orb::openFile(absolute, context ? static_cast<GuiI::IOpenContext *>(context) : nullptr);
    if (context)
        context->Release();
    if (!opened) {
        // exec never runs on this path, so aboutToQuit never comes and the plug-ins have to be
        // unloaded here.
        delete locker;
        plugins.unloadAll();
        return fail("no editor can open ", request.file);
    }
    // The single-shot timer fires only inside exec, so the locker outlives the start of the loop.
    QTimer::singleShot(0, &app, [locker] { delete locker; });
    const int ended = app.exec();
    // A non-zero exit code from the loop wins over the outcome reported on the status line.
    if (ended != 0)
        return ended;
    return Port::StatusLine::lastOutcome() == Port::StatusLine::Outcome::NotDone ? NotDoneStatus : 0;
}
