// corvid-history: what Corvid sent from this account, when and where, with
// the exact bytes; retries a failed upload and clears the history.

#include "transmit/KeyringSecretStore.h"
#include "transmit/ProxyLogins.h"
#include "transmit/SendHistory.h"
#include "transmit/SendHistoryController.h"
#include "transmit/SendRetry.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Gives command-line access to Corvid's send history: it prints the entries as aligned rows or a
// JSON array, writes one report's stored bytes, retries one upload, or clears the history. main
// checks the command, its flags and its report id, then dispatches to one of four helpers. list
// and show open the history through openHistory, clear hands a fresh history object to
// CrvC_SendHistoryController, and retry runs the Qt event loop until the CrvC_SendRetry callback
// records an exit status.
const char usage[] =
    "Usage: corvid-history COMMAND\n"
    "\n"
    "Shows the reports that Corvid sent (or tried to send) from this account.\n"
    "\n"
    "Commands:\n"
    "  list          One line per report, newest first: id, local time, method,\n"
    "                destination host, size, outcome.\n"
    "  list --json   The same as a JSON array of objects (id, time, method,\n"
    "                destination, outcome, bytes, sha256, project, design, domain,\n"
    "                regid, pending, attempts).\n"
    "  show ID       Write the exact bytes of report ID, as they left, to standard\n"
    "                output.\n"
    "  retry ID [--again]\n"
    "                Upload the failed report ID again now, through vancurl with\n"
    "                today's proxy and server, and record the try. Refused while\n"
    "                collection is switched off and while another try of ID is\n"
    "                under way. A report that already left (sent, or handed to\n"
    "                a mail program) goes again only with --again.\n"
    "  clear         Remove every report and its page, and the copies of reports\n"
    "                kept for sending (except those of the last ten minutes, which\n"
    "                may still be on their way). A damaged history file is removed.\n"
    "  -h, --help    Show this text.\n"
    "  --version     Show the version.\n"
    "\n"
    "The history is $XDG_DATA_HOME/orb/corvid/history.sqlite\n"
    "(~/.local/share/orb/corvid/history.sqlite). It keeps the newest 100 reports\n"
    "within 200 MB of stored pages. Nothing is sent again unless you ask for it\n"
    "(retry here, or Retry under Edit > Preferences > Corvid > Sent reports).\n"
    "\n"
    "Exit status: 0 on success; 1 when the history cannot be read (missing entry,\n"
    "damaged file) or a retry failed; 2 on a usage error.\n";

// Prints to standard error with the tool's name in front and hands back the status, so a caller
// can write return fail(...) in one step.
int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "corvid-history: %s\n", qUtf8Printable(message));
    return status;
}

// The history, open for reading; null after reporting why it cannot be.
std::unique_ptr<CrvC_SendHistory> openHistory()
{
    auto history = std::make_unique<CrvC_SendHistory>();
    // The error is printed here, so a caller that gets null only returns 1 and must not print it
    // again.
    if (!history->open(false)) {
        fail(history->error());
        return nullptr;
    }
    return history;
}

QString localTime(const QDateTime &time)
{
    return time.toLocalTime().toString(Qt::ISODate);
}

QJsonObject toJson(const CrvC_SendHistory::Entry &entry)
{
    QJsonArray attempts;
    // Each attempt becomes an object of its own, and an attempt whose end time is invalid gets a
    // JSON null for "ended" rather than an empty string.
    for (const CrvC_SendHistory::Attempt &a : entry.attempts) {
        attempts.append(QJsonObject{
            {QStringLiteral("started"), localTime(a.started)},
            {QStringLiteral("ended"), a.ended.isValid() ? QJsonValue(localTime(a.ended)) : QJsonValue()},
            {QStringLiteral("state"), CrvC_SendHistory::stateName(a.state)},
            {QStringLiteral("detail"), a.detail},
            {QStringLiteral("exitStatus"), a.exitStatus},
            {QStringLiteral("httpStatus"), a.httpStatus},
            {QStringLiteral("automatic"), a.automatic},
        });
    }
    // "pending" is filled from retryable(), and "pageKept" and "attempts" are written as well.
    return QJsonObject{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("time"), localTime(entry.time)},
        {QStringLiteral("method"), CrvC_SendHistory::methodName(entry.method)},
        {QStringLiteral("destination"), entry.destination},
        {QStringLiteral("outcome"), entry.outcome()},
        {QStringLiteral("bytes"), entry.bytes},
        {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256)},
        {QStringLiteral("project"), entry.project},
        {QStringLiteral("design"), entry.design},
        {QStringLiteral("domain"), entry.domain},
        {QStringLiteral("regid"), entry.regid},
        {QStringLiteral("pending"), entry.retryable()},
        {QStringLiteral("pageKept"), entry.pageKept},
        {QStringLiteral("attempts"), attempts},
    };
}

