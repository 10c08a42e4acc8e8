/*
 * Writes parsed pages into a SQLite or PostgreSQL store and keeps its schema and its retention.
 * open() connects, makes or checks the tables, and prepares one Statements set per connection.
 * Ingesting then runs beginBatch(), store() for each page, and commitBatch(). A small page is
 * queued in the RowWriters under the savepoint "batch". A large page is written under a savepoint
 * of its own. When a queued write fails, everything rolls back to "batch" and the pending pages
 * are stored one by one. takeSettled() then hands back those whose outcome changed. On PostgreSQL
 * the tables are partitioned by arrival month, made with addMonth() outside a batch and dropped by
 * removeBefore().
 */
#include "Store.h"

#include "Schema.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Numbers the connection names, so that every store in the process, in any thread, gets its own
// QtSql connection.
QAtomicInteger<quint64> connectionCount;

QString errorText(const QSqlError &error)
{
    return error.text().trimmed();
}

// Named placeholders ":p0", ":p1", ...: QtSql binds a value by name several
// times as fast as by position, which formats the position as a name first.
const int MaxPlaceholders = 2048;

// The names are built once, for indexes 0 to 2047, and at() asserts on any larger index. A SQLite
// writer uses at most 1024 of them per statement, and an array writer uses one per column.
const QString &placeholder(int index)
{
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < MaxPlaceholders; ++i)
            list.append(QStringLiteral(":p%1").arg(i));
        return list;
    }();
    return names.at(index);
}

// For example, placeholders(3, 2) gives ":p3,:p4".
QString placeholders(int from, int count)
{
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list.append(placeholder(i));
    return list.join(QLatin1Char(','));
}

// Keeps a value the page left out (null QString) as SQL NULL, and a given empty text as a text.
QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The first day of the month of an arrival time ("YYYY-MM-DD HH:MM:SS").
QString monthOf(const QString &arrivedAt)
{
    // Relies on the fixed "yyyy-MM-dd HH:mm:ss" form that arrivedAt() writes, so "YYYY-MM-15
    // 10:00:00" gives "YYYY-MM-01".
    return arrivedAt.left(7) + QLatin1String("-01");
}

// The tables partitioned by month on PostgreSQL, the report first.
const QStringList &partitionedTables()
{
    // addMonth() makes the partitions in this order, removeBefore() drops them in this order, and
    // on SQLite it deletes rows from these tables in this order.
    static const QStringList tables{"report",         "usage_group",      "usage_item",  "command_line",
                                    "command_option", "run_statistic",    "help_entry",  "core",
                                    "core_parameter", "project_property", "source_type", "page_value"};
    return tables;
}

// The PostgreSQL type of a column of the tables written.
QString columnType(const QString &column)
{
    // Used only for the casts of the unnest() arrays. A column not listed here is integer when its
    // name ends in "_no", as with "group_no", and text otherwise, as with "sha256" or "name".
    static const QHash<QString, QString> types{{"id", "bigint"},
                                               {"report_id", "bigint"},
                                               {"page_bytes", "bigint"},
                                               {"iteration", "bigint"},
                                               {"runs", "bigint"},
                                               {"completed", "bigint"},
                                               {"failed", "bigint"},
                                               {"cancelled", "bigint"},
                                               {"hits", "bigint"},
                                               {"files", "bigint"},
                                               {"arrival_month", "date"},
                                               {"generated_at", "timestamp"},
                                               {"arrived_at", "timestamp"},
                                               {"total_seconds", "double precision"},
                                               {"average_seconds", "double precision"},
                                               {"level", "integer"}};
    return types.value(column, column.endsWith(QLatin1String("_no")) ? QStringLiteral("integer")
                                                                     : QStringLiteral("text"));
}

// `value` as an element of a PostgreSQL array literal: NULL, a number, or a
// text in double quotes with its quotes and backslashes escaped. The literal
// is bound as one value, never part of the statement.
void appendElement(QString &array, const QVariant &value)
{
    // Only SQL-null variants become NULL. Given empty texts reach the quoting below and become "".
    if (!value.isValid() || value.isNull()) {
        array += QLatin1String("NULL");
        return;
    }
    // Whole numbers are written in decimal, and doubles with 17 significant digits so they read
    // back exactly. Any other type goes through toString() as quoted text.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        array += QString::number(value.toLongLong());
        return;
    case QMetaType::Double:
        array += QString::number(value.toDouble(), 'g', 17);
        return;
    default:
        break;
    }
    const QString text = value.toString();
    array += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            array += QLatin1Char('\\');
        array += c;
    }
    array += QLatin1Char('"');
}

// The rows of one table, written with as few statements as possible. On
// SQLite: inserts of many rows at a time as they come, then of half as many,
// a quarter, ... one for the rest. On PostgreSQL: each column's values as one
// array, the rows made by unnest(), thousands a statement (a value bound
// apart costs the client and the server several times as much). Each
// statement is prepared once. The rows of several pages share statements in
// a batch; a large page is never held whole as bound values. Each row starts
// with the lead values (its report, its month).
class RowWriter
{
public:
    // The head is "INSERT INTO table (columns) ". For arrays it is followed by a SELECT from
    // unnest() with one array placeholder per column, :p0 for the first. On SQLite a statement
    // holds up to 1024 values, bounded to 1 to 256 rows: width 6 gives 170 rows, width 2 gives
    // 256.
    RowWriter(const QSqlDatabase &db, const QString &table, const QStringList &columns, bool arrays)
        : m_db(db)
        , m_head(QStringLiteral("INSERT INTO %1 (%2) ").arg(table, columns.join(QLatin1String(", "))))
        , m_width(int(columns.size()))
        , m_maxRows(arrays ? 2000 : qBound(1, 1024 / m_width, 256))
        , m_arrays(arrays)
    {
        if (arrays) {
            QStringList casts;
            for (int i = 0; i < m_width; ++i)
                casts.append(
                    QStringLiteral("CAST(%1 AS %2[])").arg(placeholder(i), columnType(columns.at(i))));
            m_head +=
                QLatin1String("SELECT * FROM unnest(") + casts.join(QLatin1String(", ")) + QLatin1Char(')');
        }
    }

