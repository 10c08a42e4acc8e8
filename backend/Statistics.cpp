/*
 * Answers a fixed set of named statistics questions over the report store. run() finds a question
 * by name and puts a common table "chosen" in front of its SQL; chosen() builds that table from
 * the date range and the question's Reads rule. run() then executes the query, normalises each
 * cell by its column Kind and sorts the rows by the count column, largest first. queries() and
 * describe() list the questions in table order, and extent() counts the reports and projects in a
 * range. The SQL uses window functions and casts to BIGINT and DOUBLE PRECISION, so the database
 * must support them.
 */
#include "Statistics.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

using Kind = CrvB_Statistics::Kind;

// Which reports a question reads.
enum class Reads {
    All,           // every report in the range
    LatestProject, // each project's latest report in the range
    LatestUser     // each user's latest report per product version in the range
};

// columns, headings and kinds run parallel, one entry per selected column, in the order the SQL
// selects them. sortColumn indexes them, and its cells are compared as whole numbers.
struct Question
{
    const char *name;
    const char *title;
    Reads reads;
    const char *sql; // reads the table "chosen": the reports of `reads`
    QStringList columns;
    QStringList headings;
    QVector<Kind> kinds;
    int sortColumn; // sorted by this count, largest first, then by the texts
};

// A report without a ProjectID (or RandomID) is a project (user) of its own.
#define PROJECT_KEY "COALESCE(project_id, '#' || id)"

// Built once; its order is the order of queries() and describe(). In "tools" the average pairs
// seconds and runs row by row. Example: rows (4 runs, 20 s), (no runs, 10 s) and (2 runs, no
// seconds) give 20 / 4 = 5.0. NULLIF turns a zero run total into a null average rather than a
// division by zero. "help" counts users by RandomID, and a report without one counts as a user of
// its own.
const QVector<Question> &questions()
{
    static const QVector<Question> list = {
        {"families",
         "Reports and projects per target family",
         Reads::All,
         "SELECT target_family, COUNT(*), COUNT(DISTINCT " PROJECT_KEY ") FROM chosen GROUP BY target_family",
         {"family", "reports", "projects"},
         {"Target family", "Reports", "Projects"},
         {Kind::Text, Kind::Integer, Kind::Integer},
         1},
        {"devices",
         "Reports and projects per device",
         Reads::All,
         "SELECT target_family, target_device, target_package, target_speed, COUNT(*), "
         "COUNT(DISTINCT " PROJECT_KEY ") FROM chosen GROUP BY target_family, target_device, target_package, "
         "target_speed",
         {"family", "device", "package", "speed", "reports", "projects"},
         {"Family", "Device", "Package", "Speed grade", "Reports", "Projects"},
         {Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::Integer, Kind::Integer},
         4},
        {"products",
         "Reports and projects per product version and operating system",
         Reads::All,
         "SELECT product_version, os_platform, COUNT(*), COUNT(DISTINCT " PROJECT_KEY
         ") FROM chosen GROUP BY product_version, os_platform",
         {"product_version", "os", "reports", "projects"},
         {"Product version", "Operating system", "Reports", "Projects"},
         {Kind::Text, Kind::Text, Kind::Integer, Kind::Integer},
         2},
        {"tools",
         "Tool runs",
         Reads::LatestProject,
         // The average divides the seconds of the rows that give both counts
         // by their runs: a row without a run count adds no seconds.
         "SELECT s.tool, CAST(COALESCE(SUM(s.runs), 0) AS BIGINT), CAST(COALESCE(SUM(s.failed), 0) AS "
         "BIGINT), "
         "CAST(COALESCE(SUM(s.cancelled), 0) AS BIGINT), "
         "CAST(SUM(CASE WHEN s.runs IS NOT NULL THEN s.total_seconds END) AS DOUBLE PRECISION) "
         "/ CAST(NULLIF(SUM(CASE WHEN s.total_seconds IS NOT NULL THEN s.runs END), 0) AS DOUBLE PRECISION) "
         "FROM run_statistic s JOIN chosen c ON c.id = s.report_id GROUP BY s.tool",
         {"tool", "runs", "failed", "cancelled", "average_seconds"},
         {"Tool", "Runs", "Failed", "Cancelled", "Seconds per run"},
         {Kind::Text, Kind::Integer, Kind::Integer, Kind::Integer, Kind::Decimal},
         1},
        {"options",
         "Command-line options per tool",
         Reads::LatestProject,
         "SELECT l.tool, o.option_name, COUNT(*), COUNT(DISTINCT o.report_id) FROM command_option o "
         "JOIN chosen c ON c.id = o.report_id "
         "JOIN command_line l ON l.report_id = o.report_id AND l.line_no = o.line_no "
         "GROUP BY l.tool, o.option_name",
         {"tool", "option", "command_lines", "projects"},
         {"Tool", "Option", "Command lines", "Projects"},
         {Kind::Text, Kind::Text, Kind::Integer, Kind::Integer},
         2},
        {"cores",
         "Core instances per core type",
         Reads::LatestProject,
         "SELECT k.core_type, COUNT(*), COUNT(DISTINCT k.report_id) FROM core k "
         "JOIN chosen c ON c.id = k.report_id GROUP BY k.core_type",
         {"core_type", "instances", "projects"},
         {"Core type", "Instances", "Projects"},
         {Kind::Text, Kind::Integer, Kind::Integer},
         1},
        {"help",
         "Help searches per search term",
         Reads::LatestUser,
         "SELECT h.term, CAST(COALESCE(SUM(h.hits), 0) AS BIGINT), COUNT(DISTINCT COALESCE(c.random_id, '#' "
         "|| c.id)) FROM help_entry h JOIN chosen c ON c.id = h.report_id "
         "WHERE h.list IN ('SearchFoundList', 'SearchNotFoundList') GROUP BY h.term",
         {"term", "count", "users"},
         {"Search term", "Searches", "Users"},
         {Kind::Text, Kind::Integer, Kind::Integer},
         1},
    };
    return list;
}

