/*
 * Shows a list of send history entries as a read-only flat table. Rows follow the order of the
 * list handed to setEntries, and columns follow the Column enum. Each cell's display text comes
 * from the static text(), so code with no model can format an entry the same way. Lookups by id
 * walk the list, and every lookup by row is bounds-checked, so an unknown id or row gives a null
 * entry instead of failing.
 */
#include "SendHistoryModel.h"

#include "transmit/SendRecorder.h"

#include <QUrl>

CrvC_SendHistoryModel::CrvC_SendHistoryModel(QObject *parent) : QAbstractTableModel(parent)
{
}

void CrvC_SendHistoryModel::setEntries(const QList<CrvC_SendHistory::Entry> &entries)
{
    // The whole list is swapped inside a reset, so attached views drop every cached row and index
    // at once instead of getting signals for each row.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

const CrvC_SendHistory::Entry *CrvC_SendHistoryModel::entryAt(int row) const
{
    // Any out-of-range row gives null, including the -1 that rowOf returns for an unknown id, so
    // entry(id) needs no check of its own.
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row) : nullptr;
}

const CrvC_SendHistory::Entry *CrvC_SendHistoryModel::entry(qint64 id) const
{
    return entryAt(rowOf(id));
}

int CrvC_SendHistoryModel::rowOf(qint64 id) const
{
    // A linear scan over the rows; if two entries shared an id, the first row would win.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return row;
    }
    return -1;
}

QString CrvC_SendHistoryModel::text(const CrvC_SendHistory::Entry &entry, int column)
{
    switch (column) {
    case TimeColumn:
        return entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case MethodColumn:
        return CrvC_SendHistory::methodName(entry.method);
    case DestinationColumn: {
        const QString host = QUrl(entry.destination).host();
        return host.isEmpty() ? entry.destination : host;
    }
    case SizeColumn:
        return CrvC_SendRecorder::sizeText(entry.bytes);
    case OutcomeColumn:
        return entry.outcome();
    default:
        return QString();
    }
}

int CrvC_SendHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no rows and no columns, as views expect of a table
    // model.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int CrvC_SendHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CrvC_SendHistoryModel::data(const QModelIndex &index, int role) const
{
    const CrvC_SendHistory::Entry *entry = entryAt(index.row());
    if (!entry || index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return text(*entry, index.column());
    case Qt::TextAlignmentRole:
        // Only the size column is right-aligned; every other column gets no alignment value, so
        // the view's default applies.
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case IdRole:
        return entry->id;
    default:
        return QVariant();
    }
}

QVariant CrvC_SendHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case MethodColumn:
        return tr("Method");
    case DestinationColumn:
        return tr("Destination");
    case SizeColumn:
        return tr("Size");
    case OutcomeColumn:
        return tr("Outcome");
    default:
        return QVariant();
    }
}