    // Forgets the rows not written and the failure.
    void reset()
    {
        // Called before a page or batch starts and after a rollback, so rows of a rolled-back
        // attempt are never written later.
        m_values.clear();
        m_error.clear();
        m_failed = false;
    }

    // The values that start each following row.
    void setLead(const QVariantList &lead) { m_lead = lead; }

    // A row is the lead followed by the given values. The writer flushes exactly when m_maxRows
    // rows are held. After a failure it drops every row until reset().
    void add(std::initializer_list<QVariant> values)
    {
        if (m_failed)
            return;
        m_values.append(m_lead);
        m_values.append(values);
        Q_ASSERT(m_values.size() % m_width == 0);
        if (m_values.size() == m_maxRows * m_width)
            write();
    }

    // The same as above for a list, which is how the report's values arrive.
    void add(const QVariantList &values)
    {
        if (m_failed)
            return;
        m_values.append(m_lead);
        m_values.append(values);
        Q_ASSERT(m_values.size() % m_width == 0);
        if (m_values.size() == m_maxRows * m_width)
            write();
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

    // Writes the rows not written yet; false with `error` when any failed.
    bool finish(QString *error)
    {
        // Writes what add() left below a full statement. The result also reports a failure from a
        // write that add() triggered earlier.
        write();
        if (m_failed)
            *error = m_error;
        return !m_failed;
    }

private:
    // m_values holds the rows one after another, m_width values each.
    void write()
    {
        const int rows = int(m_values.size()) / m_width;
        // One statement takes every held row. Each column is bound as one array text: rows (1,"a")
        // and (1,"b") give :p0 = {1,1} and :p1 = {"a","b"}.
        if (m_arrays) {
            if (rows > 0) {
                QSqlQuery &query = statement(0);
                for (int column = 0; column < m_width; ++column) {
                    QString array(QLatin1Char('{'));
                    for (int row = 0; row < rows; ++row) {
                        if (row > 0)
                            array += QLatin1Char(',');
                        appendElement(array, m_values.at(row * m_width + column));
                    }
                    array += QLatin1Char('}');
                    query.bindValue(placeholder(column), array);
                }
                if (!query.exec()) {
                    m_error = errorText(query.lastError());
                    m_failed = true;
                }
            }
            // The values are dropped even after a failure; m_failed keeps the failure.
            m_values.clear();
            return;
        }
        int done = 0;
        // Held rows go out in halving chunks, each chunk size with its own cached statement. With
        // m_maxRows 170 and 100 rows left, that is one insert of 85 rows, then 10, then 5. Writing
        // stops at the first failure.
        for (int chunk = m_maxRows; chunk >= 1 && !m_failed; chunk /= 2) {
            for (; rows - done >= chunk && !m_failed; done += chunk) {
                QSqlQuery &query = statement(chunk);
                for (int i = 0; i < chunk * m_width; ++i)
                    query.bindValue(placeholder(i), bindable(m_values.at(done * m_width + i)));
                if (!query.exec()) {
                    m_error = errorText(query.lastError());
                    m_failed = true;
                }
            }
        }
        m_values.clear();
    }

    // A text column is never bound NULL by accident: QtSql binds a null
    // QString as NULL, and a page's empty values are texts.
    static QVariant bindable(const QVariant &value)
    {
        // Turns a null QString into an empty one. Absent values are passed as an invalid QVariant
        // (textOrNull()), so they still bind as NULL.
        return value.typeId() == QMetaType::QString
                       && static_cast<const QString *>(value.constData())->isNull()
                   ? QVariant(QLatin1String(""))
                   : value;
    }

    // The insert of `rows` rows; for arrays (any number of rows), 0.
    QSqlQuery &statement(int rows)
    {
        // Statements are cached by row count, and array writers use the single key 0. A statement
        // whose prepare failed moves to m_unprepared, so its slot stays empty and the next call
        // prepares it again. Executing the unprepared query fails and marks the writer failed.
        std::unique_ptr<QSqlQuery> &query = m_statements[rows];
        if (!query) {
            QStringList values;
            for (int row = 0; row < rows; ++row)
                values.append(QLatin1Char('(') + placeholders(row * m_width, m_width) + QLatin1Char(')'));
            query.reset(new QSqlQuery(m_db));
            // Prepared anew next time should it fail (in a transaction that
            // failed, PostgreSQL prepares nothing).
            if (!query->prepare(
                    m_arrays ? m_head : m_head + QLatin1String("VALUES ") + values.join(QLatin1Char(',')))) {
                m_unprepared.reset(query.release());
                return *m_unprepared;
            }
        }
        return *query;
    }

    QSqlDatabase m_db;
    QString m_head;
    int m_width;
    int m_maxRows;
    bool m_arrays;
    // Prepended to every row: the report id, and on PostgreSQL also the arrival month.
    QVariantList m_lead;
    QVariantList m_values;
    QString m_error;
    bool m_failed = false;
    std::map<int, std::unique_ptr<QSqlQuery>> m_statements;
    std::unique_ptr<QSqlQuery> m_unprepared; // whose preparing failed
};

// The order must match the values that reportValues() builds: digest, size, each property column,
// then the eight values it appends, in the same order.
QStringList reportColumns()
{
    QStringList columns{QStringLiteral("sha256"), QStringLiteral("page_bytes")};
    columns += CrvB_ReportRecord::propertyColumns().values();
    columns += {QStringLiteral("iteration"),   QStringLiteral("generated_at"), QStringLiteral("arrived_at"),
                QStringLiteral("received_at"), QStringLiteral("domain"),       QStringLiteral("regid"),
                QStringLiteral("source"),      QStringLiteral("ingested_at")};
    return columns;
}

// The columns of a table of rows: its report, on PostgreSQL its month, then
// its own.
QStringList rowColumns(bool postgres, const QStringList &own)
{
    // On PostgreSQL arrival_month comes second so that each row lands in its report's month
    // partition.
    return (postgres ? QStringList{"report_id", "arrival_month"} : QStringList{"report_id"}) + own;
}

// The rows a page gives all tables.
qsizetype rowCount(const CrvB_ReportRecord &r)
{
    // Counts every row a page adds besides its report and digest rows; options are counted over
    // all command lines.
    qsizetype options = 0;
    for (const auto &line : r.commandLines)
        options += line.options.size();
    return r.groups.size() + r.items.size() + r.commandLines.size() + options + r.runs.size()
           + r.helpEntries.size() + r.cores.size() + r.coreParameters.size() + r.projectProperties.size()
           + r.sourceTypes.size() + r.others.size();
}

// A page of more rows is not kept for the end of its batch but written under
// a savepoint of its own: it is never held twice over.
const qsizetype MaxQueuedPageRows = 20000;

} // namespace

