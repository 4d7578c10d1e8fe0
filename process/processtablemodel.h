#pragma once

#include "processsnapshot.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

// The rows of the last snapshot, one per process identity (PID and start
// stamp). A new snapshot changes surviving rows in place, appends the births
// and removes the deaths, so views keep their selection, current row and
// scroll position, and a proxy keeps its sort.
class ProcessTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, PidColumn, CpuColumn, MemoryColumn, DiskColumn, StatusColumn, UserColumn, ColumnCount };

    explicit ProcessTableModel(QObject *parent = nullptr);

    // Bounds checked here rather than through rowCount and columnCount: the
    // proxy asks for two indexes per comparison when it sorts.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(const QList<ProcessRow> &rows);
    const ProcessRow &process(int row) const { return m_rows.at(row); }

    // Number columns compare by the figure shown, so rows whose shown
    // figures tie keep their order instead of trading places on differences
    // nobody can see. Ties go by PID, lowest first in either order.
    bool lessThan(int leftRow, int rightRow, int column, Qt::SortOrder order) const;

private:
    struct Key
    {
        quint32 pid = 0;
        bool hasStart = false;
        quint64 start = 0;
        bool operator==(const Key &other) const
        {
            return pid == other.pid && hasStart == other.hasStart && start == other.start;
        }
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.pid, key.hasStart, key.start);
    }
    static Key keyOf(const ProcessRow &row);
    void reindex();

    // What a sort compares, side by side with the rows and packed small: a
    // sort compares some ten times per row. Figures in tenths, as shown.
    struct Figures
    {
        qint64 cpu = 0;
        qint64 memory = 0;
        qint64 disk = 0;
        quint32 pid = 0;
        quint64 start = 0;
    };
    static Figures figuresOf(const ProcessRow &row);

    QList<ProcessRow> m_rows;
    QList<Figures> m_figures;
    QHash<Key, int> m_index;
};

// Sorts and filters through the model's own rows rather than through
// QVariants: the proxy compares every row on every refresh.
class ProcessFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ProcessFilterProxy(ProcessTableModel *processes, QObject *parent = nullptr);

    // A case-insensitive part of the process name; empty shows every row.
    void setFilterText(const QString &text);

    // One mapping for all the roles a delegate asks of a cell.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    const ProcessTableModel *m_processes;
    QString m_filterText;
};
