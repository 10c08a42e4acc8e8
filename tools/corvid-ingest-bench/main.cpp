// corvid-ingest-bench: how fast received pages go into the back end's
// database on one core. Makes varied sample-size pages (the sample page with
// other identifiers, targets, products and run counts) in the receiver's
// layout, then times the page reader alone and the whole ingest into SQLite.
// Not a test: it prints figures (docs/backend.md).
//
//   corvid-ingest-bench [--pages N] [--db URL | --postgresql] [--commit-every N] [--ask-at N]
//   corvid-ingest-bench --generate DIR [--pages N] [--first K]
//
// --generate only writes the pages (upload folders K, K+1, ...) for a run of
// corvid-ingest processes elsewhere, e.g. the scale simulation.

#include "SamplePage.h"

#include "common/PostgresServer.h"

#include "backend/Ingest.h"
#include "backend/PageReader.h"
#include "backend/Statistics.h"
#include "backend/Store.h"

#include "ToolCommandLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <time.h>

#include <cstdio>

namespace {

// Processor time of the calling thread, in ms.
double threadCpuMs()
{
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's processor time, so time spent waiting on
    // the disk or on a PostgreSQL server process is left out of every figure taken with it.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become ms: 2 s and 500000 ns give 2000.5.
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// n in lowercase hexadecimal, left-padded with zeros to 32 characters: 255 gives thirty zeros then
// "ff". A quint64 has at most 16 hex digits, so the result is always exactly 32 characters.
QByteArray hex32(quint64 n)
{
    return QByteArray::number(n, 16).rightJustified(32, '0');
}

// Page `i`: the sample with values of a few hundred users, projects and
// targets; the date makes every page's bytes its own.
QByteArray variedPage(int i)
{
    // Each table is indexed by i modulo its own length (5, 6, 4, 3, 3, 3). Because the lengths
    // differ, neighbouring pages get different combinations of family, device, package, speed,
    // product and platform.
    static const char *const families[] = {"Xc6", "Xc7", "Ya1", "Yb2", "Zk9"};
    static const char *const devices[] = {"xc6a25", "xc6a50", "xc7k70", "ya1s15", "yb2t40", "zk9m100"};
    static const char *const packages[] = {"csg324", "fgg484", "ftg256", "cpg236"};
    static const char *const speeds[] = {"-1", "-2", "-3"};
    static const char *const products[] = {"Orb Design Suite:14.5", "Orb Design Suite:14.6",
                                           "Orb Design Suite:14.7"};
    static const char *const platforms[] = {"LIN64", "NT64", "LIN"};
    // QByteArray::replace swaps every occurrence of each fixed marker in the copy. A marker
    // missing from samplePage leaves that field the same on every page.
    QByteArray page(samplePage);
    auto set = [&page](const char *from, const QByteArray &to) { page.replace(from, to); };
    set("5eed0000000000000000000000000001", hex32(quint64(i % 400) + 1));
    set("9a0be000000000000000000000000002", hex32(quint64(i % 1500) + 0x9a0be00000ull));
    set("\"ProjectIteration\">1<", "\"ProjectIteration\">" + QByteArray::number(i % 7 + 1) + "<");
    set(">Xc6<", QByteArray(">") + families[i % 5] + "<");
    set(">xc6a25<", QByteArray(">") + devices[i % 6] + "<");
    set(">csg324<", QByteArray(">") + packages[i % 4] + "<");
    set("\"TargetSpeed\">-2<", QByteArray("\"TargetSpeed\">") + speeds[i % 3] + "<");
    set("Orb Design Suite:14.7", products[i % 3]);
    set(">LIN64<", QByteArray(">") + platforms[i % 3] + "<");
    set("<dtag-run-count>3</dtag-run-count>",
        "<dtag-run-count>" + QByteArray::number(i % 9 + 1) + "</dtag-run-count>");
    set("Tue Mar 17 14:05:09 2026",
        QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i).toString(Qt::TextDate).toUtf8());
    // For example, page 401 gets hex32(2) as its first identifier and 0x9a0be00000 + 401 as its
    // second. It also gets iteration 3, family "Xc7", device "zk9m100" and a date 401 seconds
    // after the base time.
    return page;
}

// Writes folders first to first+count-1 under dir, each named by its number padded to six digits
// (7 gives "000007"). Each folder holds the page and a fields.txt. bytes receives the pages' total
// size only. The function stops at the first failure and returns false, leaving the folders
// already written. A count of 0 writes nothing, not even dir, and returns true.
bool writePages(const QString &dir, int first, int count, qint64 &bytes)
{
    bytes = 0;
    for (int i = first; i < first + count; ++i) {
        const QString folder = dir + QStringLiteral("/%1").arg(i, 6, 10, QLatin1Char('0'));
        const QByteArray page = variedPage(i);
        bytes += page.size();
        QFile file(folder + QLatin1String("/device_usage_statistics.html"));
        QFile fields(folder + QLatin1String("/fields.txt"));
        // The || chain runs left to right, so the folder exists before either file is opened. A
        // short write of the page counts as a failure, but for fields.txt only a negative write
        // result does. The received day cycles 01 to 28 through i % 28 + 1, so i = 30 gives "03".
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(page) != page.size()
            || !fields.open(QIODevice::WriteOnly)
            || fields.write("received=2026-03-" + QByteArray::number(i % 28 + 1).rightJustified(2, '0')
                            + "T12:00:00Z\ndomain=example.org\nregid=REG-" + QByteArray::number(i % 400)
                            + "\nstored_as=device_usage_statistics.html\n")
                   < 0)
            return false;
    }
    return true;
}

