#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The maker's questions to the store of received pages, answered the same on
// SQLite and PostgreSQL: the rows are normalised (texts, whole numbers,
// numbers to one decimal) and sorted here, not by the engine's collation.
//
// A page carries its project's whole history so far, so the questions about
// what projects do read one report per project (its latest), the help
// question one report per user and product version, and the questions about
// who reports count both reports and projects (docs/backend.md).
class CrvB_Statistics
{
public:
    enum class Kind { Text, Integer, Decimal };

    // The reports asked about: generated on or after `since` and on or
    // before `until` (whole days; a null date leaves that side open).
    // Reports without a readable generation date are left out of a range.
    struct Range
    {
        QDate since, until;
        bool isOpen() const { return since.isNull() && until.isNull(); }
    };

    struct Table
    {
        QString query;
        QString title;        // what the answer shows, for a reader
        QString rule;         // which reports it counts
        QStringList columns;  // names as in csv and json
        QStringList headings; // readable names
        QVector<Kind> kinds;
        QVector<QVariantList> rows; // QString, qlonglong or double; null when unknown
        int chartColumn = -1;       // the count the bar chart shows
    };

    // What a range of the store holds.
    struct Extent
    {
        qlonglong reports = 0;
        qlonglong projects = 0;
        QString first, last; // generation dates, YYYY-MM-DD; empty when none
    };

    // families, devices, products, tools, options, cores, help
    static QStringList queries();
    // The queries and their rules, for --help.
    static QString describe();

    // Asks `db`; false with `error` for an unknown query or a failing database.
    static bool run(const QSqlDatabase &db, const QString &query, const Range &range, Table &table,
                    QString *error);
    static bool extent(const QSqlDatabase &db, const Range &range, Extent &extent, QString *error);
};
