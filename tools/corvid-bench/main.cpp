// corvid-bench: generates a large design project (command log, usage XML,
// netlist-build report, help viewer file, synthesis report, sub-report pages)
// at several sizes and times the report build on each, so that the build's
// growth with its input can be seen. Not a test: it prints figures.
//
//   corvid-bench [--scale F] [--steps N] [--usage F] [--keep DIR] [--cycle] [--slow-pac S]
//
// --usage F scales the usage XML alone (0.25: a 16 MB usage XML beside a
// scale-1 command log and core report), for projects of another shape.
// Scale 1 is the reference project: 200,000 command-log lines, a usage XML of
// about 63 MB, 20,000 core instances, 20,000 help entries. Step k of N builds
// the project at k/N of the scale.
//
// With --cycle, each step also runs a whole collection cycle, as the plug-in
// runs it when the step's usage file is opened (the countdown shown at once,
// its report built in the background, five one-second ticks, the proxy found,
// the upload started and ended), and prints the longest time the GUI thread
// handled no events ("stall ms"), measured with a 10 ms timer, and the send's
// outcome. The send goes through vancurl (this program's folder comes first
// on PATH) to CORVID_SERVER, which must name this machine (a corvid-receiver
// as scripts/bench-cycle.sh starts it), else to https://127.0.0.1:9, where
// the upload fails at once. Settings, send history and page copies are the
// bench's own, in the temporary folder, so the user's are neither read nor
// changed; the proxy environment variables are ignored.
//
// Without --slow-pac the cycle uses no proxy. --slow-pac S makes the proxy
// the desktop's: the bench's own GNOME settings (GSettings' keyfile back end)
// and KDE file name an auto-config script that a server of the bench serves
// from 127.0.0.1, S seconds after each request; the script answers DIRECT.
//
// When xmllint is installed, each step also times `xmllint --stream --noout`
// on the same usage XML (wall and processor time): the cost of merely parsing
// the largest input, measured in the same run, as a floor to read the build
// against. Each step also reads the usage XML alone, in its one streaming
// pass, and prints the wall and processor time of that.

#include "host/StatusLine.h"
#include "host/Version.h"
#include "host/gui/ApplicationBase.h"
#include "plugin/CollectionCycle.h"
#include "report/ReportBuilder.h"
#include "report/UsageXml.h"
#include "ui/DataCollectionDialog.h"
#include "ui/SendClipDlg.h"

#include "ToolCommandLine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

struct Sizes
{
    int commandLines;
    int usageItems; // items in the usage XML, about 60 bytes each
    int coreInstances;
    int helpEntries;
    int macroLines;
};

Sizes sizesFor(double scale, double usageScale)
{
    return {int(200000 * scale), int(800000 * scale * usageScale), int(20000 * scale), int(20000 * scale),
            int(50000 * scale)};
}