QString ruleOf(Reads reads)
{
    // The text of each rule, shown by describe() and stored in a table's rule. A value outside the
    // enum gives an empty text.
    switch (reads) {
    case Reads::All:
        return QStringLiteral("every report counts; projects counts each ProjectID once");
    case Reads::LatestProject:
        return QStringLiteral(
            "each project's latest report only: highest ProjectIteration, then latest generation date, "
            "then latest arrival");
    case Reads::LatestUser:
        return QStringLiteral(
            "each user's (RandomID's) latest report per product version only: latest generation date, "
            "then latest arrival");
    }
    return QString();
}

QString literal(const QDate &date)
{
    // A quoted timestamp literal for the start of `date`, as 'YYYY-MM-DD 00:00:00'. Only the
    // date's ISO form goes into the SQL text.
    return QLatin1Char('\'') + date.toString(Qt::ISODate) + QLatin1String(" 00:00:00'");
}

// The condition on `report` for `range`, after "WHERE 1 = 1".
QString rangeCondition(const CrvB_Statistics::Range &range)
{
    QString sql;
    // A null bound leaves that side open; both bounds null give an empty condition.
    if (!range.since.isNull())
        sql += QLatin1String(" AND generated_at >= ") + literal(range.since);
    // `until` counts as a whole day: the bound is midnight of the next day, so a report generated
    // late on the until day is still in range.
    if (!range.until.isNull())
        sql += QLatin1String(" AND generated_at < ") + literal(range.until.addDays(1));
    return sql;
}

// The reports a question reads, as the common table "chosen".
QString chosen(Reads reads, const CrvB_Statistics::Range &range)
{
    // Every report in the range, with all its columns and none dropped.
    if (reads == Reads::All)
        return QLatin1String("WITH chosen AS (SELECT * FROM report WHERE 1 = 1") + rangeCondition(range)
               + QLatin1String(") ");
    // Only the columns the choice and the questions need: the window sorts
    // every report in the range.
    const QString inRange = QLatin1String(
                                "SELECT id, project_id, random_id, product_version, iteration, generated_at, "
                                "arrived_at FROM report WHERE 1 = 1")
                            + rangeCondition(range);
    // Reports are grouped by project, or by user and product version. A missing key falls back to
    // '#' plus the report id, so such a report forms a group of its own and is always chosen.
    const QString partition = reads == Reads::LatestProject
                                  ? QStringLiteral(PROJECT_KEY)
                                  : QStringLiteral("COALESCE(random_id, '#' || id), product_version");
    // Only LatestProject ranks by iteration. "iteration IS NULL" puts reports that have an
    // iteration ahead of those without, and then the highest iteration comes first. The fixed part
    // that follows puts known generation dates first, newest first, then the latest arrival. The
    // id is the last tie-break, so the choice does not depend on row order.
    const QString order =
        reads == Reads::LatestProject ? QStringLiteral("iteration IS NULL, iteration DESC, ") : QString();
    // ROW_NUMBER gives 1 to the first report of each group under that order, and chosen keeps only
    // those rows. The order part ends in ", " so that it joins the fixed terms directly.
    return QStringLiteral(
               "WITH ranked AS (SELECT r.*, ROW_NUMBER() OVER (PARTITION BY %1 ORDER BY %2"
               "generated_at IS NULL, generated_at DESC, arrived_at DESC, id DESC) AS latest FROM (%3) r), "
               "chosen AS (SELECT * FROM ranked WHERE latest = 1) ")
        .arg(partition, order, inRange);
}

// Null stays null. Text and Integer cells are converted from whatever type the driver returns. A
// Decimal is rounded to one decimal place: 5.26 becomes round(52.6) / 10 = 5.3. A Decimal that is
// not a finite number becomes null.
QVariant normalised(const QVariant &value, Kind kind)
{
    if (value.isNull())
        return QVariant();
    switch (kind) {
    case Kind::Text:
        return value.toString();
    case Kind::Integer:
        return QVariant(value.toLongLong());
    case Kind::Decimal:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return QVariant();
    return std::round(number * 10) / 10;
}

// A generation date as YYYY-MM-DD, from either engine's form.
QString day(const QVariant &value)
{
    if (value.isNull())
        return QString();
    // A QDateTime is formatted as a date. Any other value is taken as text whose first ten
    // characters are the date, as in "YYYY-MM-DD hh:mm:ss".
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString().left(10);
}

} // namespace