// The statements of one connection: the report's insert, the lookup by
// digest and a row writer per table.
class CrvB_Store::Statements
{
public:
    // The reports writer starts with the id column because queued pages draw their ids ahead of
    // time, while report, the prepared insert, lets the database give the id. digest writes
    // page_digest rows from queued and single pages alike.
    Statements(const QSqlDatabase &db, bool pg)
        : report(db)
        , find(db)
        , reports(db, "report", QStringList{"id"} + reportColumns(), pg)
        , digest(db, "page_digest", {"sha256", "report_id", "arrived_at"}, pg)
        , group(db, "usage_group", rowColumns(pg, {"group_no", "section", "name"}), pg)
        , item(db, "usage_item", rowColumns(pg, {"item_no", "group_no", "level", "name", "value"}), pg)
        , commandLine(db, "command_line", rowColumns(pg, {"line_no", "tool", "command_line"}), pg)
        , option(db, "command_option", rowColumns(pg, {"line_no", "option_name"}), pg)
        , run(db, "run_statistic",
              rowColumns(pg, {"row_no", "tool", "runs", "completed", "failed", "cancelled", "total_seconds",
                              "average_seconds", "last_run"}),
              pg)
        , help(db, "help_entry", rowColumns(pg, {"entry_no", "list", "term", "hits"}), pg)
        , core(db, "core", rowColumns(pg, {"core_no", "core_type"}), pg)
        , parameter(db, "core_parameter", rowColumns(pg, {"parameter_no", "core_no", "name", "value"}), pg)
        , property(db, "project_property", rowColumns(pg, {"property_no", "kind", "name", "value"}), pg)
        , sourceType(db, "source_type", rowColumns(pg, {"type_no", "source_type", "files"}), pg)
        , other(db, "page_value", rowColumns(pg, {"value_no", "tag", "name", "path", "value"}), pg)
    {
    }

    // The report insert binds by name, :p0 onwards, and returns the new id. The digest lookup
    // binds by position. The caller reports db.lastError() when either prepare fails.
    bool prepare()
    {
        const QStringList columns = reportColumns();
        return report.prepare(
                   QStringLiteral("INSERT INTO report (%1) VALUES (%2) RETURNING id")
                       .arg(columns.join(QLatin1String(", ")), placeholders(0, int(columns.size()))))
               && find.prepare(QStringLiteral("SELECT 1 FROM page_digest WHERE sha256 = ?"));
    }

    // Every writer, the reports' and digests' first.
    QVector<RowWriter *> writers()
    {
        // flushBatch() and the replay after a failure go in this order, so a batch's report and
        // digest rows are written before the rows that refer to them.
        return {&reports, &digest, &group,     &item,     &commandLine, &option, &run,
                &help,    &core,   &parameter, &property, &sourceType,  &other};
    }

    QSqlQuery report, find;
    RowWriter reports, digest;
    RowWriter group, item, commandLine, option, run, help, core, parameter, property, sourceType, other;
};

// The connection is only named here; open() adds it to QtSql.
CrvB_Store::CrvB_Store()
    : m_connection(QStringLiteral("corvid-store-%1").arg(connectionCount.fetchAndAddRelaxed(1)))
{
}