// Writes a file in chunks so that generating 50 MB needs little memory.
bool writeChunks(const QString &path, const std::function<bool(QByteArray &chunk)> &next)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    chunk.reserve(1 << 20);
    bool more = true;
    while (more) {
        chunk.clear();
        more = next(chunk);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

bool generate(const QString &dir, const QString &design, const Sizes &s, qint64 &bytes)
{
    const QString base = dir + QLatin1Char('/') + design;
    bool ok = true;

    int line = 0;
    ok &= writeChunks(base + QLatin1String(".cmd_log"), [&](QByteArray &c) {
        for (int i = 0; i < 5000 && line < s.commandLines; ++i, ++line) {
            switch (line % 4) {
            case 0:
                c += "synth -ifn \"" + design.toUtf8() + ".prj\" -ofn " + design.toUtf8() + ".ngc\n";
                break;
            case 1:
                c += "map -o " + design.toUtf8() + "_map.ncd " + design.toUtf8() + ".ngd -w\n";
                break;
            case 2:
                c += "par -w -ol high " + design.toUtf8() + "_map.ncd " + design.toUtf8() + ".ncd\n";
                break;
            default:
                c += "bitgen -w \"C:/work/" + design.toUtf8() + "/" + design.toUtf8() + ".ut\" x.bit\n";
                break;
            }
        }
        return line < s.commandLines;
    });

    // Four sections of equal size, groups of 50 items; one item in three has
    // a value, the others "used"/"total" attrib children.
    const char *sections[] = {"DesignStatistics", "DeviceUsage", "ReportConfigData", "ReportPinData"};
    const int perSection = qMax(1, s.usageItems / 4);
    int section = -1;
    int item = 0;
    ok &= writeChunks(base + QLatin1String("_usage.xml"), [&](QByteArray &c) {
        if (section < 0) {
            c += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceUsageReport>\n";
            section = 0;
        }
        for (int i = 0; i < 10000 && section < 4; ++i) {
            if (item == 0)
                c += QByteArray("<") + sections[section] + ">\n";
            if (item % 50 == 0) {
                const bool net = section == 0 && item % 1000 == 0;
                c += "<group name=\"" + QByteArray(net ? "NetStatistics" : "Group") + QByteArray::number(item)
                     + "\">\n";
            }
            if (item % 3 == 0)
                c += "<item name=\"Slice LUTs\" value=\"" + QByteArray::number(item) + "\"/>\n";
            else
                c += "<item name=\"Registers\"><attrib name=\"used\" value=\"12\"/><attrib name=\"total\" "
                     "value=\"100\"/></item>\n";
            ++item;
            if (item % 50 == 0 || item == perSection)
                c += "</group>\n";
            if (item == perSection) {
                c += QByteArray("</") + sections[section] + ">\n";
                item = 0;
                ++section;
            }
        }
        if (section == 4) {
            c += "</DeviceUsageReport>\n";
            return false;
        }
        return true;
    });

    int core = 0;
    bool coreHeader = false;
    ok &= writeChunks(base + QLatin1String("_lnkgen.drpt"), [&](QByteArray &c) {
        if (!coreHeader) {
            c += "<?xml version=\"1.0\"?>\n<document>\n";
            coreHeader = true;
        }
        for (int i = 0; i < 2000 && core < s.coreInstances; ++i, ++core) {
            c += "<scope stringID=\"LNKGEN_CORE_INSTANCE\" value=\"u" + QByteArray::number(core) + "\">\n"
                 "<item stringID=\"LNKGEN_CORE_INFO\" type=\"fifo_generator\" value=\"x\" version=\"9.3\" vendor=\"vantor\"/>\n"
                 "<item stringID=\"LNKGEN_CORE_PARAMETERS\" value=\"\" component_name=\"f\" depth=\"1024\" width=\"32\" clocks=\"2\"/>\n"
                 "</scope>\n";
        }
        if (core >= s.coreInstances)
            c += "</document>\n";
        return core < s.coreInstances;
    });

    const QByteArray version = QByteArray(Port::Version::getValue("version").c_str()).left(4);
    int help = 0;
    bool helpHeader = false;
    const QString helpFile = dir + QLatin1String("/appdata/Vantor/Common/") + QString::fromUtf8(version)
                             + QLatin1String("/orbhelpviewerdata.xml");
    ok &= writeChunks(helpFile, [&](QByteArray &c) {
        if (!helpHeader) {
            c += "<?xml version=\"1.0\"?>\n<HelpViewerData>\n";
            helpHeader = true;
        }
        for (int i = 0; i < 2000 && help < s.helpEntries; ++i, ++help) {
            if (help % 3 == 2)
                c += "<OpenHelpFile count=\"" + QByteArray::number(help % 17) + "\">topic"
                     + QByteArray::number(help) + ".htm</OpenHelpFile>\n";
            else
                c += "<SearchString found=\"" + QByteArray(help % 3 ? "false" : "true") + "\" count=\""
                     + QByteArray::number(help % 9) + "\">search " + QByteArray::number(help)
                     + "</SearchString>\n";
        }
        if (help >= s.helpEntries)
            c += "</HelpViewerData>\n";
        return help < s.helpEntries;
    });

    int macro = 0;
    bool macroHeader = false;
    ok &= writeChunks(base + QLatin1String(".snx"), [&](QByteArray &c) {
        if (!macroHeader) {
            c +=
                "Synthesis log\n\n=========================================================================\n"
                "Advanced HDL Synthesis Report\n\nMacro Statistics\n"
                "=========================================================================\n\n";
            macroHeader = true;
        }
        for (int i = 0; i < 5000 && macro < s.macroLines; ++i, ++macro) {
            if (macro % 20 == 0)
                c += "# Registers                                          : " + QByteArray::number(macro)
                     + "\n";
            else
                c += " Flip-Flops                                           : " + QByteArray::number(macro)
                     + "\n";
        }
        if (macro >= s.macroLines)
            c += "\n=========================================================================\n";
        return macro < s.macroLines;
    });

    ok &= writeChunks(base + QLatin1String("_map.ktp"), [&](QByteArray &c) {
        c += "Release 14.7 Map\n\nTarget Device  : xc6a25\nTarget Package : csg324\nTarget Speed   : -2\n";
        return false;
    });

    int row = 0;
    ok &= writeChunks(dir + QLatin1String("/par_usage_statistics.html"), [&](QByteArray &c) {
        for (int i = 0; i < 2000 && row < s.coreInstances; ++i, ++row)
            c += "<TR><TD>route pass " + QByteArray::number(row) + "</TD><TD>1</TD></TR>\n";
        return row < s.coreInstances;
    });

    // A page left by an earlier run in a kept folder is no input.
    bytes = 0;
    for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files)) {
        if (f.fileName() != QLatin1String(CrvC_ReportBuilder::ReportFileName))
            bytes += f.size();
    }
    bytes += fileSize(helpFile);
    return ok;
}