QStringList CrvB_Statistics::queries()
{
    // Names in the order of questions(); run() lists them in its error for an unknown name.
    QStringList names;
    for (const Question &q : questions())
        names.append(QLatin1String(q.name));
    return names;
}

QString CrvB_Statistics::describe()
{
    // Each query's name, then its title, columns and rule wrapped at 79
    // columns under an indent of 13.
    QString text;
    // Each entry starts with two spaces and the name padded to 11 characters, so its text begins
    // at column 13, where wrapped lines also start.
    for (const Question &q : questions()) {
        const QString words = QStringLiteral("%1 (%2); %3.")
                                  .arg(QString::fromLatin1(q.title).toLower(),
                                       q.columns.join(QLatin1String(", ")), ruleOf(q.reads));
        QString line = QStringLiteral("  ") + QString::fromLatin1(q.name).leftJustified(11);
        for (const QString &word : words.split(QLatin1Char(' '))) {
            // A word that would pass column 79 starts a new line, unless the line holds no word
            // yet, so a word too long for the space still gets a line of its own. Each word after
            // the first on a line gets one space before it. The first word needs none, because the
            // padding already ends in spaces.
            if (line.size() + word.size() + 1 > 79 && line.size() > 13) {
                text += line + QLatin1Char('\n');
                line = QString(13, QLatin1Char(' '));
            } else if (line.size() > 13) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

bool CrvB_Statistics::run(const QSqlDatabase &db, const QString &query, const Range &range, Table &table,
                          QString *error)
{
    // An exact, case-sensitive match on the name; an unknown name fails without touching `table`.
    const auto question = std::find_if(questions().cbegin(), questions().cend(),
                                       [&](const Question &q) { return query == QLatin1String(q.name); });
    if (question == questions().cend()) {
        *error = QStringLiteral("unknown question \"%1\" (one of: %2)")
                     .arg(query, queries().join(QLatin1String(", ")));
        return false;
    }
    // Reset so that nothing of a previous answer remains; the chart uses the sort column.
    table = Table();
    table.query = query;
    table.title = QLatin1String(question->title);
    table.rule = ruleOf(question->reads);
    table.columns = question->columns;
    table.headings = question->headings;
    table.kinds = question->kinds;
    table.chartColumn = question->sortColumn;

    QSqlQuery sql(db);
    // Rows are read once, in order, so the driver need not keep them.
    sql.setForwardOnly(true);
    // The statement is the chosen table followed directly by the question's SELECT. On failure the
    // database's message goes into the error.
    if (!sql.exec(chosen(question->reads, range) + QLatin1String(question->sql))) {
        *error = QStringLiteral("cannot answer \"%1\": %2").arg(query, sql.lastError().text().trimmed());
        return false;
    }
    while (sql.next()) {
        QVariantList row;
        // Exactly columns.size() cells per row, each normalised by its column's kind.
        for (int i = 0; i < table.columns.size(); ++i)
            row.append(normalised(sql.value(i), table.kinds.at(i)));
        table.rows.append(row);
    }
    // Texts in code-point order, a missing text (null) after every text.
    const int count = question->sortColumn;
    // Counts compare as whole numbers, so a null count sorts like 0. Ties are ordered by the text
    // columns from left to right. Number columns other than the count are ignored, so rows that
    // match on the count and every text compare equal.
    std::sort(table.rows.begin(), table.rows.end(), [&](const QVariantList &a, const QVariantList &b) {
        if (a.at(count).toLongLong() != b.at(count).toLongLong())
            return a.at(count).toLongLong() > b.at(count).toLongLong();
        for (int i = 0; i < a.size(); ++i) {
            if (table.kinds.at(i) != Kind::Text)
                continue;
            // A null text sorts after any text.
            if (a.at(i).isNull() != b.at(i).isNull())
                return b.at(i).isNull();
            if (a.at(i).toString() != b.at(i).toString())
                return a.at(i).toString() < b.at(i).toString();
        }
        return false;
    });
    return true;
}

bool CrvB_Statistics::extent(const QSqlDatabase &db, const Range &range, Extent &extent, QString *error)
{
    QSqlQuery sql(db);
    sql.setForwardOnly(true);
    // Returns one row: the number of reports, the number of projects (a report without ProjectID
    // counts as a project of its own), and the earliest and latest generation date in the range.
    if (!sql.exec(QLatin1String("SELECT COUNT(*), COUNT(DISTINCT " PROJECT_KEY
                                "), MIN(generated_at), MAX(generated_at) FROM report WHERE 1 = 1")
                  + rangeCondition(range))
        || !sql.next()) {
        *error = QStringLiteral("cannot count the reports: %1").arg(sql.lastError().text().trimmed());
        return false;
    }
    extent.reports = sql.value(0).toLongLong();
    extent.projects = sql.value(1).toLongLong();
    // With no report in the range MIN and MAX are null, so first and last stay empty.
    extent.first = day(sql.value(2));
    extent.last = day(sql.value(3));
    return true;
}