// The database's size in bytes: the SQLite file with its log, or what
// PostgreSQL reports for the database.
qint64 databaseBytes(CrvB_Store &store)
{
    // The TRUNCATE checkpoint moves the write-ahead log into the main file and empties the log.
    // The sum of both files' sizes then measures the data rather than log leftovers. The
    // checkpoint's own result is not checked.
    if (store.url().engine == CrvB_DatabaseUrl::Engine::SQLite) {
        QSqlQuery(store.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(store.url().database).size()
               + QFileInfo(store.url().database + QLatin1String("-wal")).size();
    }
    QSqlQuery size(store.database());
    // For PostgreSQL, -1 is returned when the query fails or yields no row.
    return size.exec(QStringLiteral("SELECT pg_database_size(current_database())")) && size.next()
               ? size.value(0).toLongLong()
               : -1;
}

// Returns exit status 1 so that callers can write return fail(...).
int fail(const QString &message)
{
    std::fprintf(stderr, "corvid-ingest-bench: %s\n", qUtf8Printable(message));
    return 1;
}

} // namespace

const char usage[] =
    "Usage: corvid-ingest-bench [--pages N] [--db URL | --postgresql] [--commit-every N]\n"
    "                           [--ask-at N]\n"
    "       corvid-ingest-bench --generate DIR [--pages N] [--first K]\n"
    "\n"
    "Times reading varied sample-size pages into the back end's database on one\n"
    "core: the page reader alone, then the whole ingest, the database's bytes per\n"
    "page, and each corvid-stats question on what is stored (a developer's tool,\n"
    "it prints figures; docs/backend.md).\n"
    "\n"
    "  --pages N         Pages to make (default 5000).\n"
    "  --db URL          The database (default: SQLite in a temporary folder); the\n"
    "                    pages are added to what it holds, and the bytes and\n"
    "                    questions are of all its reports (--first K keeps a\n"
    "                    second run's pages apart from the first's).\n"
    "  --postgresql      Into a private PostgreSQL 15 server started for the run\n"
    "                    (Unix socket only, the server's default durability).\n"
    "  --commit-every N  Pages per transaction (default 500).\n"
    "  --ask-at N        Also time the questions once N pages are stored.\n"

    "  --generate DIR    Only write the pages, as upload folders K, K+1, ... in DIR.\n"
    "  --first K         The first folder's number (default 1).\n"
    "  -h, --help        Show this text.\n"
    "  --version         Show the version.\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure, 2 on a usage error.\n";