CrvB_Store::~CrvB_Store()
{
    // The prepared queries use the connection, so they go first. The QSqlDatabase handle lives in
    // its own block and is released before removeDatabase(), which Qt wants done while no handle
    // is in use.
    m_statements.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase CrvB_Store::database() const
{
    // false: the connection is looked up, not opened.
    return QSqlDatabase::database(m_connection, false);
}

QString CrvB_Store::schema(CrvB_DatabaseUrl::Engine engine)
{
    const bool pg = engine == CrvB_DatabaseUrl::Engine::PostgreSQL;
    QString sql = QString::fromUtf8(corvidSchemaSql);
    // REPORT_KEY becomes an identity column on PostgreSQL and an INTEGER PRIMARY KEY on SQLite.
    sql.replace(QLatin1String("REPORT_KEY"), pg ? QLatin1String("BIGINT GENERATED BY DEFAULT AS IDENTITY")
                                                : QLatin1String("INTEGER PRIMARY KEY"));
    // PG_ONLY(...), its parentheses balanced: the text inside on PostgreSQL.
    const QLatin1String mark("PG_ONLY(");
    // For each PG_ONLY( mark, the loop counts parentheses until depth 0, leaving end just past the
    // matching ")". "a PG_ONLY(PARTITION BY RANGE (m)) b" becomes "a PARTITION BY RANGE (m) b" on
    // PostgreSQL and "a  b" on SQLite. The search resumes at the same position, so a mark inside
    // the kept text is handled too.
    for (qsizetype at = sql.indexOf(mark); at >= 0; at = sql.indexOf(mark, at)) {
        const qsizetype inside = at + mark.size();
        qsizetype end = inside;
        for (int depth = 1; end < sql.size() && depth > 0; ++end)
            depth += sql.at(end) == QLatin1Char('(') ? 1 : sql.at(end) == QLatin1Char(')') ? -1 : 0;
        Q_ASSERT(end <= sql.size());
        sql.replace(at, end - at, pg ? sql.mid(inside, end - 1 - inside) : QString());
    }
    return sql;
}

bool CrvB_Store::open(const QString &url, bool readOnly, QString *error)
{
    if (!m_url.parse(url, error))
        return false;
    const bool sqlite = m_url.engine == CrvB_DatabaseUrl::Engine::SQLite;
    // A read-only open of a SQLite file that does not exist fails here, with a plain message,
    // before any driver is involved.
    if (sqlite && readOnly && !QFileInfo(m_url.database).isFile()) {
        *error = QStringLiteral("no database file \"%1\"").arg(m_url.database);
        return false;
    }
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
    db.setDatabaseName(m_url.database);
    if (sqlite) {
        // A busy database is waited for up to 30 s before a statement fails.
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000;QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    } else {
        if (!m_url.host.isEmpty())
            db.setHostName(m_url.host);
        if (m_url.port > 0)
            db.setPort(m_url.port);
        db.setUserName(m_url.user);
        db.setPassword(m_url.password);
        db.setConnectOptions(m_url.options);
    }
    // The message shows the URL only through redacted().
    if (!db.open()) {
        *error = QStringLiteral("cannot open the database %1: %2")
                     .arg(CrvB_DatabaseUrl::redacted(url), errorText(db.lastError()));
        return false;
    }
    if (!sqlite) {
        QSqlQuery timeouts(db);
        if (!timeouts.exec(QStringLiteral("SET statement_timeout = %1").arg(StatementTimeoutMs))
            || !timeouts.exec(QStringLiteral("SET lock_timeout = %1").arg(LockTimeoutMs))
            // Not the notices of tables that another process has just made.
            || !timeouts.exec(QStringLiteral("SET client_min_messages = warning"))) {
            *error = QStringLiteral("cannot set the time limits: %1").arg(errorText(timeouts.lastError()));
            return false;
        }
    }
    // A reader creates nothing. It succeeds only when the tables of this schema version are
    // already there.
    if (readOnly) {
        bool present = false;
        if (!checkVersion(&present, error))
            return false;
        if (!present)
            *error = QStringLiteral("the database %1 holds no reports yet: corvid-ingest makes its tables")
                         .arg(CrvB_DatabaseUrl::redacted(url));
        return present;
    }
    if (sqlite) {
        // Write-ahead logging: a commit writes the log without waiting for the
        // disk, and readers (corvid-stats) do not block the writer. A commit
        // lost to a power cut is ingested again from its file.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Each page's savepoint keeps what it changed in a statement
        // journal: in memory, not in a temporary file.
        pragma.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    }
    // The steps are ordered: the tables must exist before the months are listed and before the
    // statements that name those tables are prepared.
    if (!createSchema(error))
        return false;
    if (!sqlite && !loadMonths(error))
        return false;
    // On failure m_statements is left null again.
    m_statements.reset(new Statements(db, !sqlite));
    if (!m_statements->prepare()) {
        *error = QStringLiteral("cannot prepare the statements: %1").arg(errorText(db.lastError()));
        m_statements.reset();
        return false;
    }
    return true;
}

bool CrvB_Store::createSchema(QString *error)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // Another process may make the tables at the same moment; what counts is
    // that they are there afterwards.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool present = false;
        if (!checkVersion(&present, error))
            return false;
        if (present)
            return true;
        bool ok = db.transaction();
        QString failure;
        // Statements are split at ";" followed by a newline. Their "--" comment lines are dropped,
        // and COMMENT ON statements are skipped on SQLite. After the first failure the remaining
        // statements are not run, and the failure text is kept.
        for (const QString &statement : schema(m_url.engine).split(QLatin1String(";\n"))) {
            QString sql;
            for (const QString &line : statement.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    sql += line + QLatin1Char('\n');
            if (m_url.engine == CrvB_DatabaseUrl::Engine::SQLite
                && sql.trimmed().startsWith(QLatin1String("COMMENT ON")))
                continue;
            if (ok && !sql.trimmed().isEmpty() && !query.exec(sql)) {
                ok = false;
                failure = errorText(query.lastError());
            }
        }
        // The version row goes in last, in the same transaction, so it exists only when every
        // table does.
        if (ok
            && query.exec(
                QStringLiteral("INSERT INTO corvid_schema (version) VALUES (%1)").arg(SchemaVersion))
            && db.commit())
            return true;
        // No statement failed, so the version insert or the commit did.
        if (failure.isEmpty())
            failure = errorText(query.lastError().isValid() ? query.lastError() : db.lastError());
        db.rollback();
        *error = QStringLiteral("cannot make the tables: %1").arg(failure);
    }
    return false;
}

// There are four cases. No corvid_schema table: true, not present. A table without a version row:
// true, not present. Another version: false with the message. This version: true and present.
bool CrvB_Store::checkVersion(bool *present, QString *error)
{
    QSqlDatabase db = database();
    *present = false;
    if (!db.tables().contains(QStringLiteral("corvid_schema")))
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM corvid_schema")) || !query.next()) {
        *error = QStringLiteral("cannot read the schema version: %1").arg(errorText(query.lastError()));
        return false;
    }
    if (query.value(0).isNull())
        return true; // being made by another process, or its making failed
    const int version = query.value(0).toInt();
    if (version != SchemaVersion) {
        *error = QStringLiteral(
                     "the database holds tables of schema version %1, and this program reads and writes "
                     "version %2 only; ingest the received pages into a new database instead "
                     "(docs/backend.md, \"Older stores\")")
                     .arg(version)
                     .arg(SchemaVersion);
        return false;
    }
    *present = true;
    return true;
}

