#pragma once

#include "transmit/SendHistory.h"

#include <QAbstractTableModel>
#include <QList>

// The send history's entries as a table, newest first, one row an entry:
// local time, method, destination host, size, outcome. The history dialog
// shows it and corvid-history prints it, so both show the same row.
class CrvC_SendHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, MethodColumn, DestinationColumn, SizeColumn, OutcomeColumn, ColumnCount };
    // data(IdRole) of any column: the entry's id.
    static constexpr int IdRole = Qt::UserRole;

    explicit CrvC_SendHistoryModel(QObject *parent = nullptr);

    // Replaces every row.
    void setEntries(const QList<CrvC_SendHistory::Entry> &entries);
    const QList<CrvC_SendHistory::Entry> &entries() const { return m_entries; }
    // Null when there is no such row or entry.
    const CrvC_SendHistory::Entry *entryAt(int row) const;
    const CrvC_SendHistory::Entry *entry(qint64 id) const;
    // -1 when the entry is not listed.
    int rowOf(qint64 id) const;

    // The text of `column` for `entry`.
    static QString text(const CrvC_SendHistory::Entry &entry, int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<CrvC_SendHistory::Entry> m_entries;
};
