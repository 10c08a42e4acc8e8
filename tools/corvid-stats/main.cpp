// corvid-stats: answers the maker's questions from the back end's database.
// See docs/backend.md.

#include "backend/DatabaseUrl.h"
#include "backend/Statistics.h"
#include "backend/StatisticsFormat.h"
#include "backend/Store.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

namespace {

// The help text is printed as usageHead, then the question list from CrvB_Statistics::describe(),
// then usageTail, so --help lists exactly the questions the statistics code offers.
const char usageHead[] =
    "Usage: corvid-stats [--db URL | --db-file FILE] [--format table|csv|json|html]\n"
    "                    [--since DATE] [--until DATE] QUERY\n"
    "\n"
    "Answers a question about the usage pages stored by corvid-ingest. Nothing in\n"
    "the database is changed.\n"
    "\n"
    "  --db URL        sqlite:FILE (default: $CORVID_DB_URL, else sqlite:corvid.sqlite)\n"
    "                  or a PostgreSQL URI (see corvid-ingest --help; leave the\n"
    "                  password out, libpq takes it from PGPASSWORD or ~/.pgpass).\n"
    "  --db-file FILE  The URL from the first line of FILE (not empty, no \"#\").\n"
    "  --format F      table (default), csv, json (an array of row objects) or html\n"
    "                  (a self-contained page: the data's dates and counts, a bar\n"
    "                  chart and the table).\n"
    "  --since DATE    Only reports generated on or after DATE (YYYY-MM-DD).\n"
    "  --until DATE    Only reports generated on or before DATE (YYYY-MM-DD).\n"
    "                  With either, reports without a readable generation date\n"
    "                  are left out.\n"
    "  -h, --help      Show this text.\n"
    "  --version       Show the version.\n"
    "\n"
    "A page carries its project's history so far (its runs, command lines, cores)\n"
    "and its user's help searches so far, so a project that reports often is\n"
    "counted once: each question says below which reports it reads.\n"
    "\n"
    "QUERY is one of:\n";

const char usageTail[] =
    "  all        every question above in one answer (not in csv); with --format\n"
    "             html the maker's weekly page.\n"
    "\n"
    "Texts come from pages sent over the internet: table and csv show control\n"
    "characters escaped (\\x1b), and csv starts a text that begins with =, +, -,\n"
    "@, tab or carriage return with a single quote so that no spreadsheet runs it.\n"
    "A text the page did not give is shown as (not given) and is empty in csv and\n"
    "null in json; a text given empty is \"\" in both.\n"
    "Exit status: 0 on an answer, 1 when the database cannot answer, 2 on a usage\n"
    "error.\n";

// Writes one "corvid-stats: " line to standard error and returns the status, so a caller in main
// can return it directly. The default status is ToolCommandLine::Failure (exit 1); usage mistakes
// pass ToolCommandLine::UsageError (exit 2).
int fail(const QString &message, int status = ToolCommandLine::Failure)
{
    std::fprintf(stderr, "corvid-stats: %s\n", qUtf8Printable(message));
    return status;
}

// Only warns; the URL is still used as given. Only --db values come through here, not a URL read
// with --db-file.
void warnOfPassword(const QString &url)
{
    if (CrvB_DatabaseUrl::hasPasswordIn(url))
        std::fprintf(stderr, "corvid-stats: warning: %s\n", CrvB_DatabaseUrl::PasswordWarning);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The environment gives the starting URL. Each --db or --db-file replaces it, so when several
    // are given the last one wins.
    QString url = CrvB_DatabaseUrl::fromEnvironment(), format = QStringLiteral("table"), query;
    // Both bounds start as null QDates, which mean no bound; only --since and --until set them.
    CrvB_Statistics::Range range;
    const QStringList args = app.arguments();
    // Arguments are handled left to right, and each error returns at once, so a --help placed
    // after a bad argument is never reached.
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::printf("%s%s%s", usageHead, qUtf8Printable(CrvB_Statistics::describe()), usageTail);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("corvid-stats %s\n", qUtf8Printable(ToolCommandLine::version()));
            return 0;
        }
        // These four options take the next argument as their value, whatever it looks like, even
        // if it starts with "-".
        const bool dated = arg == QLatin1String("--since") || arg == QLatin1String("--until");
        if (arg == QLatin1String("--db") || arg == QLatin1String("--db-file")
            || arg == QLatin1String("--format") || dated) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("%1 needs a value (see --help)").arg(arg),
                            ToolCommandLine::UsageError);
            QString error;
            // Pre-incrementing consumes the value, so the loop does not see it again as an option
            // or as the query.
            const QString value = args.at(++i);
            if (dated) {
                // A string that does not match yyyy-MM-dd, or names a day that does not exist,
                // gives an invalid QDate. The rejected text is escaped before it goes into the
                // message.
                const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
                if (!date.isValid())
                    return fail(QStringLiteral("%1 needs a date YYYY-MM-DD, not \"%2\" (see --help)")
                                    .arg(arg, CrvB_StatisticsFormat::escaped(value)),
                                ToolCommandLine::UsageError);
                (arg == QLatin1String("--since") ? range.since : range.until) = date;
            } else if (arg == QLatin1String("--format")) {
                // Not checked here; the check after the loop sees only the last --format given.
                format = value;
            } else if (arg == QLatin1String("--db")) {
                // The assignment sets url, and the same new value is checked for a password.
                warnOfPassword(url = value);
            } else if (!CrvB_DatabaseUrl::readFile(value, &url, &error)) {
                return fail(error);
            }
        } else if (arg.startsWith(QLatin1Char('-')) || !query.isEmpty()) {
            return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(arg),
                        ToolCommandLine::UsageError);
        } else {
            query = arg;
        }
    }
    if (!CrvB_StatisticsFormat::formats().contains(format))
        return fail(QStringLiteral("unknown format %1 (see --help)").arg(format),
                    ToolCommandLine::UsageError);
    if (query.isEmpty())
        return fail(QStringLiteral("no question given (see --help)"), ToolCommandLine::UsageError);
    // "all" is not one of queries(); it stands for every entry of that list.
    const bool all = query == QLatin1String("all");
    if (!all && !CrvB_Statistics::queries().contains(query))
        return fail(QStringLiteral("unknown question \"%1\" (one of: %2, all; see --help)")
                        .arg(CrvB_StatisticsFormat::escaped(query),
                             CrvB_Statistics::queries().join(QLatin1String(", "))),
                    ToolCommandLine::UsageError);
    // A format that holds only one table (csv, per the help text) cannot take "all".
    if (all && !CrvB_StatisticsFormat::holdsSeveral(format))
        return fail(QStringLiteral("all does not go into %1 (see --help)").arg(format),
                    ToolCommandLine::UsageError);
    // Ordering is compared only when both bounds are given; equal dates are accepted and select a
    // single day.
    if (!range.since.isNull() && !range.until.isNull() && range.until < range.since)
        return fail(QStringLiteral("--until is before --since"), ToolCommandLine::UsageError);

    CrvB_Store store;
    QString error;
    // An open failure exits 1 before any question is run.
    if (!store.open(url, true, &error))
        return fail(error);
    QVector<CrvB_Statistics::Table> tables;
    // With "all", every query runs in the order of queries(), each into its own table. The first
    // failure returns status 1; nothing has been written to standard output by then, because
    // output is produced only after every query has succeeded.
    for (const QString &question : all ? CrvB_Statistics::queries() : QStringList{query}) {
        // The new table is appended first and then filled in place through tables.last().
        tables.append(CrvB_Statistics::Table());
        if (!CrvB_Statistics::run(store.database(), question, range, tables.last(), &error))
            return fail(error);
    }
    // The extent is left empty except for html, the only format that fills it below.
    CrvB_StatisticsFormat::Context context{range, {}};
    if (format == QLatin1String("html")
        && !CrvB_Statistics::extent(store.database(), range, context.extent, &error))
        return fail(error);
    // The whole answer is built in memory and then written as raw bytes in one fwrite.
    const QByteArray out = CrvB_StatisticsFormat::write(tables, format, context);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
