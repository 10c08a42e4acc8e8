// corvid-ingest: reads received usage pages into the back end's database, or
// prints the values of one page. See docs/backend.md.

#include "backend/DatabaseUrl.h"
#include "backend/Ingest.h"
#include "backend/PageReader.h"
#include "backend/Store.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <new>

namespace {

// %1 is filled with CrvB_Store::RetentionBatch when the text is printed.
const char usage[] =
    "Usage: corvid-ingest [--db URL | --db-file FILE] [--rejected DIR] [--shard K/N]\n"
    "                     [--commit-every N] [--retention MONTHS] PATH...\n"
    "       corvid-ingest [--db URL | --db-file FILE] --retention MONTHS\n"
    "       corvid-ingest --print PAGE\n"
    "\n"
    "Reads usage pages (device_usage_statistics.html as senders upload them) into\n"
    "the database URL. PATH is a page file, an upload folder of corvid-receiver, or a\n"
    "folder searched for both (.html files and numbered upload folders; symbolic\n"
    "links and folders whose names start with a dot are not followed).\n"
    "\n"
    "  --db URL        sqlite:FILE (default: $CORVID_DB_URL, else sqlite:corvid.sqlite)\n"
    "                  or a PostgreSQL URI: postgresql://[USER[:PASSWORD]@][HOST][:PORT]\n"
    "                  [/DATABASE][?host=/socket/folder&port=N&...]. Tables are made\n"
    "                  when missing. Leave the password out (libpq takes it from\n"
    "                  PGPASSWORD or ~/.pgpass): other users can read command lines.\n"
    "  --db-file FILE  The URL from the first line of FILE (not empty, no \"#\").\n"
    "  --rejected DIR  Copy rejected pages, each with a .reason file, into DIR\n"
    "                  (default: rejected/ beside an SQLite file; none for PostgreSQL).\n"
    "  --shard K/N     Take only the uploads whose folder number modulo N is K, so\n"
    "                  that N processes can share one folder (0 <= K < N).\n"
    "  --commit-every N  Pages per transaction (default 500; 1 commits each page\n"
    "                  on its own). Either way a page is stored whole or not at all.\n"
    "  --retention MONTHS  Then remove the reports that arrived before the first\n"
    "                  day of the month MONTHS months before this one (UTC), with\n"
    "                  their rows: the current month and MONTHS whole months before\n"
    "                  it stay. PostgreSQL drops whole months; SQLite deletes %1\n"
    "                  reports per transaction. Their digests stay, so the same\n"
    "                  pages are not stored again.\n"
    "  --print PAGE    Print the page's values as JSON and store nothing.\n"
    "  -h, --help      Show this text.\n"
    "  --version       Show the version.\n"
    "\n"
    "Each page is stored whole or not at all (under a savepoint of its own when\n"
    "several share a transaction); a page whose bytes\n"
    "were stored before (SHA-256) is already present. A page that cannot be read\n"
    "exactly (not UTF-8, too large, too deep, too many values, mark-up cut off or\n"
    "out of place, no values) is rejected with its reason and leaves no rows.\n"
    "One line is printed per rejected or failed page; the last line is\n"
    "\"ingested N, already present M, rejected K\".\n"
    "Exit status: 0 when every page was stored, present or rejected; 1 when the\n"
    "database cannot be opened or storing a page failed; 2 on a usage error.\n";

// The status defaults to a failure. Usage errors pass ToolCommandLine::UsageError instead.
int fail(const QString &message, int status = ToolCommandLine::Failure)
{
    std::fprintf(stderr, "corvid-ingest: %s\n", qUtf8Printable(message));
    return status;
}

// The --print path stores nothing. It returns 0 after writing the JSON, or the failure status with
// a message for any rejection.
int printPage(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1 (not a regular file?)").arg(path));
    // The size is taken from the file before readAll, so an oversized page is refused without
    // being read into memory.
    if (file.size() > CrvB_PageReader::MaxPageBytes)
        return fail(QStringLiteral("rejected %1: larger than %2 bytes")
                        .arg(path, QString::number(CrvB_PageReader::MaxPageBytes)));
    QByteArray json;
    try {
        const CrvB_PageReader::Result result = CrvB_PageReader::read(file.readAll());
        if (!result.ok())
            return fail(QStringLiteral("rejected %1: %2").arg(path, result.rejection));
        json = CrvB_PageReader::toJson(result.values);
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("rejected %1: too large to read in the memory available").arg(path));
    }
    // The JSON is written as raw bytes, with no line end added.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

// Only warns. The URL is used even when it holds a password.
void warnOfPassword(const QString &url)
{
    if (CrvB_DatabaseUrl::hasPasswordIn(url))
        std::fprintf(stderr, "corvid-ingest: warning: %s\n", CrvB_DatabaseUrl::PasswordWarning);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The environment gives the default. Each --db or --db-file replaces url, so the last one
    // given wins.
    QString url = CrvB_DatabaseUrl::fromEnvironment(), rejected, print;
    bool haveRejected = false;
    // One shard out of one takes every folder. A retention of 0 means nothing is removed.
    int shardIndex = 0, shardCount = 1, commitEvery = 500, retention = 0;
    QStringList paths;
    const QStringList args = app.arguments();
    // Arguments are handled in order, so an invalid option before --help ends with a usage error
    // before help is reached. Options and paths may be mixed freely.
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(qUtf8Printable(QString::fromLatin1(usage).arg(CrvB_Store::RetentionBatch)), stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("corvid-ingest %s\n", qUtf8Printable(ToolCommandLine::version()));
            return 0;
        }
        const bool takesValue = arg == QLatin1String("--db") || arg == QLatin1String("--db-file")
                                || arg == QLatin1String("--rejected") || arg == QLatin1String("--shard")
                                || arg == QLatin1String("--print") || arg == QLatin1String("--commit-every")
                                || arg == QLatin1String("--retention");
        // A value option that ends the command line is a usage error.
        if (takesValue && i + 1 >= args.size())
            return fail(QStringLiteral("%1 needs a value (see --help)").arg(arg),
                        ToolCommandLine::UsageError);
        if (arg == QLatin1String("--db")) {
            url = args.at(++i);
            // Warns after each --db, even one that a later --db replaces.
            warnOfPassword(url);
        } else if (arg == QLatin1String("--db-file")) {
            QString error;
            // An unreadable URL file is a failure, not a usage error.
            if (!CrvB_DatabaseUrl::readFile(args.at(++i), &url, &error))
                return fail(error);
        } else if (arg == QLatin1String("--rejected")) {
            rejected = args.at(++i);
            // Lets an explicit --rejected with an empty DIR be passed on as given instead of the
            // default.
            haveRejected = true;
        } else if (arg == QLatin1String("--print")) {
            print = args.at(++i);
        } else if (arg == QLatin1String("--commit-every")) {
            bool ok = false;
            // toInt rejects text such as "5x". "0" parses but fails the < 1 test.
            commitEvery = args.at(++i).toInt(&ok);
            if (!ok || commitEvery < 1)
                return fail(QStringLiteral("--commit-every needs a positive number (see --help)"),
                            ToolCommandLine::UsageError);
        } else if (arg == QLatin1String("--retention")) {
            bool ok = false;
            retention = args.at(++i).toInt(&ok);
            if (!ok || retention < 1)
                return fail(QStringLiteral("--retention needs a number of months above 0, not \"%1\" "
                                           "(see --help)")
                                .arg(args.at(i)),
                            ToolCommandLine::UsageError);
        } else if (arg == QLatin1String("--shard")) {
            // "2/4" gives K 2 and N 4. "3" or "1/2/3" has no second part or too many, so both
            // flags stay false. "4/4" fails the K < N test.
            const QStringList parts = args.at(++i).split(QLatin1Char('/'));
            bool okIndex = false, okCount = false;
            if (parts.size() == 2) {
                shardIndex = parts.at(0).toInt(&okIndex);
                shardCount = parts.at(1).toInt(&okCount);
            }
            if (!okIndex || !okCount || shardCount < 1 || shardIndex < 0 || shardIndex >= shardCount)
                return fail(QStringLiteral("--shard needs K/N with 0 <= K < N (see --help)"),
                            ToolCommandLine::UsageError);
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(arg),
                        ToolCommandLine::UsageError);
        } else {
            paths.append(arg);
        }
    }
    // --print is acted on only after every argument is read. It ignores the database options, and
    // combining it with a PATH is a usage error.
    if (!print.isEmpty())
        return paths.isEmpty() ? printPage(print)
                               : fail(QStringLiteral("--print takes one page and no PATH (see --help)"),
                                      ToolCommandLine::UsageError);
    // --retention alone, with no PATH, is allowed and only removes reports.
    if (paths.isEmpty() && retention == 0)
        return fail(QStringLiteral("no page or folder given (see --help)"), ToolCommandLine::UsageError);

    CrvB_Store store;
    QString error;
    if (!store.open(url, false, &error))
        return fail(error);
    // Flushing after each line makes progress visible when stdout is a pipe or a file.
    CrvB_Ingest ingest(store, [](const QString &line) {
        std::printf("%s\n", qUtf8Printable(line));
        std::fflush(stdout);
    });
    // Without --rejected, the folder comes from the store's URL.
    ingest.setRejectedFolder(haveRejected ? rejected : CrvB_Ingest::defaultRejectedFolder(store.url()));
    ingest.setShard(shardIndex, shardCount);
    ingest.setCommitEvery(commitEvery);
    for (const QString &path : paths)
        ingest.ingestPath(path);
    ingest.finish();
    // The summary is printed only when pages were given, not for a removal alone.
    if (!paths.isEmpty())
        std::printf("%s\n", qUtf8Printable(ingest.summary()));
    if (retention > 0) {
        const QDate today = QDateTime::currentDateTimeUtc().date();
        // The first day of the current UTC month, moved back by retention months. In month M with
        // --retention 2 this is the first day of month M-2, so months M-2, M-1 and M stay.
        const QDate before = QDate(today.year(), today.month(), 1).addMonths(-retention);
        qlonglong removed = 0;
        // Removal runs after the ingest. Its failure gives status 1 even when every page was
        // stored.
        if (!store.removeBefore(before, &removed, &error))
            return fail(error);
        std::printf("removed %lld reports that arrived before %s\n", removed,
                    qUtf8Printable(before.toString(Qt::ISODate)));
    }
    // Only failed pages set status 1. Rejected and already present pages do not.
    return ingest.counts().failed ? 1 : 0;
}
