#pragma once

#include "DatabaseUrl.h"
#include "ReportRecord.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <memory>

// The database of received pages (schema.sql, docs/backend.md), on SQLite or
// PostgreSQL through QtSql. Each Store has a connection of its own, so every
// thread that stores pages makes its own Store.
//
// A page is stored whole or not at all: in a transaction of its own, or,
// inside a batch, under a savepoint of its own that is rolled back when any
// of its rows fails. A batch saves the commit per page (most of the cost of a
// small page); a batch that fails to commit stores none of its pages.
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
    static const int SchemaVersion = 2;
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
    Outcome store(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                  const Arrival &arrival, QString *error);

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
    Outcome storePage(const QByteArray &sha256, qint64 pageBytes, const CrvB_ReportRecord &record,
                      const Arrival &arrival, QString *error);
    // Hands the record's rows to the row writers, table by table.
    void addRows(const CrvB_ReportRecord &record);
    class Statements;

    QString m_connection;
    CrvB_DatabaseUrl m_url;
    std::unique_ptr<Statements> m_statements;
    bool m_inBatch = false;
    bool m_batchLost = false; // rolled back: the rest of the batch fails too
};
