#pragma once

#include "DatabaseUrl.h"
#include "ReportRecord.h"

#include <QDateTime>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

// The database of received pages (schema.sql, docs/backend.md), on SQLite or
// PostgreSQL through QtSql. Each Store has a connection of its own, so every
// thread that stores pages makes its own Store.
//
// A page is stored whole or not at all. Alone, it has a transaction of its
// own. Inside a batch (one transaction), the rows of its pages are written
// together, many rows a statement, as they come; should any statement fail,
// what the batch wrote is rolled back and its pages are written again one by
// one, each under a savepoint of its own, so that a page the database refuses
// fails alone (its outcome then comes from takeSettled()). A page of very
// many rows is written under its own savepoint straight away. A batch that
// fails to commit stores none of its pages.
//
// On PostgreSQL the tables are partitioned by month of arrival: a month's
// partitions are made by addMonth() before its first page is stored, outside
// any batch (making a partition locks the partitioned table).
class CrvB_Store
{
public:
    // What the receiver kept beside a page.
    struct Arrival
    {
        QString source;     // where the page was read from
        QString receivedAt; // ISO 8601, UTC; empty when unknown
        QString domain;
        QString regid;
    };

    // TooLarge: the page's rows did not fit into memory; nothing of it is kept.
    enum class Outcome { Stored, AlreadyPresent, Failed, TooLarge };

    // The version of the tables this build reads and writes (corvid_schema).
    static const int SchemaVersion = 3;
    // On PostgreSQL no statement runs longer, and none waits longer for a
    // lock, than this: a locked or stalled database fails a page, which is
    // then tried again, rather than holding its writer indefinitely.
    static const int StatementTimeoutMs = 60000;
    static const int LockTimeoutMs = 5000;

    CrvB_Store();
    ~CrvB_Store();
    CrvB_Store(const CrvB_Store &) = delete;
    CrvB_Store &operator=(const CrvB_Store &) = delete;

    // Connects; with `readOnly` nothing is made or changed (an SQLite file must
    // exist, the tables must be there), otherwise the tables are made when
    // missing. Tables of another schema version are refused, never read or
    // written. False with `error`.
    bool open(const QString &url, bool readOnly, QString *error);
    const CrvB_DatabaseUrl &url() const { return m_url; }
    QSqlDatabase database() const;

    // Whether a page with this SHA-256 (hexadecimal) is stored; false also
    // when asking failed (then `error` is set).
    bool contains(const QByteArray &sha256, QString *error);

    // Opens a batch: the pages stored until commitBatch() share one
    // transaction. False with `error` when it cannot be opened.
    bool beginBatch(QString *error);
    bool inBatch() const { return m_inBatch; }
    // Commits the batch; false with `error` when it was rolled back instead.
    bool commitBatch(QString *error);

    // Stores one page's record. AlreadyPresent when a page with the same
    // digest was stored first (also by another process at the same time).
    // Inside a batch, Stored may turn out otherwise: see takeSettled().
    Outcome store(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                  const Arrival &arrival, QString *error);

    // A page of the open batch that store() answered Stored and that was
    // not stored after all, with what became of it.
    struct Settled
    {
        QString source; // Arrival::source
        QByteArray sha256;
        Outcome outcome;
        QString error;
    };
    // The pages settled otherwise since the last call (after store() and
    // commitBatch()); a batch that fails to commit is not among them.
    QVector<Settled> takeSettled();

    // Whether the partitions of the month of `arrivedAt` (as arrivedAt()
    // gives it) are there; always true on SQLite.
    bool hasMonth(const QString &arrivedAt) const;
    // Makes the partitions of that month and the next one, in a transaction
    // of its own (no batch may be open); two processes may do so at once.
    bool addMonth(const QString &arrivedAt, QString *error);

    // Removes the reports that arrived before `before` (the first day of a
    // month) with their rows: on PostgreSQL by dropping the months' partitions,
    // on SQLite by deleting RetentionBatch reports at a time, each batch a
    // transaction of its own, so that no writer waits long. The digests stay,
    // so the pages are not stored again. `removed` counts the reports.
    bool removeBefore(const QDate &before, qlonglong *removed, QString *error);
    static const int RetentionBatch = 5000;

    // The schema as it runs on this engine.
    static QString schema(CrvB_DatabaseUrl::Engine engine);

    // A report's generation time ("Date Generated": the host's date text, or
    // ISO 8601) as stored in report.generated_at, "YYYY-MM-DD HH:MM:SS";
    // null when it is no date from 1990 to 2100.
    static QVariant generatedAt(const QString &text);
    // ProjectIteration as stored in report.iteration: a whole number from 0
    // to 2^31 - 1, else null.
    static QVariant iteration(const QString &text);
    // When the page arrived, as stored in report.arrived_at: the receiver's
    // time when it is a date from 1990 up to a day from now, else `now`.
    static QString arrivedAt(const QString &receivedAt, const QDateTime &now);

private:
    bool createSchema(QString *error);
    // Whether the tables are there in SchemaVersion; false with `error`
    // when they are of another version or unreadable; `present` says
    // whether there are any.
    bool checkVersion(bool *present, QString *error);
    bool exec(const char *sql);
    bool exec(const QString &sql, QString *error);
    bool postgres() const { return m_url.engine == CrvB_DatabaseUrl::Engine::PostgreSQL; }
    bool loadMonths(QString *error);
    // The next report id of the batch; -1 when none can be had.
    qlonglong nextId(QString *error);
    // Writes what the batch's writers hold; false with `error` when any failed.
    bool flushBatch(QString *error);
    // After a failed write in a batch: rolls the batch back to its start and
    // stores its pages again one by one.
    void storeBatchAlone();
    // After what the batch holds is written: a later failure of the batch
    // rolls back to here.
    void keepBatch();
    Outcome queuePage(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                      const Arrival &arrival, QString *error);
    Outcome storePage(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                      const Arrival &arrival, QString *error);
    // The report row's values but its id, and the arrival time.
    QVariantList reportValues(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                              const Arrival &arrival, QString *arrivedAt) const;
    // Hands the record's rows to the row writers, table by table.
    void addRows(const CrvB_ReportRecord &record, qlonglong id, const QString &arrivedAt);
    class Statements;

    QString m_connection;
    CrvB_DatabaseUrl m_url;
    std::unique_ptr<Statements> m_statements;
    bool m_inBatch = false;
    bool m_batchLost = false; // rolled back: the rest of the batch fails too
    bool m_oneByOne = false;  // a write of the batch failed: its other pages go one by one

    // The pages of the open batch written together, kept until the commit
    // should they have to be written again one by one.
    struct Pending
    {
        QByteArray sha256;
        qint64 pageBytes;
        CrvB_ReportRecord record;
        Arrival arrival;
    };
    QVector<Pending> m_pending;
    QSet<QByteArray> m_pendingDigests;
    QVector<Settled> m_settled;
    QVector<qlonglong> m_ids; // report ids drawn for the batch, not used yet
    qlonglong m_nextId = -1;  // SQLite: the next free id in the batch
    QSet<QString> m_months;   // PostgreSQL: "YYYY-MM" of the partitions there
};