// Takes the text date form first and then ISO 8601, with no conversion of time zone. Years outside
// 1990 to 2100 give null. The fixed form written sorts and compares as text in time order.
QVariant CrvB_Store::generatedAt(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime time = QDateTime::fromString(trimmed, Qt::TextDate);
    if (!time.isValid())
        time = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!time.isValid() || time.date().year() < 1990 || time.date().year() > 2100)
        return QVariant();
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Accepts a whole number from 0 to 2147483647, with blanks around it allowed: " 12 " gives 12,
// while "-1", "3.5" and "" give null.
QVariant CrvB_Store::iteration(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 && n <= 0x7fffffff ? QVariant(n) : QVariant();
}

// An ISO time the page's sender gives is converted to UTC. It is replaced by now when it is
// unreadable, before 1990, or more than a day ahead of now. The result is therefore always a valid
// time whose month can be partitioned.
QString CrvB_Store::arrivedAt(const QString &receivedAt, const QDateTime &now)
{
    const QDateTime received = QDateTime::fromString(receivedAt.trimmed(), Qt::ISODate).toUTC();
    const bool plausible = received.isValid() && received.date().year() >= 1990 && received <= now.addDays(1);
    return (plausible ? received : now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Drops the error text; used for savepoint steps where only success matters.
bool CrvB_Store::exec(const char *sql)
{
    QSqlQuery query(database());
    return query.exec(QLatin1String(sql));
}

bool CrvB_Store::exec(const QString &sql, QString *error)
{
    QSqlQuery query(database());
    if (query.exec(sql))
        return true;
    *error = errorText(query.lastError());
    return false;
}

// Rebuilds m_months from the catalogue as the set of "YYYY-MM" of each report partition named
// report_YYYY_MM. Partitions with other names are ignored.
bool CrvB_Store::loadMonths(QString *error)
{
    m_months.clear();
    QSqlQuery query(database());
    if (!query.exec(
            QStringLiteral("SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
                           "WHERE i.inhparent = to_regclass('report')"))) {
        *error = QStringLiteral("cannot list the months: %1").arg(errorText(query.lastError()));
        return false;
    }
    static const QRegularExpression name(QStringLiteral("^report_(\\d{4})_(\\d{2})$"));
    while (query.next()) {
        const QRegularExpressionMatch match = name.match(query.value(0).toString());
        if (match.hasMatch())
            m_months.insert(match.captured(1) + QLatin1Char('-') + match.captured(2));
    }
    return true;
}

// SQLite has no partitions, so every month counts as present there.
bool CrvB_Store::hasMonth(const QString &arrivedAt) const
{
    return !postgres() || m_months.contains(arrivedAt.left(7));
}

// Must run outside a batch. The month of arrivedAt and the month after it are both made, so a page
// arriving in the next month finds its partitions already there.
bool CrvB_Store::addMonth(const QString &arrivedAt, QString *error)
{
    Q_ASSERT(!m_inBatch);
    QSqlDatabase db = database();
    const QDate first = QDate::fromString(monthOf(arrivedAt), Qt::ISODate);
    if (!first.isValid()) {
        *error = QStringLiteral("no month in the arrival time \"%1\"").arg(arrivedAt);
        return false;
    }
    if (!db.transaction()) {
        *error = errorText(db.lastError());
        return false;
    }
    // One process at a time makes partitions; the next one finds them made.
    bool ok = exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(0x636f7276), error);
    for (const QDate &month : {first, first.addMonths(1)}) {
        const QString from = month.toString(Qt::ISODate), to = month.addMonths(1).toString(Qt::ISODate);
        const QString suffix = month.toString(QStringLiteral("yyyy_MM"));
        for (const QString &table : partitionedTables())
            ok = ok
                 && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1_%2 PARTITION OF %1 "
                                        "FOR VALUES FROM ('%3') TO ('%4')")
                             .arg(table, suffix, from, to),
                         error);
    }
    // m_months is updated only after the commit, so a rolled-back attempt is tried again next
    // time.
    if (ok && db.commit()) {
        m_months.insert(first.toString(QStringLiteral("yyyy-MM")));
        m_months.insert(first.addMonths(1).toString(QStringLiteral("yyyy-MM")));
        return true;
    }
    if (ok)
        *error = errorText(db.lastError());
    db.rollback();
    *error = QStringLiteral("cannot make the partitions of %1: %2")
                 .arg(first.toString(QStringLiteral("yyyy-MM")), *error);
    return false;
}

