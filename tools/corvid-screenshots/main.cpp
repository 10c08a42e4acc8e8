// corvid-screenshots: renders the review dialog (each tab), the send method
// dialog, the countdown, the preference page, the send history and orb's
// main window to PNG files, for the documentation. It works on a copy of the sample project and on private
// settings, so it neither touches the user's own nor sends anything.
//
//   corvid-screenshots [--out DIR]     (default: docs/screenshots of the sources)

#include "app/MainWindow.h"
#include "host/StatusLine.h"
#include "host/gui/DataCollector.h"
#include "host/gui/PropSheet.h"
#include "host/project/OrbProject.h"

#include "ToolCommandLine.h"
#include "plugin/CollectionCycle.h"
#include "transmit/DomainName.h"
#include "transmit/SendDispatcher.h"
#include "transmit/SendHistory.h"
#include "transmit/SendRecorder.h"
#include "ui/DataCollectionDialog.h"
#include "ui/PropPageCreator.h"
#include "ui/ProxyLoginDialog.h"
#include "ui/SendClipDlg.h"
#include "ui/SendHistoryDialog.h"
#include "ui/SendToClipDlg.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Copies a folder with its files and subfolders, depth first; the first entry that fails ends the
// copy with false and leaves in place what was already copied. QFile::copy does not overwrite, so
// the target must not hold those names yet.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The whole file, or an empty array when it cannot be opened.
QByteArray readPage(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shows the widget and lets pending events run, so that layout and painting are done before grab()
// takes the picture; writes DIR/NAME.png and prints its path, or reports the failure on standard
// error and returns false.
bool save(QWidget *widget, const QString &dir, const char *name)
{
    widget->show();
    QApplication::processEvents();
    const QString path = dir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png");
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "corvid-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

// Three sends of `page` in the private history: an e-mail, a failed upload
// and a delivered one.
void recordSends(const QByteArray &page, const QString &projectFile)
{
    // The history lives under the private settings that main sets up, so the user's own history is
    // left untouched.
    CrvC_SendHistory history;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        CrvC_SendHistory::Method method;
        int minutesAgo;
        CrvC_SendHistory::State state;
        const char *destination;
        const char *detail;
    } sends[] = {
        {CrvC_SendHistory::Method::Email, 4000, CrvC_SendHistory::State::Handed,
         "usage-statistics@vantor.example", "/usr/bin/thunderbird"},
        {CrvC_SendHistory::Method::Upload, 1500, CrvC_SendHistory::State::Failed,
         "https://www.vantor.example", "Could not connect to www.vantor.example."},
        {CrvC_SendHistory::Method::Upload, 2, CrvC_SendHistory::State::Sent,
         "https://upload.vantor.example/cgi-bin/corvid/upload", "Thank you: report 1187 received."},
    };
    for (const auto &send : sends) {
        CrvC_SendHistory::Entry entry;
        // minutesAgo counts back from now: 4000 minutes is about 2 days and 19 hours, and 2 is
        // just before the pictures are taken.
        entry.time = now.addSecs(-60 * send.minutesAgo);
        entry.project = projectFile;
        entry.design = QStringLiteral("ledctrl");
        entry.method = send.method;
        entry.destination = QLatin1String(send.destination);
        // Only uploads carry domain and regid; the e-mail entry leaves them empty.
        if (send.method == CrvC_SendHistory::Method::Upload) {
            entry.domain = QStringLiteral("example.org");
            entry.regid = QStringLiteral("REG-2231-7781");
        }
        qint64 attempt = 0;
        history.addEntry(entry, page, &attempt);
        // Each entry is closed with its state and detail through the attempt number that addEntry
        // returned.
        history.finishAttempt(attempt, send.state, QLatin1String(send.detail),
                              send.state == CrvC_SendHistory::State::Handed ? -1
                              : send.state == CrvC_SendHistory::State::Sent ? 0
                                                                            : 4);
    }
}

const char usage[] =
    "Usage: corvid-screenshots [--out DIR]\n"
    "\n"
    "Renders Corvid's dialogs, the preference page and orb's main window to PNG\n"
    "files for the documentation, from a copy of the sample project with private\n"
    "settings (a developer's tool).\n"
    "\n"
    "  --out DIR    Where the PNG files go (default: docs/screenshots of the\n"
    "               sources).\n"
    "  -h, --help   Show this text.\n"
    "  --version    Show the version.\n"
    "\n"
    "Exit status: 0 when every picture was written, 1 on a failure, 2 on a usage\n"
    "error.\n";

} // namespace