// A figure in KiB of /proc/self/status ("VmHWM:", "VmRSS:"); 0 when unknown.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Files under /proc have no size: read to the end rather than test atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).simplified().split(' ').value(0).toLong();
    }
    return 0;
}

// The process's peak resident set so far (VmHWM), in KiB; 0 when unknown.
long peakRssKiB()
{
    return statusKiB("VmHWM:");
}

// Processor time of this process so far (all threads, user and system), in ms.
qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Processor time of the calling thread so far, in ms: the part of a build
// that no other thread can take over.
qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Starts the peak resident set afresh from the present one, so that each
// step's peak is its own; false where the system does not allow it.
bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Processor time of the waited-for child processes so far, in ms.
qint64 childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Milliseconds that `xmllint --stream --noout file` takes, wall and
// processor time; false when it cannot run.
bool xmllintMs(const QString &xmllint, const QString &file, qint64 &wall, qint64 &cpu)
{
    if (xmllint.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 cpuBefore = childCpuMs();
    QElapsedTimer timer;
    timer.start();
    process.start(xmllint,
                  {QStringLiteral("--stream"), QStringLiteral("--noout"), QStringLiteral("--huge"), file});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    wall = timer.elapsed();
    cpu = childCpuMs() - cpuBefore;
    return true;
}

// Reads the usage XML alone; wall and processor time in ms. False when it
// was not read.
bool readUsageAlone(const QString &file, qint64 &wall, qint64 &cpu)
{
    const qint64 cpuBefore = cpuMs();
    QElapsedTimer timer;
    timer.start();
    CrvC_ReportData tables;
    const bool read = CrvC_UsageXml::readUsageXml(file, tables);
    wall = timer.elapsed();
    cpu = cpuMs() - cpuBefore;
    return read;
}

// Serves a proxy auto-config script that answers DIRECT, from 127.0.0.1 on a
// thread of its own, each answer `delaySeconds` after its request: a slow
// script server as proxy discovery may meet it.
class SlowPacServer
{
public:
    ~SlowPacServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }

    // The script's address; empty when no socket could be opened.
    QString start(int delaySeconds)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), size) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return QString();
        m_thread = std::thread([this, delaySeconds] { serve(delaySeconds); });
        return QStringLiteral("http://127.0.0.1:%1/proxy.pac").arg(ntohs(address.sin_port));
    }