bool CrvB_Store::removeBefore(const QDate &before, qlonglong *removed, QString *error)
{
    // before must be the first day of a month. The count returned is of reports, not of rows.
    Q_ASSERT(!m_inBatch && before.day() == 1);
    QSqlDatabase db = database();
    *removed = 0;
    if (postgres()) {
        // The months are listed again, so months made by other processes since open() are removed
        // too.
        if (!loadMonths(error))
            return false;
        QStringList months = m_months.values();
        months.sort();
        // Months are taken in ascending order up to the first one not before before: with before =
        // YYYY-03-01, January and February go and March stays. Each month's reports are counted
        // and its partitions dropped in one transaction of its own, so a failure keeps the months
        // removed before it.
        for (const QString &month : months) {
            if (QDate::fromString(month + QLatin1String("-01"), Qt::ISODate) >= before)
                break;
            const QString suffix = QString(month).replace(QLatin1Char('-'), QLatin1Char('_'));
            QSqlQuery count(db);
            if (!db.transaction()) {
                *error = errorText(db.lastError());
                return false;
            }
            bool ok =
                count.exec(QStringLiteral("SELECT COUNT(*) FROM report_%1").arg(suffix)) && count.next();
            const qlonglong reports = ok ? count.value(0).toLongLong() : 0;
            if (!ok)
                *error = errorText(count.lastError());
            count.finish();
            for (const QString &table : partitionedTables())
                ok = ok && exec(QStringLiteral("DROP TABLE IF EXISTS %1_%2").arg(table, suffix), error);
            if (!ok || !db.commit()) {
                if (ok)
                    *error = errorText(db.lastError());
                db.rollback();
                *error = QStringLiteral("cannot remove the month %1: %2").arg(month, *error);
                return false;
            }
            m_months.remove(month);
            *removed += reports;
        }
        return true;
    }
    // The cut compares as text with arrived_at, which is stored in the same form.
    const QString cut = before.toString(Qt::ISODate) + QLatin1String(" 00:00:00");
    if (!exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS removed_report (id INTEGER PRIMARY KEY)"),
              error))
        return false;
    // Each round, in a write transaction of its own, deletes at most RetentionBatch reports,
    // collected in the per-connection temp table, from every table. A short round ends the loop,
    // so a last round of exactly RetentionBatch reports is followed by one empty round.
    for (;;) {
        // The write lock at once: waits for an ingesting writer's batch.
        if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
        QSqlQuery batch(db);
        bool ok =
            exec(QStringLiteral("DELETE FROM removed_report"), error)
            && exec(QStringLiteral("INSERT INTO removed_report SELECT id FROM report WHERE arrived_at < '%1' "
                                   "LIMIT %2")
                        .arg(cut)
                        .arg(RetentionBatch),
                    error)
            && batch.exec(QStringLiteral("SELECT COUNT(*) FROM removed_report")) && batch.next();
        const qlonglong reports = ok ? batch.value(0).toLongLong() : 0;
        // A failing exec() has already set error. Only a failure of the count sets it here.
        if (!ok && batch.lastError().isValid())
            *error = errorText(batch.lastError());
        batch.finish();
        for (const QString &table : partitionedTables())
            ok = ok
                 && exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT id FROM removed_report)")
                             .arg(table, table == QLatin1String("report") ? "id" : "report_id"),
                         error);
        if (!ok || !db.commit()) {
            if (ok)
                *error = errorText(db.lastError());
            db.rollback();
            *error = QStringLiteral("cannot remove the reports before %1: %2")
                         .arg(before.toString(Qt::ISODate), *error);
            return false;
        }
        *removed += reports;
        if (reports < RetentionBatch)
            return true;
    }
}

// Requires an open store for writing and no pages pending. The savepoint "batch" marks the point
// that storeBatchAlone() and keepBatch() work from. Ids and queued rows start afresh.
bool CrvB_Store::beginBatch(QString *error)
{
    Q_ASSERT(m_pending.isEmpty());
    QSqlDatabase db = database();
    // SQLite: the batch takes the write lock at once (waiting for another
    // writer's batch), so that the ids it draws after the largest stay free.
    m_inBatch = postgres() ? db.transaction() : exec(QStringLiteral("BEGIN IMMEDIATE"), error);
    // exec() has set the error on SQLite; on PostgreSQL it comes from the connection.
    if (!m_inBatch && postgres())
        *error = errorText(db.lastError());
    // What the batch writes together can be rolled back to here, should
    // its pages have to be written one by one.
    if (m_inBatch && !exec(QStringLiteral("SAVEPOINT batch"), error)) {
        db.rollback();
        m_inBatch = false;
    }
    m_oneByOne = false;
    m_nextId = -1;
    for (RowWriter *writer : m_statements->writers())
        writer->reset();
    return m_inBatch;
}

// Stops at the first failing writer. The rest keep their rows until storeBatchAlone() resets them.
bool CrvB_Store::flushBatch(QString *error)
{
    bool ok = true;
    for (RowWriter *writer : m_statements->writers())
        ok = ok && writer->finish(error);
    return ok;
}

// Called after a large page was written on its own behind the queued pages. The batch's queued
// rows are now written, so releasing "batch" and setting it again keeps them if a later rollback
// to "batch" happens. If that fails, the whole transaction is rolled back and the batch is marked
// lost.
void CrvB_Store::keepBatch()
{
    m_pending.clear();
    m_pendingDigests.clear();
    if (!m_batchLost && (!exec("RELEASE SAVEPOINT batch") || !exec("SAVEPOINT batch"))) {
        database().rollback();
        m_batchLost = true;
    }
}

// Discards every queued row, rolls back to "batch", and stores each pending page again through
// store(), which now goes to storePage(). Ids drawn for the queue are free again. A page not
// stored this time goes to m_settled, since its earlier store() call had already answered Stored.
void CrvB_Store::storeBatchAlone()
{
    for (RowWriter *writer : m_statements->writers())
        writer->reset();
    m_oneByOne = true;
    m_nextId = -1;
    if (!exec("ROLLBACK TO SAVEPOINT batch")) {
        database().rollback();
        m_batchLost = true;
    }
    const QVector<Pending> pending = std::exchange(m_pending, {});
    m_pendingDigests.clear();
    for (const Pending &page : pending) {
        QString error;
        const Outcome outcome = store(page.sha256, page.pageBytes, page.record, page.arrival, &error);
        if (outcome != Outcome::Stored)
            m_settled.append(Settled{page.arrival.source, page.sha256, outcome, error});
    }
}

bool CrvB_Store::commitBatch(QString *error)
{
    QSqlDatabase db = database();
    // Queued rows are written now, and their failure replays the batch one page at a time before
    // the commit.
    if (m_inBatch && !m_batchLost && !m_pending.isEmpty() && !flushBatch(error))
        storeBatchAlone();
    m_pending.clear();
    m_pendingDigests.clear();
    // A lost batch was already rolled back when it was marked lost, so there is nothing to commit.
    const bool lost = m_batchLost || !m_inBatch;
    m_inBatch = m_batchLost = m_oneByOne = false;
    if (lost) {
        *error = QStringLiteral("the batch was rolled back");
        return false;
    }
    if (db.commit())
        return true;
    *error = errorText(db.lastError());
    db.rollback();
    return false;
}