int main(int argc, char **argv)
{
    // Private settings and home before anything reads them.
    QTemporaryDir temp;
    // Without its own folder the settings could not be kept private, so the run ends with 1.
    if (!temp.isValid())
        return 1;
    // Set before QApplication exists and before any settings are read, so that each platform's
    // settings and data locations point inside the temporary folder, which is removed when temp is
    // destroyed at the end of main.
    qputenv("HOME", QFile::encodeName(temp.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.path() + QLatin1String("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.path() + QLatin1String("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path() + QLatin1String("/.cache")));
    qputenv("APPDATA", QFile::encodeName(temp.path() + QLatin1String("/appdata")));
    // Offscreen, so that no display is needed, unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    ToolCommandLine cli(QStringLiteral("corvid-screenshots"), usage);
    cli.addValueOption(QStringLiteral("out"), QStringLiteral("DIR"));
    // The only argument taken is --out; positional arguments are refused.
    if (!cli.parse(app.arguments(), 0, 0))
        return cli.exitStatus();
    // The default is fixed at build time through CORVID_SOURCE_DIR.
    const QString out =
        QFileInfo(cli.isSet(QStringLiteral("out")) ? cli.value(QStringLiteral("out"))
                                                   : QStringLiteral(CORVID_SOURCE_DIR "/docs/screenshots"))
            .absoluteFilePath();
    QDir().mkpath(out);

    const QString project = temp.path() + QLatin1String("/ledctrl");
    // Working on a copy leaves the sample project in the sources unchanged by the report page and
    // anything else the dialogs write.
    if (!copyTree(QStringLiteral(CORVID_SOURCE_DIR "/examples/ledctrl"), project)) {
        std::fprintf(stderr, "corvid-screenshots: cannot copy the sample project\n");
        return 1;
    }
    QString error;
    if (!OrbProject::openCurrentProject(project + QLatin1String("/ledctrl.orb"), &error)) {
        std::fprintf(stderr, "corvid-screenshots: %s\n", qPrintable(error));
        return 1;
    }
    QString projectFile, family;
    // Reads back the project file and family that the dialogs below are given.
    CrvC_CollectionCycle::currentProject(projectFile, family);
    // Relative paths used by the dialogs then resolve inside the copy.
    QDir::setCurrent(project);

    // Nothing leaves the machine.
    const CrvC_SendDispatcher::Starter noSend = [](CrvC_SendDispatcher::Method, const QString &,
                                                   const QString &) {};

    bool ok = true;
    {
        // createReport builds the page that later steps read from device_usage_statistics.html in
        // the project copy.
        CrvC_DataCollectionDialog review(nullptr, nullptr, true, Qt::WindowFlags(), noSend);
        review.createReport(projectFile, QStringLiteral("ledctrl"), family);
        review.resize(760, 680);
        // The destination line as it is shown, but with a domain of the
        // documentation's rather than this machine's. Looked up first, the
        // machine's domain is what the dialog's own lookup finds again, so
        // the dialog leaves the line as it is set here.
        CrvC_DomainName::lookUp();
        review.show();
        // The machine's destination, with only its domain replaced for the picture.
        CrvC_SendDispatcher::Destination destination = CrvC_SendDispatcher::destination();
        destination.domain = QStringLiteral("example.com");
        review.destinationLabel()->setText(CrvC_DataCollectionDialog::destinationText(destination));
        const char *const names[] = {"review-introduction", "review-contents", "review-help"};
        // One picture per tab, named in tab order.
        for (int tab = 0; tab < 3; ++tab) {
            review.tabWidget()->setCurrentIndex(tab);
            ok &= save(&review, out, names[tab]);
        }
    }
    {
        CrvC_SendDispatcher::Context context;
        context.starter = noSend;
        CrvC_SendToClipDlg method(nullptr, project + QLatin1String("/device_usage_statistics.html"), context);
        ok &= save(&method, out, "send-method");
    }
    {
        // Made on the heap with delete-on-close turned off, so the delete below is its only
        // deletion.
        auto *countdown =
            new CrvC_SendClipDlg(nullptr, projectFile, QStringLiteral("ledctrl"), family, noSend);
        countdown->setAttribute(Qt::WA_DeleteOnClose, false);
        // The timer is stopped and its timeout slot called twice by hand, so the picture shows the
        // same state however long rendering takes.
        countdown->timer()->stop();
        countdown->OnTimeOut();
        countdown->OnTimeOut();
        ok &= save(countdown, out, "countdown");
        delete countdown;
    }
    {
        CrvC_ProxyLoginDialog login({QStringLiteral("proxy.example.com:3128"),
                                     QStringLiteral("It comes from the environment variable https_proxy."),
                                     QStringLiteral("jsmith")});
        // The field is given text so that it shows filled in.
        login.passwordEdit()->setText(QStringLiteral("password"));
        login.resize(420, login.sizeHint().height());
        ok &= save(&login, out, "proxy-login");
    }
    {
        Gui::Clip::PropSheet sheet;
        Gui::Clip::DataCollector collector(Gui::Clip::DataCollector::PreferenceSheet, &sheet);
        CrvC_PropPageCreator::addPreferenceItem(collector);
        // Shows the sheet's last item.
        sheet.showItem(sheet.itemCount() - 1);
        sheet.resize(640, 420);
        ok &= save(&sheet, out, "preferences");
    }
    // The three sends carry the page that the review dialog built, or an empty page if it cannot
    // be read.
    recordSends(readPage(project + QLatin1String("/device_usage_statistics.html")), projectFile);
    {
        CrvC_SendHistoryDialog history;
        // Waits until the dialog signals pageShown, or at most 10 seconds, before the picture is
        // taken.
        QEventLoop loop;
        QObject::connect(&history, &CrvC_SendHistoryDialog::pageShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        history.show();
        loop.exec();
        ok &= save(&history, out, "sent-reports");
    }
    {
        MainWindow window;
        // The status line shows the text for a delivered upload whose size is that of the page.
        CrvC_SendRecorder::Attempt sent;
        sent.destination = QStringLiteral("https://upload.vantor.example/cgi-bin/corvid/upload");
        sent.bytes = QFileInfo(project + QLatin1String("/device_usage_statistics.html")).size();
        Port::StatusLine::show(CrvC_SendRecorder::statusText(sent, CrvC_SendHistory::State::Sent, QString()));
        ok &= save(&window, out, "main-window");
    }
    // Waits for the recorder before the project is closed and the temporary folder is removed.
    CrvC_SendRecorder::waitForDone();
    OrbProject::closeCurrentProject();
    // Status 1 if any picture failed; the remaining pictures are still written.
    return ok ? 0 : 1;
}