private:
    // Waits up to `ms` for `fd` to be readable, looking at the stop switch
    // every 100 ms; false when stopped or timed out.
    bool readable(int fd, int ms) const
    {
        for (; ms > 0 && !m_stop; ms -= 100) {
            pollfd one = {fd, POLLIN, 0};
            if (::poll(&one, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void serve(int delaySeconds)
    {
        static const char script[] = "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n";
        const QByteArray answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
            "Content-Length: "
            + QByteArray::number(int(sizeof script - 1)) + "\r\nConnection: close\r\n\r\n" + script;
        while (!m_stop) {
            if (!readable(m_socket, 100))
                continue;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n") && request.size() < 65536 && readable(client, 2000)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, int(n));
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delaySeconds);
            while (!m_stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!m_stop)
                ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Settings, send history, page copies and the server of --cycle: all private
// to `root`, the server on this machine only. With `pacUrl` the desktop's
// proxy settings name that script and the host's choice is "ask the system".
// False when CORVID_SERVER names another machine.
bool prepareCycle(const QString &root, const QString &pacUrl)
{
    const QString server = qEnvironmentVariable("CORVID_SERVER");
    const QString host = QUrl(server).host();
    if (!server.isEmpty() && host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")
        && host != QLatin1String("::1"))
        return false;
    if (server.isEmpty())
        qputenv("CORVID_SERVER", "https://127.0.0.1:9");
    // vancurl and corvid-pac are staged beside the bench.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QCoreApplication::applicationDirPath())
                        + (path.isEmpty() ? QByteArray() : ':' + path));
    for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    const QString config = root + QLatin1String("/config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QLatin1String("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QLatin1String("/data")));
    if (pacUrl.isEmpty())
        return writeText(config + QLatin1String("/orb/orb.ini"), "[WebUpdate]\nProxyChoice=0\n");
    // GNOME's settings from a keyfile in the private configuration folder,
    // KDE's file beside it for a machine without gsettings.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("GSETTINGS_BACKEND", "keyfile");
    const QByteArray url = pacUrl.toUtf8();
    return writeText(config + QLatin1String("/orb/orb.ini"), "[WebUpdate]\nProxyChoice=1\n")
           && writeText(config + QLatin1String("/glib-2.0/settings/keyfile"),
                        "[system/proxy]\nmode='auto'\nautoconfig-url='" + url + "'\n")
           && writeText(config + QLatin1String("/kioslaverc"),
                        "[Proxy Settings]\nProxyType=2\nProxy Config Script=" + url + "\n");
}

// One whole cycle in this process, as the plug-in runs it when `usageFile`
// is opened: the countdown made and shown, five ticks, the send, until its
// outcome is on the status line (`outcome`). Answers the longest gap between
// the ticks of a 10 ms timer on this (the GUI) thread, from before the usage
// file is opened until 2 s after the outcome.
qint64 cycleStallMs(const QString &usageFile, QString *outcome)
{
    QPointer<CrvC_SendClipDlg> countdown;
    CrvC_CollectionCycle::Dialogs dialogs;
    dialogs.countDown = [&countdown](const QString &projectFile, const QString &designName,
                                     const QString &targetFamily, const QString &folder) {
        countdown = new CrvC_SendClipDlg(nullptr, projectFile, designName, targetFamily, {}, folder);
        if (countdown->reportStarted())
            countdown->show();
        else
            delete countdown;
    };
    const CrvC_CollectionCycle cycle(dialogs);
    outcome->clear();
    const Port::StatusLine::Display previous =
        Port::StatusLine::setDisplay([outcome](const QString &text) { *outcome = text; });

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    probe.start(10);

    QEventLoop loop;
    QTimer::singleShot(0, [&cycle, usageFile] { cycle.openUsageFile(usageFile, nullptr); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (countdown.isNull() && !outcome->isEmpty()) {
            watch.stop();
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        }
    });
    watch.start(50);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    delete countdown;
    Port::StatusLine::setDisplay(previous);
    return longest;
}

} // namespace

const char usage[] =
    "Usage: corvid-bench [--scale F] [--steps N] [--usage F] [--keep DIR] [--cycle]\n"
    "                    [--slow-pac SECONDS]\n"
    "\n"
    "Generates a large design project at several sizes and times the report build\n"
    "on each (a developer's tool: it prints figures, docs/performance.md).\n"
    "\n"
    "  --scale F       Size of the largest project; 1 (default) is the reference\n"
    "                  project: 200,000 command-log lines, a usage XML of about\n"
    "                  63 MB, 20,000 core instances and help entries.\n"
    "  --steps N       Step k of N builds the project at k/N of the scale\n"
    "                  (default 4).\n"
    "  --usage F       Scales the usage XML alone.\n"
    "  --keep DIR      Generate into DIR and keep it (default: a temporary folder).\n"
    "  --cycle         Also run a whole collection cycle per step and print the\n"
    "                  longest GUI-thread stall and the send's outcome (the send\n"
    "                  goes to CORVID_SERVER, which must name this machine).\n"
    "  --slow-pac S    With --cycle: the desktop's proxy auto-config script is\n"
    "                  served from 127.0.0.1, S seconds after each request.\n"
    "  -h, --help      Show this text.\n"
    "  --version       Show the version.\n"
    "\n"
    "Exit status: 0 when every step was built, 1 on a failure, 2 on a usage error.\n";

int main(int argc, char **argv)
{
    // The review dialog is timed too; without a display it is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Gui::Clip::ApplicationBase app(argc, argv);
    // Nobody answers the bench's dialogs: a failed send's offer of the
    // e-mail method is answered with its cancel choice, as under `orb open`.
    app.setInteractive(false);
    ToolCommandLine cli(QStringLiteral("corvid-bench"), usage);
    for (const char *option : {"scale", "steps", "usage", "keep", "slow-pac"})
        cli.addValueOption(QLatin1String(option), QStringLiteral("VALUE"));
    cli.addFlag(QStringLiteral("cycle"));
    if (!cli.parse(app.arguments(), 0, 0))
        return cli.exitStatus();
    auto number = [&cli](const char *option, double fallback) {
        return cli.isSet(QLatin1String(option)) ? cli.value(QLatin1String(option)).toDouble() : fallback;
    };
    const double scale = number("scale", 1.0);
    const int steps = qMax(1, int(number("steps", 4)));
    const double usageScale = number("usage", 1.0);
    const QString keep = cli.value(QStringLiteral("keep"));
    const bool cycle = cli.isSet(QStringLiteral("cycle"));
    const int slowPacSeconds =
        cli.isSet(QStringLiteral("slow-pac")) ? qMax(0, int(number("slow-pac", 0))) : -1;

    QTemporaryDir temp;
    const QString root = keep.isEmpty() ? temp.path() : QFileInfo(keep).absoluteFilePath();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    SlowPacServer pacServer;
    const QString pacUrl = cycle && slowPacSeconds >= 0 ? pacServer.start(slowPacSeconds) : QString();
    if (cycle && slowPacSeconds >= 0 && pacUrl.isEmpty()) {
        std::fprintf(stderr, "corvid-bench: cannot serve the proxy script on 127.0.0.1\n");
        return 1;
    }
    if (cycle && !prepareCycle(root, pacUrl)) {
        std::fprintf(stderr, "corvid-bench: CORVID_SERVER must name this machine\n");
        return 1;
    }
    std::printf("%-5s %10s %12s %7s %7s %9s %9s %8s %9s %11s %8s %10s %9s\n", "step", "cmd lines",
                "usage items", "cores", "help", "input MB", "build ms", "cpu ms", "main cpu", "xmllint ms",
                "build MB", "dialog ms", "stall ms");
    long buildsPeakKiB = 0, runPeakKiB = 0;
    for (int step = 1; step <= steps; ++step) {
        const Sizes sizes = sizesFor(scale * step / steps, usageScale);
        const QString dir = root + QLatin1String("/step") + QString::number(step);
        QDir().mkpath(dir);
        qint64 bytes = 0;
        if (!generate(dir, QStringLiteral("bench"), sizes, bytes)) {
            std::fprintf(stderr, "corvid-bench: cannot write the project in %s\n", qPrintable(dir));
            return 1;
        }
        // The design tools wrote their files long before a build: their
        // write-back is no part of it (a build that writes while the system
        // holds much unwritten data is slowed down to the disk's pace).
        ::sync();
        qputenv("APPDATA", QFile::encodeName(dir + QLatin1String("/appdata")));
        QDir::setCurrent(dir);

        runPeakKiB = std::max(runPeakKiB, peakRssKiB());
        const bool stepPeak = resetPeakRss();
        const long residentBefore = statusKiB("VmRSS:");
        const qint64 cpuBefore = cpuMs();
        const qint64 mainBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        CrvC_DataCollectionDialog dialog;
        CrvC_ReportBuilder &builder = dialog.builder();
        builder.build(QString(), QStringLiteral("bench"), QStringLiteral("Xc6"));
        const qint64 ms = timer.elapsed();
        const qint64 cpu = cpuMs() - cpuBefore;
        const qint64 mainCpu = threadCpuMs() - mainBefore;
        const long buildPeak = peakRssKiB();
        // What the build itself added to the resident set at its highest: the
        // process held the libraries and earlier steps' leftovers before it.
        const long buildGrowth = stepPeak ? std::max(0L, buildPeak - residentBefore) : buildPeak;

        // The review dialog after the build: the page into the Contents tab,
        // the dialog on screen, and a click on "Verify Contents" answered
        // with the tab drawn.
        timer.restart();
        dialog.showContents();
        dialog.show();
        app.processEvents();
        dialog.verifyButton()->click();
        dialog.grab();
        const qint64 dialogMs = timer.elapsed();
        dialog.hide();
        if (!builder.written()) {
            std::fprintf(stderr, "corvid-bench: the page was not written\n");
            return 1;
        }
        qint64 floorMs = -1, floorCpu = -1;
        if (!xmllintMs(xmllint, dir + QLatin1String("/bench_usage.xml"), floorMs, floorCpu))
            floorMs = floorCpu = -1;
        QString outcome;
        const qint64 stallMs = cycle ? cycleStallMs(dir + QLatin1String("/bench_usage.xml"), &outcome) : -1;
        std::printf("%-5d %10d %12d %7d %7d %9.1f %9lld %8lld %9lld %11s %8.1f %10lld %9s\n", step,
                    sizes.commandLines, sizes.usageItems, sizes.coreInstances, sizes.helpEntries,
                    bytes / 1048576.0, static_cast<long long>(ms), static_cast<long long>(cpu),
                    static_cast<long long>(mainCpu), floorMs < 0 ? "-" : qPrintable(QString::number(floorMs)),
                    buildGrowth / 1024.0, static_cast<long long>(dialogMs),
                    stallMs < 0 ? "-" : qPrintable(QString::number(stallMs)));
        buildsPeakKiB = std::max(buildsPeakKiB, buildPeak);
        if (!stepPeak)
            std::printf("(build MB is the process's peak so far: it cannot be reset here)\n");
        std::printf("resident before the build of step %d: %.1f MB; the process's peak during it: %.1f MB\n",
                    step, residentBefore / 1024.0, buildPeak / 1024.0);
        qint64 aloneWall = 0, aloneCpu = 0;
        if (readUsageAlone(dir + QLatin1String("/bench_usage.xml"), aloneWall, aloneCpu))
            std::printf("usage XML of step %d alone: %lld ms (cpu %lld ms); xmllint --stream cpu %lld ms\n",
                        step, static_cast<long long>(aloneWall), static_cast<long long>(aloneCpu),
                        static_cast<long long>(floorCpu));
        if (cycle)
            std::printf("cycle of step %d: %s\n", step,
                        outcome.isEmpty() ? "no send outcome within 120 s" : qUtf8Printable(outcome));
        std::fflush(stdout);
    }
    if (xmllint.isEmpty())
        std::printf("xmllint not found: no parsing floor (Debian package libxml2-utils)\n");
    std::printf(
        "peak resident memory of the process during the builds: %.1f MB (with the dialogs: %.1f MB); "
        "page of the last step: %.1f MB\n",
        buildsPeakKiB / 1024.0, std::max(runPeakKiB, peakRssKiB()) / 1024.0,
        fileSize(root + QLatin1String("/step") + QString::number(steps)
                 + QLatin1String("/device_usage_statistics.html"))
            / 1048576.0);
    return 0;
}