QVector<CrvB_Store::Settled> CrvB_Store::takeSettled()
{
    return std::exchange(m_settled, {});
}

// Pages queued in this batch are checked first, since their digests may not be in the table yet.
bool CrvB_Store::contains(const QByteArray &sha256, QString *error)
{
    if (m_pendingDigests.contains(sha256))
        return true;
    QSqlQuery &find = m_statements->find;
    find.bindValue(0, QString::fromLatin1(sha256));
    if (!find.exec()) {
        *error = errorText(find.lastError());
        return false;
    }
    const bool found = find.next();
    find.finish();
    return found;
}

QVariantList CrvB_Store::reportValues(const QByteArray &sha256, qint64 pageBytes,
                                      const CrvB_ReportRecord &record, const Arrival &arrival,
                                      QString *arrived) const
{
    // The order must match reportColumns(), without the id.
    QVariantList values{QString::fromLatin1(sha256), pageBytes};
    // A property the page gives empty is an empty text, one it leaves out NULL.
    for (const QString &column : CrvB_ReportRecord::propertyColumns().values()) {
        const auto given = record.properties.constFind(column);
        values.append(given == record.properties.cend() ? QVariant()
                      : given->isEmpty()                ? QVariant(QLatin1String(""))
                                                        : QVariant(*given));
    }
    // ingested_at is written in ISO form with a "T" and "Z", unlike the space-separated
    // arrived_at.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    *arrived = arrivedAt(arrival.receivedAt, now);
    values += {iteration(record.properties.value(QStringLiteral("project_iteration"))),
               generatedAt(record.properties.value(QStringLiteral("date_generated"))),
               *arrived,
               textOrNull(arrival.receivedAt),
               textOrNull(arrival.domain),
               textOrNull(arrival.regid),
               textOrNull(arrival.source),
               now.toString(Qt::ISODate)};
    return values;
}

void CrvB_Store::addRows(const CrvB_ReportRecord &record, qlonglong id, const QString &arrivedAt)
{
    Statements &s = *m_statements;
    // The reports and digest writers carry their ids in their own values, so only the row writers
    // get the lead. Row numbers are the indexes in the page's lists.
    const QVariantList lead = postgres() ? QVariantList{id, monthOf(arrivedAt)} : QVariantList{id};
    for (RowWriter *writer : s.writers())
        if (writer != &s.reports && writer != &s.digest)
            writer->setLead(lead);
    for (int i = 0; i < record.groups.size(); ++i)
        s.group.add({i, record.groups.at(i).section, record.groups.at(i).name});
    for (int i = 0; i < record.items.size(); ++i) {
        const auto &item = record.items.at(i);
        s.item.add({i, item.group, item.level, item.name, item.value});
    }
    for (int i = 0; i < record.commandLines.size(); ++i) {
        const auto &line = record.commandLines.at(i);
        s.commandLine.add({i, line.tool, line.text});
        for (const QString &option : line.options)
            s.option.add({i, option});
    }
    for (int i = 0; i < record.runs.size(); ++i) {
        const auto &r = record.runs.at(i);
        s.run.add({i, r.tool, r.runs, r.completed, r.failed, r.cancelled, r.totalSeconds, r.averageSeconds,
                   textOrNull(r.lastRun)});
    }
    for (int i = 0; i < record.helpEntries.size(); ++i) {
        const auto &h = record.helpEntries.at(i);
        s.help.add({i, h.list, h.term, h.count});
    }
    for (int i = 0; i < record.cores.size(); ++i)
        s.core.add({i, record.cores.at(i)});
    for (int i = 0; i < record.coreParameters.size(); ++i) {
        const auto &p = record.coreParameters.at(i);
        s.parameter.add({i, p.core, p.name, p.value});
    }
    for (int i = 0; i < record.projectProperties.size(); ++i) {
        const auto &p = record.projectProperties.at(i);
        s.property.add({i, p.kind, p.name, p.value});
    }
    for (int i = 0; i < record.sourceTypes.size(); ++i)
        s.sourceType.add({i, record.sourceTypes.at(i).type, record.sourceTypes.at(i).count});
    for (int i = 0; i < record.others.size(); ++i) {
        const auto &o = record.others.at(i);
        // o.path indexes record.paths.
        s.other.add({i, o.tag, o.name, record.paths.at(o.path), o.value});
    }
}

CrvB_Store::Outcome CrvB_Store::store(const QByteArray &sha256, qint64 pageBytes,
                                      const CrvB_ReportRecord &record, const Arrival &arrival, QString *error)
{
    try {
        // A small page in a working batch is queued. Outside a batch, while replaying, or after
        // the batch was lost, a page is written on its own. A large page in a batch is written on
        // its own behind what is queued.
        if (m_inBatch && !m_oneByOne && !m_batchLost && rowCount(record) <= MaxQueuedPageRows)
            return queuePage(sha256, pageBytes, record, arrival, error);
        if (!m_inBatch || m_oneByOne || m_batchLost)
            return storePage(sha256, pageBytes, record, arrival, error);
        // A large page goes on its own, after what the batch holds; a later
        // failure of the batch rolls back to after it.
        if (!m_pending.isEmpty() && !flushBatch(error))
            storeBatchAlone();
        const Outcome outcome = storePage(sha256, pageBytes, record, arrival, error);
        // After a replay m_oneByOne stays set and the batch has no savepoint to renew.
        if (!m_oneByOne)
            keepBatch();
        return outcome;
    } catch (const std::bad_alloc &) {
        // What was written of the page goes with its savepoint or transaction.
        QSqlDatabase db = database();
        // Outside a batch the page's transaction goes. During a replay only the page's savepoint
        // is rolled back.
        if (!m_inBatch) {
            db.rollback();
        } else if (!m_oneByOne) {
            // Rows of it may be among the batch's: the batch goes one by one.
            storeBatchAlone();
        } else if (!exec("ROLLBACK TO SAVEPOINT page") || !exec("RELEASE SAVEPOINT page")) {
            db.rollback();
            m_batchLost = true;
        }
        *error = QStringLiteral("out of memory");
        // Failed when the batch is lost with it; otherwise the page alone is reported as too
        // large.
        return m_batchLost ? Outcome::Failed : Outcome::TooLarge;
    }
}