int list(bool json)
{
    auto history = openHistory();
    QList<CrvC_SendHistory::Entry> entries;
    // A null history was already reported by openHistory, so only an entries() failure prints
    // history->error() here.
    if (!history || !history->entries(&entries))
        return history ? fail(history->error()) : 1;
    if (json) {
        QJsonArray array;
        for (const CrvC_SendHistory::Entry &entry : entries)
            array.append(toJson(entry));
        std::fputs(QJsonDocument(array).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }
    // The empty-history note goes to standard error, so standard output stays empty and the exit
    // status is still 0.
    if (entries.isEmpty())
        std::fprintf(stderr, "corvid-history: no report has been sent (%s)\n",
                     qUtf8Printable(history->fileName()));
    // The rows as the "Sent reports" dialog shows them, the id first.
    CrvC_SendHistoryModel model;
    // The model only formats the cells. The id is read from entries.at(row), so its rows must stay
    // in the same order as entries.
    model.setEntries(entries);
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto cell = [&model, row](int column) {
            return model.data(model.index(row, column)).toString().toUtf8();
        };
        // Cells are converted to UTF-8 before printf pads them, so the widths count bytes. The id
        // is right-aligned in 5, the method padded to 6, the destination to 24 and the size
        // right-aligned in 9.
        std::printf("%5lld  %s  %-6s  %-24s %9s  %s\n", static_cast<long long>(entries.at(row).id),
                    cell(CrvC_SendHistoryModel::TimeColumn).constData(),
                    cell(CrvC_SendHistoryModel::MethodColumn).constData(),
                    cell(CrvC_SendHistoryModel::DestinationColumn).constData(),
                    cell(CrvC_SendHistoryModel::SizeColumn).constData(),
                    cell(CrvC_SendHistoryModel::OutcomeColumn).constData());
    }
    return 0;
}

int show(qint64 id)
{
    auto history = openHistory();
    QByteArray page;
    if (!history || !history->page(id, &page))
        return history ? fail(history->error()) : 1;
    // fwrite copies the page byte for byte, NUL bytes included. A short write or a failed flush,
    // such as to a closed pipe, ends with status 1.
    if (std::fwrite(page.constData(), 1, size_t(page.size()), stdout) != size_t(page.size())
        || std::fflush(stdout) != 0)
        return fail(QStringLiteral("cannot write to standard output"));
    return 0;
}

int retry(QCoreApplication &app, qint64 id, bool again)
{
    // -1 means the callback has not run yet; the callback sets 0 when the report was sent and 1
    // when it was not.
    int status = -1;
    // A proxy's login remembered in the keyring serves here too; nobody is asked.
    auto logins = std::make_shared<CrvC_ProxyLogins>(std::make_unique<CrvC_KeyringSecretStore>(),
                                                     CrvC_ProxyLogins::Prompt());
    // The callback can run during this call, when the retry is refused at once, or later from the
    // event loop.
    CrvC_SendRetry::retry(
        id, again,
        [&app, &status](bool sent, const QString &message) {
            if (sent)
                std::printf("%s\n", qUtf8Printable(message));
            else
                fail(message);
            status = sent ? 0 : 1;
            // quit() ends app.exec() when the retry finishes later; a quit issued before exec
            // starts does not stop the loop.
            app.quit();
        },
        logins);
    // Entering exec after an immediate refusal would hang, since the callback has already run and
    // nothing would call quit again.
    if (status < 0) // not refused at once
        app.exec();
    return status;
}

int clear()
{
    // The history is not opened here; clearAll works on it, and its error() and fileName() are
    // read afterwards.
    CrvC_SendHistory history;
    if (!CrvC_SendHistoryController::clearAll(history))
        return fail(history.error());
    std::printf("corvid-history: cleared %s\n", qUtf8Printable(history.fileName()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first, because app.arguments() and the event loop used by retry
    // depend on it.
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("corvid-history"));
    ToolCommandLine line(QStringLiteral("corvid-history"), usage);
    line.addFlag(QStringLiteral("json"));
    line.addFlag(QStringLiteral("again"));
    // One or two positional arguments are accepted: the command and at most one report id.
    if (!line.parse(app.arguments(), 1, 2, QStringLiteral("no command given")))
        return line.exitStatus();
    const QString command = line.positional().first();
    const QStringList rest = line.positional().mid(1);
    const bool json = line.isSet(QStringLiteral("json"));
    const bool again = line.isSet(QStringLiteral("again"));
    // A flag given with the wrong command is refused before any history is touched.
    if (json && command != QLatin1String("list"))
        return line.usageError(QStringLiteral("--json only goes with list"));
    if (again && command != QLatin1String("retry"))
        return line.usageError(QStringLiteral("--again only goes with retry"));
    if (command == QLatin1String("list") || command == QLatin1String("clear")) {
        // For list and clear a stray second argument is a usage error, not something ignored.
        if (!rest.isEmpty())
            return line.usageError(QStringLiteral("%1 takes no report id").arg(command));
        return command == QLatin1String("list") ? list(json) : clear();
    }
    if (command != QLatin1String("show") && command != QLatin1String("retry"))
        return line.usageError(QStringLiteral("unknown command: %1").arg(command));
    bool ok = false;
    // With no id, ok stays false. "abc" also leaves ok false, while "0" and "-3" parse but fail id
    // <= 0, so each of these cases ends in usageError.
    const qint64 id = rest.isEmpty() ? 0 : rest.first().toLongLong(&ok);
    if (!ok || id <= 0)
        return line.usageError(QStringLiteral("%1 needs one report id (see list)").arg(command));
    // Only retry needs app, for its event loop; show writes the stored page and returns at once.
    return command == QLatin1String("show") ? show(id) : retry(app, id, again);
}
