// corvid-ingest, corvid-stats and corvid-receiver --ingest as the maker runs
// them, on pages that corvid-report builds from varied inputs, into SQLite
// and into a PostgreSQL server of the test's own.

#include "common/PostgresServer.h"
#include "common/TestEnvironment.h"
#include "common/TestServer.h"

#include "backend/DatabaseUrl.h"
#include "backend/Statistics.h"
#include "backend/StatisticsFormat.h"
#include "report/CommandLog.h"
#include "report/SynthesisReport.h"
#include "report/UsageXml.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace CorvidTest;

namespace {

// The page's values as "tag" or "tag:name" and the value.
using Values = QList<QPair<QString, QString>>;

// What the builder's readers take from the inputs, in page order.
Values builderValues(const QString &dir, const QString &design)
{
    // Runs the same readers corvid-report uses directly on the project's inputs, so the expected
    // values come from the source files rather than from the page.
    CrvC_ReportData d;
    const QString base = dir + "/" + design;
    CrvC_SynthesisReport::readTargetInfo(base + "_map.ktp", d);
    CrvC_SynthesisReport::readMacroStatistics(base + ".snx", d);
    CrvC_UsageXml::readUsageXml(base + "_usage.xml", d);
    CrvC_CommandLog::readCommandLog(base + ".cmd_log", d);
    // The fuse log is looked up under its fixed name in the project folder, not under the design
    // name.
    CrvC_CommandLog::checkFuseLog(dir + "/fuse.log", d);
    // The three target properties come first; printsWhatTheBuilderWrote matches the values in this
    // order.
    Values values{{"dtag-property:TargetDevice", d.targetDevice},
                  {"dtag-property:TargetPackage", d.targetPackage},
                  {"dtag-property:TargetSpeed", d.targetSpeed}};
    // Items are kept as whole "<dtag-itemN>text</dtag-itemN>" strings. The backreference requires
    // the closing tag to match the opening one; capture 1 is the tag and capture 2 the text. A
    // string that does not match yields two empty captures.
    static const QRegularExpression item("^<(dtag-item\\d)>(.*)</\\1>$");
    auto group = [&](const QString &name, const QStringList &items) {
        // Each group contributes its name as a dtag-group-name value, then its items in stored
        // order.
        values.append({"dtag-group-name:" + name, name});
        for (const QString &text : items)
            values.append({item.match(text).captured(1), item.match(text).captured(2)});
    };
    // Macro statistics come first, then the four keyed tables, each walked in its iteration order.
    for (const auto &entry : d.macroStatistics)
        group(entry.first, entry.second);
    for (const auto *table : {&d.designStatistics, &d.deviceUsage, &d.reportConfigData, &d.reportPinData})
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            group(it.key(), it.value().toStringList());
    // Each command history line becomes one dtag-cmdline value.
    for (const QString &line : d.commandHistory)
        values.append({"dtag-cmdline", line});
    return values;
}

bool copyTree(const QString &from, const QString &to)
{
    // Copies every file under `from` to the same relative path under `to`: with from "/a" and the
    // file "/a/x/y", the copy goes to to + "/x/y". The copy stops at the first write that fails.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (!writeFile(to + source.mid(from.size()), readFile(source)))
            return false;
    }
    return true;
}

// A page of the test's own: "project iteration date family runs failed
// seconds [large]" ("-" leaves a value out, "''" gives it empty). The project is
// also the user, who searched "term" `runs` times.
QByteArray ownPage(const QString &fields)
{
    // The fields are split on single spaces. A spec without an eighth field gives an empty
    // value(7), so the page is not made large.
    const QStringList f = fields.split(' ');
    QByteArray page;
    auto value = [&page](const char *tag, const char *name, const QString &text) {
        // "-" leaves the element out entirely, "''" writes it with empty text, and an empty name
        // writes the tag without a name attribute.
        if (text != "-")
            page += QStringLiteral("<%1%2>%3</%1>\n")
                        .arg(tag, *name ? QStringLiteral(" name=\"%1\"").arg(name) : QString(),
                             text == "''" ? QString() : text)
                        .toUtf8();
    };
    // ProjectID and RandomID take the same field, so each project also counts as one user.
    value("dtag-property", "ProjectID", f.at(0));
    value("dtag-property", "RandomID", f.at(0));
    value("dtag-property", "ProjectIteration", f.at(1));
    // The ISO date is rewritten in Qt::TextDate form, the form the version table writes for "Date
    // Generated".
    value("dtag-property", "Date Generated",
          QDateTime::fromString(f.at(2), Qt::ISODate).toString(Qt::TextDate));
    value("dtag-property", "TargetFamily", f.at(3));
    value("dtag-run-tool", "", "synth");
    value("dtag-run-count", "", f.at(4));
    value("dtag-run-failed", "", f.at(5));
    value("dtag-run-total-seconds", "", f.at(6));
    if (f.value(7) == "large") // more rows than a batch keeps for its end
        page += QByteArray("<dtag-v>x</dtag-v>").repeated(20001);
    // A help-viewer section with one search for "term"; its count is the spec's runs field.
    return page + "<dtag-section name=\"OrbHelpViewerData\"><dtag-group name=\"SearchFoundList\">"
                  "<dtag-group-name name=\"SearchFoundList\">Search</dtag-group-name><dtag-search-item>term</dtag-search-item>"
                  "<dtag-count-property>"
           + f.at(4).toUtf8() + "</dtag-count-property></dtag-group></dtag-section>\n";
}

} // namespace

// Runs the staged command-line tools in the work folder and checks their output and the rows they
// store. Each database case runs on both a SQLite file and a database of the test's own PostgreSQL
// server.
class TestIngest : public QObject
{
    Q_OBJECT
    std::unique_ptr<Environment> m_env;
    // Started once in initTestCase and shared by all cases; each data row creates its own database
    // in it.
    PostgresServer m_postgres;
    // The folder every tool runs in; relative page and database paths in the arguments are given
    // from here.
    QString m_work;
    // Counter that gives each data row a fresh database name, e.g. once1, once2, batch3.
    int m_databases = 0;

