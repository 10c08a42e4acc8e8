// corvid-report: builds device_usage_statistics.html exactly as the collection
// cycle would, without showing or sending anything, so that a user or an
// administrator can see what would be sent. A preview: it stores nothing but
// the page (no project identifier, no user identifier, no repository).

#include "host/project/OrbProject.h"
#include "plugin/CollectionCycle.h"
#include "report/ReportBuilder.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

const char usage[] =
    "Usage: corvid-report [--project FILE.orb] [--design NAME] [--family TEXT]\n"
    "                     [--out PATH] USAGE_XML\n"
    "\n"
    "Builds the usage report page (device_usage_statistics.html) that Corvid would\n"
    "send for the usage file USAGE_XML, without showing or sending it, and prints\n"
    "the page's path.\n"
    "\n"
    "  --project FILE.orb  Make FILE.orb the current project: its directory holds\n"
    "                      the inputs and receives the page, its repository gives\n"
    "                      the project identifier, send counter and age (read\n"
    "                      only).\n"
    "  --design NAME       The design name (default: the usage file's name up to\n"
    "                      its last \"_\", e.g. top_usage.xml gives top).\n"
    "  --family TEXT       The target family (default: the project's).\n"
    "  --out PATH          Write the page to PATH instead of the project directory.\n"
    "  -h, --help          Show this text.\n"
    "  --version           Show the version.\n"
    "\n"
    "Without a project the inputs are read from, and the page written to, the usage\n"
    "file's directory. Missing inputs give empty sections, not errors. Nothing but\n"
    "the page is written: identifiers not stored yet are made for this page only.\n"
    "Exit status: 0 when the page was written, 1 when it was not, 2 on a usage\n"
    "error.\n";

} // namespace

int main(int argc, char **argv)
{
    // Made first, because the parse below reads app.arguments().
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("corvid-report"));

    ToolCommandLine cli(app.applicationName(), usage);
    // Each of the four options takes a value; the parse below requires exactly one positional
    // argument, the usage file, and fails with "no usage file given" otherwise.
    for (const char *option : {"project", "design", "family", "out"})
        cli.addValueOption(QLatin1String(option), QStringLiteral("VALUE"));
    if (!cli.parse(app.arguments(), 1, 1, QStringLiteral("no usage file given")))
        return cli.exitStatus();
    const QString projectFileArg = cli.value(QStringLiteral("project"));
    QString design = cli.value(QStringLiteral("design"));
    QString family = cli.value(QStringLiteral("family"));
    QString out = cli.value(QStringLiteral("out"));
    const QString usageFile = cli.positional().constFirst();
    // Records whether the option was given at all, so that an explicit empty --design or --family
    // is kept and not replaced by the default.
    const bool haveDesign = cli.isSet(QStringLiteral("design"));
    const bool haveFamily = cli.isSet(QStringLiteral("family"));
    // Made absolute now, because enterFolder below changes the working directory and a relative
    // --out would then resolve against the usage file's folder.
    if (!out.isEmpty())
        out = QFileInfo(out).absoluteFilePath();

    QString error;
    // Opening a project is optional; without one, the project file and family come from whatever
    // currentProject reports below.
    if (!projectFileArg.isEmpty() && !OrbProject::openCurrentProject(projectFileArg, &error))
        return cli.fail(error);

    // As the collection cycle: the design name from the file name makes the
    // file's directory the working directory.
    const QString usagePath = QFileInfo(usageFile).absoluteFilePath();
    // Taken from the absolute path before the folder changes; per the help text,
    // /work/top_usage.xml gives the design top.
    const QString derived = CrvC_CollectionCycle::designName(usagePath, nullptr);
    // If the folder cannot be entered, the run ends with status 1.
    if (!CrvC_CollectionCycle::enterFolder(usagePath, nullptr))
        return cli.fail(QStringLiteral("cannot enter the folder of %1").arg(usageFile));
    if (!haveDesign)
        design = derived;

    QString projectFile, projectFamily;
    CrvC_CollectionCycle::currentProject(projectFile, projectFamily);
    if (!haveFamily)
        family = projectFamily;

    CrvC_ReportBuilder::Environment environment;
    environment.preview = true;
    CrvC_ReportBuilder builder(environment);
    // Without --out the builder picks the path itself: the project's directory, or else the usage
    // file's.
    if (!out.isEmpty())
        builder.setReportPath(out);
    // The inputs are read from the folder the collection cycle would use for this usage file.
    builder.build(projectFile, design, family, CrvC_CollectionCycle::inputFolder(usagePath, nullptr));
    // Made absolute so the path printed, or named in the error, does not depend on the working
    // directory that enterFolder set.
    const QString path = QFileInfo(builder.data().reportPath).absoluteFilePath();
    if (!builder.written())
        return cli.fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(path)));
    // The only line on standard output, so a script can take the page's path from it.
    std::printf("%s\n", qUtf8Printable(QDir::toNativeSeparators(path)));
    return 0;
}