qlonglong CrvB_Store::nextId(QString *error)
{
    QSqlQuery query(database());
    if (postgres()) {
        // PostgreSQL draws 500 sequence values in one query, reversed so that takeLast() hands
        // them out in ascending order. Values not used stay drawn.
        if (m_ids.isEmpty()) {
            if (!query.exec(QStringLiteral("SELECT nextval(pg_get_serial_sequence('report', 'id')) "
                                           "FROM generate_series(1, 500)"))) {
                *error = errorText(query.lastError());
                return -1;
            }
            while (query.next())
                m_ids.append(query.value(0).toLongLong());
            std::reverse(m_ids.begin(), m_ids.end());
        }
        return m_ids.isEmpty() ? -1 : m_ids.takeLast();
    }
    // SQLite: the transaction writes alone, so the ids after the largest
    // are free until it ends.
    if (m_nextId < 0) {
        if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM report")) || !query.next()) {
            *error = errorText(query.lastError());
            return -1;
        }
        m_nextId = query.value(0).toLongLong() + 1;
    }
    return m_nextId++;
}

CrvB_Store::Outcome CrvB_Store::queuePage(const QByteArray &sha256, qint64 pageBytes,
                                          const CrvB_ReportRecord &record, const Arrival &arrival,
                                          QString *error)
{
    Statements &s = *m_statements;
    // A digest already queued in this batch is a duplicate even before it reaches the table.
    if (m_pendingDigests.contains(sha256))
        return Outcome::AlreadyPresent;
    const qlonglong id = nextId(error);
    // Without an id the batch is replayed, and this page follows in the same mode.
    if (id < 0) {
        storeBatchAlone();
        return storePage(sha256, pageBytes, record, arrival, error);
    }
    QString arrived;
    QVariantList values = reportValues(sha256, pageBytes, record, arrival, &arrived);
    values.prepend(id);
    s.reports.add(values);
    s.digest.add({QString::fromLatin1(sha256), id, arrived});
    addRows(record, id, arrived);
    m_pending.append(Pending{sha256, pageBytes, record, arrival});
    m_pendingDigests.insert(sha256);
    // A writer that failed during the adds above makes the batch replay one page at a time. This
    // page is among the replayed ones, so its own outcome is taken back out of the pages just
    // settled. The match is by both digest and source, and when no entry matches, the page was
    // stored.
    for (RowWriter *writer : s.writers()) {
        if (writer->failed()) {
            // Written again one by one: this page is among them.
            *error = writer->error();
            const QVector<Settled> before = m_settled;
            storeBatchAlone();
            for (int i = int(before.size()); i < m_settled.size(); ++i) {
                if (m_settled.at(i).sha256 == sha256 && m_settled.at(i).source == arrival.source) {
                    const Settled self = m_settled.takeAt(i);
                    *error = self.error;
                    return self.outcome;
                }
            }
            return Outcome::Stored;
        }
    }
    return Outcome::Stored;
}

CrvB_Store::Outcome CrvB_Store::storePage(const QByteArray &sha256, qint64 pageBytes,
                                          const CrvB_ReportRecord &record, const Arrival &arrival,
                                          QString *error)
{
    Statements &s = *m_statements;
    QSqlDatabase db = database();
    if (m_batchLost) {
        *error = QStringLiteral("the batch was rolled back");
        return Outcome::Failed;
    }
    // In a batch the page gets a savepoint of its own, outside one a transaction of its own.
    if (m_inBatch ? !exec("SAVEPOINT page") : !db.transaction()) {
        *error = errorText(db.lastError());
        return Outcome::Failed;
    }

    QString arrived;
    const QVariantList values = reportValues(sha256, pageBytes, record, arrival, &arrived);
    for (int i = 0; i < values.size(); ++i)
        s.report.bindValue(placeholder(i), values.at(i));
    // The report row is inserted alone so that its id comes back from the database.
    bool ok = s.report.exec() && s.report.next();
    const qlonglong id = ok ? s.report.value(0).toLongLong() : -1;
    if (!ok)
        *error = errorText(s.report.lastError());
    s.report.finish();
    m_nextId = -1; // SQLite: the largest id has changed

    if (ok) {
        // Reset first so that no rows held from a failed queue are written under this page.
        for (RowWriter *writer : s.writers())
            writer->reset();
        s.digest.add({QString::fromLatin1(sha256), id, arrived});
        addRows(record, id, arrived);
        for (RowWriter *writer : s.writers())
            ok = ok && writer->finish(error);
    }

    if (m_inBatch) {
        if (ok && exec("RELEASE SAVEPOINT page"))
            return Outcome::Stored;
        for (RowWriter *writer : s.writers())
            writer->reset();
        // Failing to undo the page loses the whole batch.
        if (!exec("ROLLBACK TO SAVEPOINT page") || !exec("RELEASE SAVEPOINT page")) {
            db.rollback();
            m_batchLost = true;
        }
    } else {
        if (ok && db.commit())
            return Outcome::Stored;
        if (ok)
            *error = errorText(db.lastError());
        db.rollback();
    }
    // A unique digest that is there now was stored by someone else first.
    QString ignored;
    // The digest is unique, so finding it after a failure means another writer stored this page
    // first. A lost batch is always Failed.
    return !m_batchLost && contains(sha256, &ignored) ? Outcome::AlreadyPresent : Outcome::Failed;
}