    ToolRun ingest(const QStringList &arguments) { return runStaged("corvid-ingest", arguments, m_work); }

    // Uploads `page` to `server` as a client does.
    ToolRun send(const TestServer &server, const QString &page)
    {
        // Posts the page as the file_loc form field, with fixed access and domain fields, and
        // trusts only the server's own CA file.
        return runStaged("vancurl",
                         {"--cacert", server.caFile(), "-F", "access=v9orn", "-F", "domain=d", "-F",
                          "file_loc=@" + page, server.baseUrl() + "/upload"},
                         m_work);
    }

    // Rows in all tables of the SQLite store at `file` but its schema version.
    static int rowCount(const QString &file)
    {
        // Starts at -1, so a store that cannot be opened does not count the same as an empty one.
        int rows = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(file);
            QSqlQuery tables(db);
            if (db.open())
                rows = 0;
            tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'corvid_schema'");
            while (tables.next()) {
                QSqlQuery count(db);
                count.exec("SELECT COUNT(*) FROM " + tables.value(0).toString());
                // A count query that fails adds a million, so a failure cannot pass for a matching
                // small count.
                rows += count.next() ? count.value(0).toInt() : 1000000;
            }
        }
        // removeDatabase is called only after the QSqlDatabase and its queries have left the inner
        // block, since they still use the connection while alive.
        QSqlDatabase::removeDatabase("count");
        return rows;
    }

    // Runs `statement` on the PostgreSQL database `database` of the test's server.
    void postgres(const QString &database, const QString &statement)
    {
        CrvB_DatabaseUrl where;
        QString error;
        // The server's URL is parsed with the program's own parser to get host, user and database
        // for the Qt driver.
        QVERIFY(where.parse(m_postgres.url(database), &error));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "change");
            db.setHostName(where.host);
            db.setUserName(where.user);
            db.setDatabaseName(where.database);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase("change");
    }

    // The number of reports `corvid-stats families` counts in `url`.
    int reports(const QString &url)
    {
        // Sums the reports column over all family rows of the JSON answer; an answer that does not
        // parse as an array gives 0.
        const ToolRun run = runStaged("corvid-stats", {"--db", url, "--format", "json", "families"}, m_work);
        int total = 0;
        for (const QJsonValue &row : QJsonDocument::fromJson(run.standardOutput).array())
            total += row["reports"].toInt();
        return total;
    }

    static void sqlite(const QString &file, const QString &statement)
    {
        {
            // Same inner-block pattern as rowCount: the connection is removed only once the query
            // is gone.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "change");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        QSqlDatabase::removeDatabase("change");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.reset(new Environment);
        // Every database case depends on this server, so the whole test stops if it fails to
        // start.
        QVERIFY2(m_postgres.start(), qPrintable(m_postgres.error()));
        // Product and version data that the report tool reads for its version table.
        QVERIFY(m_env->writeDataFile("orb_version", "product=Orb Design Suite\nversion=14.7\n"));
        // Where corvid-report, without the test mode of QStandardPaths, looks.
        const QString helpFile =
            qEnvironmentVariable("XDG_DATA_HOME") + "/Vantor/Common/14.7/orbhelpviewerdata.xml";
        // Copies the help-viewer data the report tool reads to where it looks.
        QVERIFY(writeFile(helpFile,
                          readFile(Environment::sourceDir() + "/examples/helpviewer/orbhelpviewerdata.xml")));

        // Three projects: the sample, the sample with odd values, and one
        // without any tool reports; one page each, the last in an upload folder.
        m_work = m_env->home() + "/work";
        const QString sample = Environment::sourceDir() + "/examples/ledctrl";
        for (const char *name : {"ledctrl", "odd"})
            QVERIFY(copyTree(sample, m_work + "/" + name));
        // The odd copy's usage file gets a label containing XML entities and multi-byte UTF-8 in
        // place of a plain one.
        QByteArray usage = readFile(m_work + "/odd/ledctrl_usage.xml");
        usage.replace("Number of Slice LUTs", "LUTs a&lt;1 &amp; b&gt;0 &quot;q&quot; \xc3\xa4 \xe2\x82\xac");
        QVERIFY(writeFile(m_work + "/odd/ledctrl_usage.xml", usage));
        // A command log with XML-special characters, quotes, an empty line and non-ASCII text.
        QVERIFY(writeFile(m_work + "/odd/ledctrl.cmd_log", "map -x <a&b> \"q\" -y\n\n\xc3\xa4 --long=1\n"));
        // The third project has only an empty usage document.
        QVERIFY(writeFile(m_work + "/empty/ledctrl_usage.xml", "<usage/>"));
        // A numbered upload folder, numbered like the ones the retention case writes.
        QVERIFY(QDir().mkpath(m_work + "/pages/000007"));
        const QStringList pages{"pages/a.html", "pages/b.html", "pages/000007/device_usage_statistics.html"};
        const QStringList projects{"ledctrl", "odd", "empty"}, families{"Xc6", "Xc7", "Ya1"};
        // The pages get the families Xc6, Xc7 and Ya1 in turn. Only the first two name a project
        // file, so the third page is built without one.
        for (int i = 0; i < 3; ++i) {
            QStringList arguments{"--family", families.at(i), "--out", pages.at(i)};
            if (i < 2)
                arguments += {"--project", projects.at(i) + "/ledctrl.orb"};
            const ToolRun report = runStaged(
                "corvid-report", arguments + QStringList{projects.at(i) + "/ledctrl_usage.xml"}, m_work);
            QVERIFY2(report.exitCode == 0, qPrintable(report.output));
        }
        // The upload folder's fields: arrival time, the sender's domain and registration id, and
        // the stored file name.
        QVERIFY(writeFile(m_work + "/pages/000007/@fields.txt",
                          "received=2026-12-06T14:27:03Z\ndomain=ex%C3%A4mple.org\nregid=R-1\n"
                          "stored_as=device_usage_statistics.html\n"));
    }

    // --print gives back every value the builder's readers produced.
    void printsWhatTheBuilderWrote_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("project");
        QTest::newRow("sample project") << "pages/a.html"
                                        << "ledctrl";
        QTest::newRow("odd values") << "pages/b.html"
                                    << "odd";
        QTest::newRow("no tool reports") << "pages/000007/device_usage_statistics.html"
                                         << "empty";
    }

    void printsWhatTheBuilderWrote()
    {
        QFETCH(QString, page);
        QFETCH(QString, project);
        // --print writes JSON with a "values" array of tag, name and value.
        const ToolRun print = ingest({"--print", page});
        QCOMPARE(print.exitCode, 0);
        Values printed;
        // A value without a name keeps just its tag, matching the keys of builderValues.
        for (const QJsonValue &v : QJsonDocument::fromJson(print.output.toUtf8())["values"].toArray()) {
            const QString name = v["name"].toString();
            printed.append(
                {v["tag"].toString() + (v["name"].isNull() ? QString() : ":" + name), v["value"].toString()});
        }
        const Values expected = builderValues(m_work + "/" + project, "ledctrl");
        // Expected values must appear in the printed output in the same order, though other values
        // may come between them. found advances only on an exact match, so expected [A,B] against
        // printed [A,X,B] reaches 2.
        int found = 0;
        for (const auto &value : printed)
            if (found < expected.size() && value == expected.at(found))
                ++found;
        // On failure, the message names the first expected value that was not found.
        QVERIFY2(found == expected.size(),
                 qPrintable(expected.value(found).first + "=" + expected.value(found).second));
        // Only the sample page was built with family Xc6; the other two must not carry it.
        QVERIFY(printed.contains({"dtag-property:TargetFamily", QStringLiteral("Xc6")})
                == (project == "ledctrl"));
    }

    // Each page once, then already present; the same answers from both engines.
    void sameAnswersFromSQLiteAndPostgreSQL()
    {
        QVERIFY2(m_postgres.createDatabase("corvid"), qPrintable(m_postgres.error()));
        // The same pages go into both stores. The PostgreSQL URL is also written to a file after a
        // comment line and a blank line, and is read back through --db-file.
        const QStringList urls{"sqlite:" + m_work + "/corvid.sqlite", m_postgres.url("corvid")};
        QVERIFY(
            writeFile(m_work + "/postgresql.url", "# the maker's store\n\n" + urls.at(1).toUtf8() + "\n"));
        for (const QString &url : urls) {
            const QStringList db =
                url == urls.at(1) ? QStringList{"--db-file", "postgresql.url"} : QStringList{"--db", url};
            // The first run stores the three pages of the pages folder.
            QCOMPARE(ingest(db + QStringList{"pages"}).output,
                     QStringLiteral("ingested 3, already present 0, rejected 0\n"));
            // The second run offers the folder's three pages plus a.html again: all four are
            // already present. --commit-every 1 commits after each page.
            QCOMPARE(ingest({"--db", url, "--commit-every", "1", "pages", "pages/a.html"}).output,
                     QStringLiteral("ingested 0, already present 4, rejected 0\n"));
        }
        // Every statistics query must give identical JSON from both engines, with at least one
        // row.
        for (const QString &query : CrvB_Statistics::queries()) {
            QStringList answers;
            for (const QString &url : urls)
                answers.append(
                    runStaged("corvid-stats", {"--db", url, "--format", "json", query}, m_work).output);
            QCOMPARE(answers.at(0), answers.at(1));
            QVERIFY2(QJsonDocument::fromJson(answers.at(0).toUtf8()).array().size() > 0, qPrintable(query));
        }
        // The database is given through CORVID_DB_URL instead of --db. Xc7 must show one report of
        // one project.
        const QString families =
            runStaged("corvid-stats", {"families"}, m_work, {"CORVID_DB_URL=" + urls.at(1)}).output;
        QVERIFY2(families.contains(QRegularExpression("Xc7 +1 +1\n")), qPrintable(families));
        const QString html =
            runStaged("corvid-stats", {"--format", "html", "--db", urls.at(0), "tools"}, m_work).output;
        // HTML output must contain a chart and the synth row, and no script.
        QVERIFY(html.contains("<svg") && html.contains("<td>synth</td>") && !html.contains("<script"));
    }

    // A page carries its project's history so far: the questions about what
    // projects do read each project's latest report, the others count
    // reports and projects; the same on both engines.
    void eachProjectCountedOnce_data()
    {
        QTest::addColumn<QStringList>("pages"); // ownPage() specs
        QTest::addColumn<QStringList>("range"); // corvid-stats arguments
        QTest::addColumn<QString>("tools");     // synth: runs failed average
        QTest::addColumn<QString>("families");  // family=reports/projects ...
        QTest::addColumn<QString>("help");      // term: count users
        // Project P with iterations 1, 3 and 2; the iteration 2 page has the latest generation
        // date.
        const QStringList three{"P 1 2026-03-01T10:00:00 Xc6 1 0 10", "P 3 2026-03-02T10:00:00 Xc6 3 1 30",
                                "P 2 2026-03-05T10:00:00 Xc6 2 1 20"};
        // tools reads only the highest iteration: runs 3, failed 1, and 30 seconds over 3 runs,
        // giving 10.0. families counts all three reports of the one project. The expected help
        // count, 2, is the runs field of the page generated last.
        QTest::newRow("three reports of one project: the highest iteration")
            << three << QStringList() << "3 1 10.0"
            << "Xc6=3/1"
            << "2 1";
        // Q adds 3 runs and 30 seconds: 6 runs, 60/6 = 10.0. It adds one report and one project to
        // Xc6, and one user.
        QTest::newRow("a second project doubles the counts")
            << three + QStringList{"Q 1 2026-03-09T10:00:00 Xc6 3 1 30"} << QStringList() << "6 2 10.0"
            << "Xc6=4/2"
            << "5 2";
        // With equal iterations, the later page wins: 5 runs, 5 seconds, average 1.0.
        QTest::newRow("same iteration: the later generation date")
            << QStringList{"P 2 2026-03-09T10:00:00 Xc6 5 0 5", "P 2 2026-03-01T10:00:00 Xc6 1 0 1"}
            << QStringList() << "5 0 1.0"
            << "Xc6=2/1"
            << "5 1";
        // Only the iteration 3 page falls between the bounds, so every count is that one page's.
        QTest::newRow("--since and --until cut")
            << three << QStringList{"--since", "2026-03-02", "--until", "2026-03-04"} << "3 1 10.0"
            << "Xc6=1/1"
            << "3 1";
        // P's count is the largest qint64 and Q's is not a number. Neither adds to the runs or to
        // the help count, which sum to 4 from R and S; all four projects still count as reports
        // and users.
        QTest::newRow("a count out of bounds or no number adds no seconds")
            << QStringList{"P 1 2026-03-01T10:00:00 Xc6 9223372036854775807 0 100",
                           "Q 1 2026-03-01T10:00:00 Xc6 x 0 100", "R 1 2026-03-01T10:00:00 Xc6 2 -1 10",
                           "S 1 2026-03-01T10:00:00 Xc6 2 0 1e300"}
            << QStringList() << "4 0 5.0"
            << "Xc6=4/4"
            << "4 4";
        // Two pages without a project each count as a project of their own, giving null=3/3. Runs
        // 1+1+1+2 = 5 and seconds 4 give 4/5 = 0.8.
        QTest::newRow("no family and an empty family are apart")
            << QStringList{"P 1 2026-03-01T10:00:00 - 1 0 1", "Q 1 2026-03-01T10:00:00 '' 1 0 1",
                           "- 1 2026-03-01T10:00:00 - 1 0 1", "- 1 2026-03-01T10:00:00 - 2 0 1"}
            << QStringList() << "5 0 0.8"
            << "null=3/3 \"\"=1/1"
            << "5 4";
    }

    void eachProjectCountedOnce()
    {
        QFETCH(QStringList, pages);
        QFETCH(QStringList, range);
        QFETCH(QString, tools);
        QFETCH(QString, families);
        QFETCH(QString, help);
        // A fresh database name per row, e.g. once1 then once2, also names the row's folder.
        const QString database = QStringLiteral("once%1").arg(++m_databases);
        const QString dir = m_work + "/" + database;
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY(writeFile(dir + QStringLiteral("/p%1.html").arg(i), ownPage(pages.at(i))));
        QVERIFY2(m_postgres.createDatabase(database), qPrintable(m_postgres.error()));
        for (const QString &url : QStringList{"sqlite:" + dir + "/store.sqlite", m_postgres.url(database)}) {
            // The folder is read in one run, and no page may be rejected.
            QVERIFY(ingest({"--db", url, dir}).output.endsWith("rejected 0\n"));
            auto ask = [&](const QString &query) {
                const ToolRun run = runStaged(
                    "corvid-stats", QStringList{"--db", url, "--format", "json"} + range + QStringList{query},
                    m_work);
                return QJsonDocument::fromJson(run.standardOutput).array();
            };
            const QJsonObject synth = ask("tools").at(0).toObject();
            // The average is printed with one decimal, e.g. 0.8, to match the data column.
            QCOMPARE(QStringLiteral("%1 %2 %3")
                         .arg(synth["runs"].toInt())
                         .arg(synth["failed"].toInt())
                         .arg(synth["average_seconds"].toDouble(), 0, 'f', 1),
                     tools);
            QStringList answer;
            for (const QJsonValue &row : ask("families"))
                answer.append(QStringLiteral("%1=%2/%3")
                                  .arg(row["family"].isNull()               ? "null"
                                       : row["family"].toString().isEmpty() ? "\"\""
                                                                            : row["family"].toString())
                                  .arg(row["reports"].toInt())
                                  .arg(row["projects"].toInt()));
            QCOMPARE(answer.join(' '), families);
            const QJsonObject term = ask("help").at(0).toObject();
            QCOMPARE(QStringLiteral("%1 %2").arg(term["count"].toInt()).arg(term["users"].toInt()), help);
        }
    }

    // A page the database refuses in the middle of a batch fails alone; the
    // others of the batch are stored.
    void batchKeepsWhatTheDatabaseTakes_data()
    {
        QTest::addColumn<QStringList>("pages"); // ownPage() specs, in this order
        QTest::addColumn<QString>("refuse");    // "report" or "rows": what a constraint refuses
        QTest::addColumn<QString>("summary");
        QTest::newRow("a report refused")
            << QStringList{"P 1 2026-03-01T10:00:00 Xc6 1 0 1", "Q 1 2026-03-01T10:00:00 Bad 1 0 1",
                           "R 1 2026-03-01T10:00:00 Xc6 1 0 1"}
            << "report"
            << "ingested 2, already present 0, rejected 0";
        // 666 is the runs value that the constraint below refuses in run_statistic.
        QTest::newRow("rows refused")
            << QStringList{"P 1 2026-03-01T10:00:00 Xc6 1 0 1", "Q 1 2026-03-01T10:00:00 Xc6 666 0 1",
                           "R 1 2026-03-01T10:00:00 Xc6 1 0 1"}
            << "rows"
            << "ingested 2, already present 0, rejected 0";
        QTest::newRow("a large page, then one refused")
            << QStringList{"P 1 2026-03-01T10:00:00 Xc6 1 0 1 large", "Q 1 2026-03-01T10:00:00 Bad 1 0 1",
                           "R 1 2026-03-01T10:00:00 Xc6 1 0 1"}
            << "report"
            << "ingested 2, already present 0, rejected 0";
        // The second copy counts as already present within the same batch; no constraint is added.
        QTest::newRow("the same page twice in a batch")
            << QStringList{"P 1 2026-03-01T10:00:00 Xc6 1 0 1", "P 1 2026-03-01T10:00:00 Xc6 1 0 1"} << ""
            << "ingested 1, already present 1, rejected 0";
    }

    void batchKeepsWhatTheDatabaseTakes()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, refuse);
        QFETCH(QString, summary);
        const QString database = QStringLiteral("batch%1").arg(++m_databases);
        const QString dir = m_work + "/" + database;
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY(writeFile(dir + QStringLiteral("/in/p%1.html").arg(i), ownPage(pages.at(i))));
        QVERIFY2(m_postgres.createDatabase(database), qPrintable(m_postgres.error()));
        const QString file = dir + "/store.sqlite";
        for (const QString &url : QStringList{"sqlite:" + file, m_postgres.url(database)}) {
            // Ingesting a folder that does not exist makes the store's tables, so the constraint
            // below has a table to attach to.
            QVERIFY(ingest({"--db", url, dir + "/none"}).output.endsWith("rejected 0\n"));
            const bool pg = url.startsWith("postgresql");
            const QString table = refuse == "report" ? "report" : "run_statistic";
            const QString condition = refuse == "report" ? "target_family = 'Bad'" : "runs = 666";
            // PostgreSQL refuses through a CHECK constraint and SQLite through a trigger that
            // aborts the insert; both catch only the middle page's row.
            if (!refuse.isEmpty() && pg)
                postgres(database, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT refuse CHECK (NOT (%2))")
                                       .arg(table, condition));
            if (!refuse.isEmpty() && !pg)
                sqlite(file, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.%2 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(table, condition));
            const ToolRun run = ingest({"--db", url, dir + "/in"});
            QVERIFY2(run.output.endsWith(summary + "\n"), qPrintable(run.output));
            // Only the middle page, p1, fails, and it is named exactly once.
            QCOMPARE(run.output.count("failed " + dir + "/in/p1.html"), refuse.isEmpty() ? 0 : 1);
            // Exit code 1 when a page failed, 0 otherwise.
            QCOMPARE(run.exitCode, refuse.isEmpty() ? 0 : 1);
            // Two reports remain when the middle page was refused, and one when the same page was
            // offered twice.
            QCOMPARE(reports(url), refuse.isEmpty() ? 1 : 2);
        }
    }

    // A value is stored as the page gives it (trimmed) on both engines, also
    // where it looks like the syntax the values travel in.
    void textsStoredAsSent_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("quotes and backslashes") << QByteArray("a \"b\" \\c \\\\ d") << "a \"b\" \\c \\\\ d";
        QTest::newRow("braces and commas") << QByteArray("{x,y},{}") << "{x,y},{}";
        QTest::newRow("the word NULL") << QByteArray("NULL") << "NULL";
        QTest::newRow("two quotes") << QByteArray("\"\"") << "\"\"";
        QTest::newRow("empty") << QByteArray("") << "";
        // Leading and trailing spaces are trimmed; the inner ones and the non-ASCII bytes are
        // kept.
        QTest::newRow("white space and more than ASCII") << QByteArray("  \xc3\xa4 \xe2\x82\xac'; --  ")
                                                         << QString::fromUtf8("\xc3\xa4 \xe2\x82\xac'; --");
    }

    void textsStoredAsSent()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, stored);
        const QString database = QStringLiteral("texts%1").arg(++m_databases);
        const QString dir = m_work + "/" + database;
        // Two pages, so that they share a batch.
        QVERIFY(writeFile(dir + "/in/a.html", "<dtag-v>" + value + "</dtag-v>"));
        // The second value has a name, so with ORDER BY 1 the rows come out as "(null)" before
        // "n", since "(" sorts before "n".
        QVERIFY(writeFile(dir + "/in/b.html", "<dtag-v name=\"n\">" + value + "</dtag-v>"));
        QVERIFY2(m_postgres.createDatabase(database), qPrintable(m_postgres.error()));
        for (const QString &url : QStringList{"sqlite:" + dir + "/store.sqlite", m_postgres.url(database)}) {
            QVERIFY(ingest({"--db", url, dir + "/in"})
                        .output.endsWith("ingested 2, already present 0, rejected 0\n"));
            CrvB_DatabaseUrl where;
            QString error;
            QVERIFY(where.parse(url, &error));
            QStringList values;
            {
                // The parsed URL picks the Qt driver; host and user stay empty for SQLite.
                const bool pg = where.engine == CrvB_DatabaseUrl::Engine::PostgreSQL;
                QSqlDatabase db = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", "read");
                db.setHostName(where.host);
                db.setUserName(where.user);
                db.setDatabaseName(where.database);
                QVERIFY2(db.open(), qPrintable(db.lastError().text()));
                QSqlQuery query(db);
                // COALESCE shows the unnamed value as "(null)".
                QVERIFY(query.exec("SELECT COALESCE(name, '(null)'), value FROM page_value ORDER BY 1"));
                while (query.next())
                    values.append(query.value(0).toString() + "=" + query.value(1).toString());
            }
            QSqlDatabase::removeDatabase("read");
            QCOMPARE(values, (QStringList{"(null)=" + stored, "n=" + stored}));
        }
    }

    // Months that arrived before those kept are removed with their rows; the
    // same pages read again stay out.
    void retentionKeepsTheMonthsAsked_data()
    {
        QTest::addColumn<QList<int>>("arrivals"); // months before this one
        QTest::addColumn<QString>("months");      // --retention
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("left");
        // Keeping 1 month with arrivals 3, 2, 1, 0 and 0 months back removes the two that arrived
        // before the first day of last month, leaving 3.
        const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        QTest::newRow("old months removed, the last kept")
            << QList<int>{3, 2, 1, 0, 0} << "1" << 0
            << "removed 2 reports that arrived before " + thisMonth.addMonths(-1).toString(Qt::ISODate) << 3;
        QTest::newRow("nothing old") << QList<int>{1, 0} << "6" << 0 << "removed 0 reports" << 2;
        // 0 and negative months are refused with exit code 2, and the single report stays.
        QTest::newRow("0 months refused")
            << QList<int>{0} << "0" << 2 << "--retention needs a number of months above 0" << 1;
        QTest::newRow("negative refused")
            << QList<int>{0} << "-1" << 2 << "--retention needs a number of months above 0" << 1;
    }

    void retentionKeepsTheMonthsAsked()
    {
        QFETCH(QList<int>, arrivals);
        QFETCH(QString, months);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(int, left);
        const QString database = QStringLiteral("months%1").arg(++m_databases);
        const QString dir = m_work + "/" + database;
        // Upload folders, each arriving on the 15th of its month.
        const QDate today = QDate::currentDate();
        for (int i = 0; i < arrivals.size(); ++i) {
            // Folder names are zero-padded to six digits, e.g. 000001.
            const QString folder = dir + QStringLiteral("/in/%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            // The first of this month, moved back by the row's months, plus 14 days: the 15th.
            const QDate day = QDate(today.year(), today.month(), 1).addMonths(-arrivals.at(i)).addDays(14);
            QVERIFY(writeFile(folder + "/device_usage_statistics.html",
                              ownPage(QStringLiteral("P%1 1 2026-03-01T10:00:00 Xc6 1 0 1").arg(i))));
            QVERIFY(writeFile(folder + "/fields.txt",
                              "received=" + day.toString(Qt::ISODate).toUtf8()
                                  + "T12:00:00Z\nstored_as=device_usage_statistics.html\n"));
        }
        QVERIFY2(m_postgres.createDatabase(database), qPrintable(m_postgres.error()));
        for (const QString &url : QStringList{"sqlite:" + dir + "/store.sqlite", m_postgres.url(database)}) {
            QVERIFY(ingest({"--db", url, dir + "/in"}).output.endsWith("rejected 0\n"));
            const ToolRun run = ingest({"--db", url, "--retention", months});
            QCOMPARE(run.exitCode, exitCode);
            QVERIFY2(run.output.contains(says), qPrintable(run.output));
            QCOMPARE(reports(url), left);
            // Reading the same folders again stores nothing: removed reports also count as already
            // present, so the count equals all arrivals.
            QCOMPARE(ingest({"--db", url, dir + "/in"}).output,
                     QStringLiteral("ingested 0, already present %1, rejected 0\n").arg(arrivals.size()));
        }
    }

    // Texts from the internet reach no terminal or spreadsheet as commands.
    void hostileTextsAreShownHarmless_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("table");
        // In CSV a leading "=" gets a quote-mark prefix, and the cell is quoted with its inner
        // quotes doubled. The table shows the text unchanged.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\""
                                 << "=HYPERLINK(\"x\")";
        // A leading "@", "+" or "-" gets the same prefix in CSV only.
        QTest::newRow("plus, minus, at") << "@SUM(1)"
                                         << "'@SUM(1)"
                                         << "@SUM(1)";
        QTest::newRow("speed grade") << "-2"
                                     << "'-2"
                                     << "-2";
        // A tab is written as \x09 in both formats, and in CSV it still gets the prefix, since it
        // comes first.
        QTest::newRow("tab first") << "\tx"
                                   << "'\\x09x"
                                   << "\\x09x";
        // The characters 0x1b and 0x9b are written as \x escapes in both formats.
        QTest::newRow("escape sequence") << QString("a\x1b[2Jb") + QChar(0x9b) << "a\\x1b[2Jb\\x9b"
                                         << "a\\x1b[2Jb\\x9b";
        QTest::newRow("reordering") << QString("ab") + QChar(0x202e) + "c"
                                    << "ab\\u202ec"
                                    << "ab\\u202ec";
        // An empty text is written as an explicit empty quoted cell in CSV.
        QTest::newRow("empty, in its column") << ""
                                              << "\"\""
                                              << "";
        // A comma forces quoting in CSV only.
        QTest::newRow("plain") << "Xc6, LIN"
                               << "\"Xc6, LIN\""
                               << "Xc6, LIN";
    }

    void hostileTextsAreShownHarmless()
    {
        QFETCH(QString, text);
        QFETCH(QString, csv);
        QFETCH(QString, table);
        CrvB_Statistics::Table answer;
        answer.columns = answer.headings = QStringList{"family", "reports"};
        answer.kinds = {CrvB_Statistics::Kind::Text, CrvB_Statistics::Kind::Integer};
        answer.rows = {{text, 1}};
        answer.chartColumn = 1;
        // Renders the one-row table in `format` and returns its line number `line`.
        const auto write = [&](const char *format, int line) {
            return QString::fromUtf8(CrvB_StatisticsFormat::write({answer}, format, {}))
                .split('\n')
                .value(line);
        };
        QCOMPARE(write("csv", 1), csv + ",1\r");
        QCOMPARE(write("table", 2).section("  ", 0, 0), table);
        // The HTML output must not contain the 0x1b character at all.
        QVERIFY(!CrvB_StatisticsFormat::write({answer}, "html", {}).contains('\x1b'));
    }

    // A store this program does not know is refused, never misread.
    void storesOfAnotherKindAreRefused_data()
    {
        QTest::addColumn<QString>("store"); // "sqlite-v1", "postgresql-empty"
        QTest::addColumn<QString>("ingestSays");
        QTest::addColumn<QString>("statsSays");
        QTest::newRow("an older SQLite store") << "sqlite-v1"
                                               << "schema version 1"
                                               << "schema version 1";
        QTest::newRow("an empty PostgreSQL database") << "postgresql-empty"
                                                      << "ingested 1"
                                                      << "holds no reports yet";
    }

    void storesOfAnotherKindAreRefused()
    {
        QFETCH(QString, store);
        QFETCH(QString, ingestSays);
        QFETCH(QString, statsSays);
        QString url = "sqlite:" + m_work + "/old.sqlite";
        // A schema table holding version 1 makes an older store.
        if (store == "sqlite-v1") {
            sqlite(m_work + "/old.sqlite", "CREATE TABLE corvid_schema (version INTEGER NOT NULL)");
            sqlite(m_work + "/old.sqlite", "INSERT INTO corvid_schema VALUES (1)");
        } else {
            const QString database = QStringLiteral("empty%1").arg(++m_databases);
            QVERIFY2(m_postgres.createDatabase(database), qPrintable(m_postgres.error()));
            url = m_postgres.url(database);
        }
        // stats runs first, while the empty PostgreSQL database still has no tables, and must exit
        // with 1.
        const ToolRun stats = runStaged("corvid-stats", {"--db", url, "tools"}, m_work);
        QVERIFY2(stats.exitCode == 1 && stats.output.contains(statsSays), qPrintable(stats.output));
        // ingest refuses the old SQLite store by its version, but sets up the empty PostgreSQL
        // database and stores the page.
        QVERIFY2(ingest({"--db", url, "pages/a.html"}).output.contains(ingestSays), qPrintable(url));
    }

    // A page that is turned down leaves no rows and is kept in rejected/.
    void hostilePagesLeaveNoRows_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not UTF-8") << QByteArray("<dtag-cmdline>\xfe</dtag-cmdline>") << "not UTF-8";
        QTest::newRow("no values") << QByteArray("<HTML></HTML>") << "no dtag values";
        // The first 5000 bytes of a real page.
        QTest::newRow("truncated") << readFile(m_work + "/pages/a.html").left(5000) << "cut off";
        // 40 nested opening tags, beyond the limit of 16.
        QTest::newRow("too deep") << QByteArray("<dtag-a>").repeated(40) << "deeper than 16";
        // Written empty, then resized below to 64 MiB + 1 = 67108865 bytes, one byte over the
        // limit.
        QTest::newRow("too large") << QByteArray() << "larger than 67108864 bytes";
        QByteArray forged = readFile(m_work + "/pages/a.html");
        // A second TargetFamily property is inserted right after the element holding the device
        // value.
        forged.replace(">xc6a25<", ">xc6a25</dtag-property><dtag-property name=\"TargetFamily\">Zz9<");
        QTest::newRow("forged value") << forged << "\"TargetFamily\" is given twice";
        // Thousands of values inside one element with a huge name.
        QTest::newRow("1 MiB name around 5000 values")
            << "<dtag-section name=\"" + QByteArray(1 << 20, 's') + "\">"
                   + QByteArray("<dtag-v></dtag-v>").repeated(5000) + "</dtag-section>"
            << "name attribute longer than 4096 bytes";
    }

    void hostilePagesLeaveNoRows()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, reason);
        const QString file = m_work + "/hostile/" + QTest::currentDataTag() + ".html";
        QVERIFY(writeFile(file, page));
        if (page.isEmpty())
            QVERIFY(QFile(file).resize(64 * 1024 * 1024 + 1));
        // Between two good pages of the same batch, which are stored.
        const QStringList good{"pages/a.html", "pages/b.html"};
        // good.sqlite is made once, from the two good pages alone, as the reference for row
        // counts.
        if (!QFile::exists(m_work + "/hostile/good.sqlite"))
            ingest({"--db", "sqlite:hostile/good.sqlite", good.at(0), good.at(1)});
        const QString db = "hostile/" + QString(QTest::currentDataTag()) + ".sqlite";
        // The rejected page sits between the two good ones in the same run.
        const ToolRun run = ingest({"--db", "sqlite:" + db, good.at(0), file, good.at(1)});
        QVERIFY2(run.output.contains(reason), qPrintable(run.output));
        QVERIFY2(run.output.endsWith("ingested 2, already present 0, rejected 1\n"), qPrintable(run.output));
        // Equal row counts show that the rejected page left nothing behind.
        QCOMPARE(rowCount(m_work + "/" + db), rowCount(m_work + "/hostile/good.sqlite"));
        const QDir rejected(m_work + "/hostile/rejected");
        // Exactly one reason file per page. The page itself is copied too, except for the
        // oversized one.
        QCOMPARE(rejected.entryList({"*" + QFileInfo(file).fileName() + ".reason"}).size(), 1);
        QCOMPARE(rejected.entryList({"*" + QFileInfo(file).fileName()}).size(), page.isEmpty() ? 0 : 1);
    }

    // rejected/ holds copies of pages from anywhere: never written through a
    // link, never made in a folder others can write to, and its reasons,
    // which quote the page, cannot forge log lines.
    void rejectedFolderIsPrivate_data()
    {
        QTest::addColumn<QString>("trap"); // "link", "shared", "escape"
        QTest::newRow("link at the reason file") << "link";
        QTest::newRow("database in a shared folder") << "shared";
        QTest::newRow("control characters in the reason") << "escape";
    }

    void rejectedFolderIsPrivate()
    {
        QFETCH(QString, trap);
        const QString dir = m_work + "/trap-" + trap;
        QVERIFY(QDir().mkpath(dir));
        // Two properties share a name that contains the 0x1b character. The duplicate gets the
        // page rejected, and its reason quotes that name.
        const QByteArray page =
            "<dtag-property name=\"A\x1b[2J\">1</dtag-property>"
            "<dtag-property name=\"A\x1b[2J\">2</dtag-property>";
        QVERIFY(writeFile(dir + "/in/p.html", page));
        const QString target = dir + "/target";
        QVERIFY(writeFile(target, "untouched"));
        // The folder holding the store is made writable by others; no rejected folder may then be
        // made in it.
        if (trap == "shared")
            QVERIFY(
                QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOther | QFile::ExeOther));
        if (trap == "link") {
            QVERIFY(QDir().mkpath(dir + "/rejected"));
            // The reason file's name is the first 16 hex digits of the page's SHA-256, a dash and
            // "p.html.reason"; a link to target is placed at that name.
            const QByteArray digest =
                QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex().left(16);
            QVERIFY(QFile::link(target, dir + "/rejected/" + digest + "-p.html.reason"));
        }
        const ToolRun run = ingest({"--db", "sqlite:" + dir + "/store.sqlite", dir + "/in"});
        QVERIFY2(run.output.endsWith("rejected 1\n") && !run.output.contains('\x1b'), qPrintable(run.output));
        // The 0x1b character appears in the output as %1B.
        QVERIFY2(run.output.contains("A%1B[2J"), qPrintable(run.output));
        // Nothing was written through the link.
        QCOMPARE(readFile(target), QByteArray("untouched"));
        QCOMPARE(QFileInfo::exists(dir + "/rejected"), trap != "shared");
        // QDir::System is included in the listing so that a link would be listed as well.
        if (trap == "link") // the link's own place got the reason
            QCOMPARE(QDir(dir + "/rejected")
                         .entryInfoList({"*.reason"}, QDir::Files | QDir::System)
                         .value(0)
                         .isSymLink(),
                     false);
        if (trap == "escape") {
            // The reason file holds the quoted name without the raw 0x1b character.
            const QStringList reasons = QDir(dir + "/rejected").entryList({"*.reason"});
            QCOMPARE(reasons.size(), 1);
            QVERIFY(!readFile(dir + "/rejected/" + reasons.first()).contains('\x1b'));
        }
    }

    // Ingest beside the upload: a page the database refused is tried again,
    // and the upload was answered all the same.
    void receiverTriesAgainWhatTheDatabaseRefused()
    {
        const QString db = m_work + "/received.sqlite";
        // Creates the store's tables, so the trigger has a table to attach to.
        QVERIFY(ingest({"--db", "sqlite:" + db, "hostile/none"}).output.endsWith("rejected 0\n"));
        // The trigger refuses every insert into report until it is dropped.
        sqlite(db, "CREATE TRIGGER refuse BEFORE INSERT ON report BEGIN SELECT RAISE(ABORT, 'refused'); END");
        TestServer server;
        // The server ingests each upload into the store.
        QVERIFY2(server.start({"--ingest", "sqlite:" + db}), qPrintable(server.error()));
        for (const char *page : {"a", "b"}) {
            const ToolRun sent = send(server, QStringLiteral("pages/%1.html").arg(page));
            QVERIFY2(sent.exitCode == 0, qPrintable(sent.output));
            // Once the first upload has failed to be stored, the trigger is dropped, so the retry
            // and the second upload succeed.
            if (*page == 'a') {
                QTRY_VERIFY_WITH_TIMEOUT(server.log().contains("ingest 000001: failed"), 20000);
                sqlite(db, "DROP TRIGGER refuse");
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(server.log().contains("ingest 000001: ingested 1"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(server.log().contains("ingest 000002: ingested 1"), 20000);
        // The log must say the failed page will be tried again.
        QVERIFY2(server.log().contains("0; tried again later"), qPrintable(server.log()));
        // Both upload folders are already present when read again.
        QCOMPARE(ingest({"--db", "sqlite:" + db, server.dataDir()}).output,
                 QStringLiteral("ingested 0, already present 2, rejected 0\n"));
    }

    // A lock held on the tables delays neither the lookup nor the upload;
    // the page is stored once the lock is gone.
    void heldLockDelaysNoUpload()
    {
        QVERIFY2(m_postgres.createDatabase("locked"), qPrintable(m_postgres.error()));
        const QString url = m_postgres.url("locked");
        QVERIFY(ingest({"--db", url, "hostile/none"}).output.endsWith("rejected 0\n"));
        CrvB_DatabaseUrl where;
        QString error;
        QVERIFY(where.parse(url, &error));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "lock");
            db.setHostName(where.host);
            db.setUserName(where.user);
            db.setDatabaseName(where.database);
            // The transaction keeps the lock until the rollback below.
            QVERIFY2(db.open() && db.transaction(), qPrintable(db.lastError().text()));
            QSqlQuery lock(db);
            // ACCESS EXCLUSIVE blocks every other access to report, reads included.
            QVERIFY(lock.exec("LOCK TABLE report IN ACCESS EXCLUSIVE MODE"));
            TestServer server;
            QVERIFY2(server.start({"--ingest", url}), qPrintable(server.error()));
            QElapsedTimer held;
            held.start();
            // The upload is still answered while the page cannot be stored.
            const ToolRun sent = send(server, "pages/a.html");
            QVERIFY2(sent.exitCode == 0 && sent.output.contains("Thank you"), qPrintable(sent.output));
            // The redirect lookup answers while the lock is held.
            const ToolRun lookup = runStaged(
                "vancurl",
                {"--cacert", server.caFile(),
                 server.baseUrl() + "/cgi-bin/SW_Docs_Redirect/sw_docs_redirect?topic=corvidupload"},
                m_work);
            QVERIFY2(lookup.output.contains("URL=https://"), qPrintable(lookup.output));
            // Answered while the page could not be stored yet.
            QVERIFY2(!server.log().contains("ingest 000001: ingested 1"), qPrintable(server.log()));
            // Releases the lock; the waiting ingest then stores the page within the timeout.
            QVERIFY(db.rollback());
            QTRY_VERIFY_WITH_TIMEOUT(server.log().contains("ingest 000001: ingested 1"), 30000);
        }
        QSqlDatabase::removeDatabase("lock");
    }
};

QTEST_GUILESS_MAIN(TestIngest)
#include "tst_ingest.moc"