// Two modes. --generate writes the pages and exits. Otherwise the pages go into temporary folders,
// the reader is timed on up to 1000 pages held in memory, then each folder is ingested with wall
// and thread time measured, and the questions are asked after each folder.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ToolCommandLine cli(QStringLiteral("corvid-ingest-bench"), usage);
    for (const char *option : {"pages", "first", "generate", "commit-every", "db", "ask-at"})
        cli.addValueOption(QLatin1String(option), QStringLiteral("VALUE"));
    cli.addFlag(QStringLiteral("postgresql"));
    if (!cli.parse(app.arguments(), 0, 0))
        return cli.exitStatus();
    // Gives fallback when the option is absent. A value that is not a number becomes 0 through
    // toInt, which the range check below rejects for --pages, --first and --commit-every. For
    // --ask-at, 0 means no asking partway.
    auto count = [&cli](const char *option, int fallback) {
        return cli.isSet(QLatin1String(option)) ? cli.value(QLatin1String(option)).toInt() : fallback;
    };
    const int pages = count("pages", 5000), first = count("first", 1),
              commitEvery = count("commit-every", 500), askAt = count("ask-at", 0);
    const QString generate = cli.value(QStringLiteral("generate"));
    QString url = cli.value(QStringLiteral("db"));
    // pages >= 1 also protects the later divisions by pages. askAt < pages leaves at least one
    // page for the second folder: --pages 5000 --ask-at 1000 splits them 1000 and 4000.
    if (pages < 1 || first < 1 || commitEvery < 1 || askAt < 0 || askAt >= pages)
        return cli.usageError(QStringLiteral(
            "--pages, --first and --commit-every need a number above 0, --ask-at one below --pages"));
    qint64 bytes = 0;
    // Generate mode ends here without opening any database.
    if (!generate.isEmpty()) {
        if (!writePages(generate, first, pages, bytes))
            return fail(QStringLiteral("cannot write the pages into %1").arg(generate));
        // For example, 5000 pages totalling 51,200,000 bytes print 10.0 KB each.
        std::printf("%d pages, %.1f KB each on average, in %s\n", pages, double(bytes) / pages / 1024,
                    qUtf8Printable(generate));
        return 0;
    }

    // The pages up to --ask-at in one folder, the rest in another.
    QTemporaryDir work;
    const QStringList received{work.path() + QLatin1String("/received/1"),
                               work.path() + QLatin1String("/received/2")};
    // Without --ask-at, firstPart is every page and writePages gets a count of 0 for the second
    // folder. It then creates nothing, and the loop below skips the missing folder.
    const int firstPart = askAt > 0 ? askAt : pages;
    qint64 secondBytes = 0;
    // isValid is checked first because path() of a failed QTemporaryDir is not usable.
    if (!work.isValid() || !writePages(received.at(0), first, firstPart, bytes)
        || !writePages(received.at(1), first + firstPart, pages - firstPart, secondBytes))
        return fail(QStringLiteral("cannot write the pages"));
    // writePages resets its out-parameter, hence the separate secondBytes added here.
    bytes += secondBytes;
    // Lives until main returns, and is only started with --postgresql, whose URL then replaces any
    // --db.
    CorvidTest::PostgresServer server;
    if (cli.isSet(QStringLiteral("postgresql"))) {
        if (!server.start(true) || !server.createDatabase(QStringLiteral("bench")))
            return fail(server.error());
        url = server.url(QStringLiteral("bench"));
    }
    // With neither --db nor --postgresql, the SQLite file lies in the temporary folder and goes
    // when work is destroyed.
    if (url.isEmpty())
        url = QLatin1String("sqlite:") + work.path() + QLatin1String("/bench.sqlite");

    // The reader alone, on pages in memory.
    QVector<QByteArray> inMemory;
    // The same numbers as the first pages written, at most 1000, so the reader sees the same
    // varied content as the ingest.
    for (int i = first; i < first + qMin(pages, 1000); ++i)
        inMemory.append(variedPage(i));
    qint64 values = 0;
    // Pages are made before this reading is taken, so only CrvB_PageReader::read is counted.
    double cpu = threadCpuMs();
    for (const QByteArray &page : inMemory)
        values += CrvB_PageReader::read(page).values.size();
    // Average thread time per page over the pages in memory.
    const double readerMs = (threadCpuMs() - cpu) / inMemory.size();

    CrvB_Store store;
    QString error;
    if (!store.open(url, false, &error))
        return fail(error);
    // Each line the ingest reports is printed at once.
    CrvB_Ingest ingest(store, [](const QString &line) { std::printf("%s\n", qUtf8Printable(line)); });
    ingest.setCommitEvery(commitEvery);
    double cpuMs = 0, wallMs = 0;
    // Times every question on what is stored.
    auto ask = [&store, &error]() {
        QSqlQuery reports(store.database());
        // What autovacuum does on its own a minute after a large ingest: the
        // questions' plans need the new rows' statistics.
        if (store.url().engine == CrvB_DatabaseUrl::Engine::PostgreSQL) {
            QElapsedTimer analyzed;
            analyzed.start();
            if (!reports.exec(QStringLiteral("ANALYZE"))) {
                error = reports.lastError().text();
                return false;
            }
            std::printf("ANALYZE: %.0f ms\n", double(analyzed.nsecsElapsed()) / 1e6);
        }
        const qlonglong stored = reports.exec(QStringLiteral("SELECT COUNT(*) FROM report")) && reports.next()
                                     ? reports.value(0).toLongLong()
                                     : 0;
        const qint64 size = databaseBytes(store);
        // For example, 5000 reports in 50,000,000 bytes print 50.0 MB and 10000 bytes per report.
        // The stored test avoids dividing by zero.
        std::printf("database: %lld reports, %.1f MB, %.0f bytes per report\n", stored, double(size) / 1e6,
                    stored ? double(size) / double(stored) : 0.0);
        // The first failing question stops the rest. Range() is passed unchanged to every
        // question.
        for (const QString &query : CrvB_Statistics::queries()) {
            CrvB_Statistics::Table table;
            QElapsedTimer asked;
            asked.start();
            if (!CrvB_Statistics::run(store.database(), query, CrvB_Statistics::Range(), table, &error))
                return false;
            std::printf("question %-9s %8.1f ms at %lld reports, %lld rows\n", qUtf8Printable(query),
                        double(asked.nsecsElapsed()) / 1e6, stored, qlonglong(table.rows.size()));
        }
        return true;
    };
    // ask runs after each folder. With --ask-at the questions are timed once at that point and
    // again at the end; without it, only once. Reports already in a --db database count too.
    for (const QString &part : received) {
        if (!QFileInfo(part).isDir())
            continue;
        QElapsedTimer wall;
        wall.start();
        // finish() is inside the timed span, so whatever it does for the pages still pending is
        // included in the figures.
        cpu = threadCpuMs();
        ingest.ingestPath(part);
        ingest.finish();
        cpuMs += threadCpuMs() - cpu;
        wallMs += double(wall.nsecsElapsed()) / 1e6;
        // The questions run after the time is added up, so cpuMs and wallMs hold the ingest alone.
        if (!ask())
            return fail(error);
    }

    // The average size covers both folders. The values per page come from the in-memory pages
    // only.
    std::printf("pages: %d, %.1f KB each on average, %lld values each\n", pages, double(bytes) / pages / 1024,
                values / inMemory.size());
    // For example, 0.250 ms per page prints 4000 pages/s.
    std::printf("reader alone: %.3f ms per page (%.0f pages/s)\n", readerMs, 1000 / readerMs);
    // For example, 5000 pages in 2500 ms of wall time give 2000 pages/s.
    std::printf(
        "ingest into %s: %.0f ms wall, %.0f ms on this thread: %.0f pages/s wall, %.0f pages/s per core\n",
        qUtf8Printable(store.url().engine == CrvB_DatabaseUrl::Engine::SQLite ? QStringLiteral("SQLite")
                                                                              : QStringLiteral("PostgreSQL")),
        wallMs, cpuMs, pages * 1000 / wallMs, pages * 1000 / cpuMs);
    std::printf("%s\n", qUtf8Printable(ingest.summary()));
    // The file's text ends with its own line end, so the format adds none. Where it cannot be
    // opened, the line is skipped.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    // Status 0 only when every page made here was newly stored. Pages already present from an
    // earlier run into the same --db count against it, which --first avoids.
    return ingest.counts().ingested == pages ? 0 : 1;
}
