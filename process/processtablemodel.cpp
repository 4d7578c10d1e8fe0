/*
 * Keeps the process table in step with the snapshots, and sorts and filters it. setRows matches
 * each reading to an old row by PID and start stamp, removes the dead rows, updates the survivors
 * in place and appends the births, signalling each step to the views and proxies. m_figures runs
 * parallel to m_rows, and m_index maps an identity to its row number, so a change to the rows has
 * to reach all three. The proxy compares and filters on those rows directly, which is why rows and
 * figures must agree before a change signal goes out.
 */
#include "processtablemodel.h"

#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

const QString unknownUser = QStringLiteral("--");

QString figure(double value)
{
    return QString::number(value, 'f', 1);
}

// The figure as shown, one decimal.
qint64 shown(double value)
{
    // Tenths as a whole number: 12.34 and 12.31 both give 123, so changedColumns and the sort
    // treat them as equal.
    return qRound64(value * 10.0);
}

// Plain text, one fact under its label: a tooltip is taken for rich text
// when its first line looks like markup, and only that line is looked at, so
// a label line keeps a command line holding "<b>" as written. Plain text is
// not wrapped either, unless it is wider than the screen.
QString toolTip(const ProcessRow &row)
{
    QStringList lines;
    if (!row.commandLine.isEmpty())
        lines << QStringLiteral("Command line:") << row.commandLine;
    if (!row.executablePath.isEmpty())
        lines << QStringLiteral("Path:") << row.executablePath;
    return lines.join(QLatin1Char('\n'));
}

// The columns in which two readings of one process would look different.
// Returns the first and last such column, or an empty range.
std::pair<int, int> changedColumns(const ProcessRow &before, const ProcessRow &after)
{
    bool changed[ProcessTableModel::ColumnCount] = {};
    // Command line and path have no column of their own; they count under the name because its
    // tooltip shows them. The PID column stays unmarked, since setRows only compares readings with
    // equal PIDs.
    changed[ProcessTableModel::NameColumn] = before.name != after.name || before.commandLine != after.commandLine
        || before.executablePath != after.executablePath;
    changed[ProcessTableModel::CpuColumn] = shown(before.cpuPercent) != shown(after.cpuPercent);
    changed[ProcessTableModel::MemoryColumn] = shown(before.memoryMB) != shown(after.memoryMB);
    changed[ProcessTableModel::DiskColumn] = shown(before.diskKBps) != shown(after.diskKBps);
    changed[ProcessTableModel::StatusColumn] = before.status != after.status;
    changed[ProcessTableModel::UserColumn] = before.user != after.user;
    // Starting values outside the column range, so that with no change the result is {ColumnCount,
    // -1}, which setRows recognises by last < 0. Changes in CPU and status alone give {2, 5}, a
    // range that also spans the unchanged columns between them.
    int first = ProcessTableModel::ColumnCount;
    int last = -1;
    for (int column = 0; column < ProcessTableModel::ColumnCount; ++column) {
        if (changed[column]) {
            first = std::min(first, column);
            last = column;
        }
    }
    return {first, last};
}

// Texts are taken over only where they differ: most are the very strings of
// the last snapshot, and each copy costs two atomic counts.
void update(ProcessRow &row, const ProcessRow &reading)
{
    auto take = [](QString &text, const QString &newer) {
        if (text != newer)
            text = newer;
    };
    // PID and start stamp are not copied: setRows pairs a row with a reading only when both are
    // equal already.
    take(row.name, reading.name);
    take(row.status, reading.status);
    take(row.user, reading.user);
    take(row.commandLine, reading.commandLine);
    take(row.executablePath, reading.executablePath);
    row.cpuPercent = reading.cpuPercent;
    row.memoryMB = reading.memoryMB;
    row.diskKBps = reading.diskKBps;
}

template <class T>
int compare(const T &left, const T &right)
{
    return left < right ? -1 : right < left ? 1 : 0;
}

} // namespace

ProcessTableModel::ProcessTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QModelIndex ProcessTableModel::index(int row, int column, const QModelIndex &parent) const
{
    // The table is flat, so nothing lies below a valid parent.
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

int ProcessTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProcessTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProcessTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const ProcessRow &row = m_rows.at(index.row());
    if (role == Qt::ToolTipRole && index.column() == NameColumn) {
        const QString tip = toolTip(row);
        // With neither text known the answer is an invalid QVariant, not an empty string.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return row.name;
    case PidColumn:
        return QString::number(row.pid);
    case CpuColumn:
        return figure(row.cpuPercent);
    case MemoryColumn:
        return figure(row.memoryMB);
    case DiskColumn:
        return figure(row.diskKBps);
    case StatusColumn:
        return row.status;
    case UserColumn:
        // The placeholder exists only in the display. lessThan compares the stored text, so
        // unknown users sort as empty strings, ahead of the names in ascending order.
        return row.user.isEmpty() ? unknownUser : row.user;
    default:
        return QVariant();
    }
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == CpuColumn) {
        // The machine's card shares the title but not the scale.
        return QStringLiteral("Processor time of each process over the last interval: 100% is one logical "
                              "processor fully busy, so a process that keeps several busy shows more than 100%.");
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the titles must stay in the order of the Column enum.
    static const QString titles[ColumnCount] = {
        QStringLiteral("Process Name"), QStringLiteral("PID"),    QStringLiteral("CPU %"), QStringLiteral("Memory (MB)"),
        QStringLiteral("Disk (KB/s)"),  QStringLiteral("Status"), QStringLiteral("User"),
    };
    return section >= 0 && section < ColumnCount ? QVariant(titles[section]) : QVariant();
}

ProcessTableModel::Key ProcessTableModel::keyOf(const ProcessRow &row)
{
    // A missing stamp is kept apart from a stamp of 0: PID 7 without one and PID 7 stamped 0 are
    // two identities.
    return Key{row.pid, row.startTime.has_value(), row.startTime.value_or(0)};
}

ProcessTableModel::Figures ProcessTableModel::figuresOf(const ProcessRow &row)
{
    // Here a missing stamp simply becomes 0, which is enough for breaking ties; matching goes
    // through keyOf.
    return Figures{shown(row.cpuPercent), shown(row.memoryMB), shown(row.diskKBps), row.pid, row.startTime.value_or(0)};
}

void ProcessTableModel::reindex()
{
    // Rebuilt whole, because one removal shifts the number of every row after it.
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        m_index.insert(keyOf(m_rows.at(row)), row);
}

void ProcessTableModel::setRows(const QList<ProcessRow> &rows)
{
    // Where each new row was before (-1 for a birth), and which old rows live on.
    std::vector<int> before(size_t(rows.size()), -1);
    std::vector<char> alive(size_t(m_rows.size()), 0);
    qsizetype births = 0;
    // Snapshots list the processes in much the same order each time, so the
    // row after the last one found is tried before the index.
    int next = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Key key = keyOf(rows.at(i));
        int found = -1;
        // A birth leaves next where it was, so the old row expected there is tried again for the
        // following reading. The index still holds the old row numbers here, as nothing has been
        // removed yet.
        if (next < m_rows.size() && keyOf(m_rows.at(next)) == key) {
            found = next;
        } else if (const auto indexed = m_index.constFind(key); indexed != m_index.constEnd()) {
            found = *indexed;
        }
        // An old row can be claimed once. A second reading with the same key counts as a birth, so
        // births stays equal to the number of -1 entries in before, which the insert range below
        // relies on.
        if (found >= 0 && !alive[size_t(found)]) {
            before[size_t(i)] = found;
            alive[size_t(found)] = 1;
            next = found + 1;
        } else {
            ++births;
        }
    }

    // Survivors move up past the removed rows; deaths go in runs, last run first.
    std::vector<int> movedTo(alive.size(), -1);
    // Old rows A B C D with B gone give alive 1 0 1 1 and movedTo 0 -1 1 2.
    int survivors = 0;
    for (size_t row = 0; row < alive.size(); ++row)
        if (alive[row])
            movedTo[row] = survivors++;
    const bool deaths = survivors != int(m_rows.size());
    // Going from the back keeps the lower row numbers valid while rows disappear. With alive 1 0 0
    // 1 0, row 4 goes first, then rows 1 to 2 in one step.
    for (int last = int(m_rows.size()) - 1; last >= 0;) {
        if (alive[size_t(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !alive[size_t(first - 1)])
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        // Cut between the begin and end calls together with m_rows, since a proxy may compare rows
        // as soon as it hears of the removal.
        m_figures.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    int firstRow = int(m_rows.size());
    int lastRow = -1;
    int firstColumn = ColumnCount;
    int lastColumn = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (before[size_t(i)] < 0)
            continue;
        // before holds old row numbers, and the removals are done, so the number has to go through
        // movedTo.
        const int row = movedTo[size_t(before[size_t(i)])];
        ProcessRow &current = m_rows[row];
        const ProcessRow &reading = rows.at(i);
        // Must come before update, which overwrites the old values being compared.
        const auto [first, last] = changedColumns(current, reading);
        update(current, reading);
        m_figures[row] = figuresOf(current);
        if (last < 0)
            continue;
        // Grows one rectangle around the changes: CPU in row 2 and disk in row 7 give rows 2 to 7,
        // columns 2 to 4.
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstColumn = std::min(firstColumn, first);
        lastColumn = std::max(lastColumn, last);
    }
    // One signal for the span: the proxy then re-sorts once, not once per row.
    if (lastRow >= 0)
        emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn));

    // The range given to beginInsertRows includes its last row: 10 rows and 3 births make 10 to
    // 12. Without births it would end before it starts, hence the check.
    if (births > 0) {
        const int first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(births) - 1);
        m_rows.reserve(m_rows.size() + births);
        m_figures.reserve(m_figures.size() + births);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (before[size_t(i)] < 0) {
                m_rows.append(rows.at(i));
                m_figures.append(figuresOf(rows.at(i)));
            }
        }
        endInsertRows();
    }

    // In-place updates change neither keys nor row numbers, so the index stays valid without
    // births or deaths.
    if (deaths || births > 0)
        reindex();
}

bool ProcessTableModel::lessThan(int leftRow, int rightRow, int column, Qt::SortOrder order) const
{
    const Figures &left = m_figures.at(leftRow);
    const Figures &right = m_figures.at(rightRow);
    // Stays 0 for an unknown column, which leaves the order to PID and start stamp.
    int result = 0;
    switch (column) {
    case NameColumn:
        result = m_rows.at(leftRow).name.compare(m_rows.at(rightRow).name, Qt::CaseInsensitive);
        break;
    case PidColumn:
        result = compare(left.pid, right.pid);
        break;
    case CpuColumn:
        result = compare(left.cpu, right.cpu);
        break;
    case MemoryColumn:
        result = compare(left.memory, right.memory);
        break;
    case DiskColumn:
        result = compare(left.disk, right.disk);
        break;
    case StatusColumn:
        result = m_rows.at(leftRow).status.compare(m_rows.at(rightRow).status, Qt::CaseInsensitive);
        break;
    case UserColumn:
        result = m_rows.at(leftRow).user.compare(m_rows.at(rightRow).user, Qt::CaseInsensitive);
        break;
    default:
        break;
    }
    if (result == 0) {
        // A descending sort reads this backwards; ties should not be.
        result = compare(left.pid, right.pid);
        // Rows sharing a PID are ordered by start stamp.
        if (result == 0)
            result = compare(left.start, right.start);
        // For PIDs 4 and 9 tied in a descending sort, the flip makes 9 "less" than 4; read
        // backwards, 4 still comes first.
        if (order == Qt::DescendingOrder)
            result = -result;
    }
    return result < 0;
}

ProcessFilterProxy::ProcessFilterProxy(ProcessTableModel *processes, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_processes(processes)
{
    // Lets changes in the model re-sort and re-filter the proxy by themselves, so setRows needs no
    // call to it.
    setDynamicSortFilter(true);
    setSourceModel(processes);
}

void ProcessFilterProxy::setFilterText(const QString &text)
{
    // Unchanged text skips the filter pass over all rows.
    if (text == m_filterText)
        return;
    m_filterText = text;
    invalidateFilter();
}

void ProcessFilterProxy::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // An index that maps to no source row gets its role data cleared, so the caller is not left
    // with old values in the span.
    const QModelIndex source = mapToSource(index);
    if (!source.isValid()) {
        for (QModelRoleData &roleData : roleDataSpan)
            roleData.clearData();
        return;
    }
    m_processes->multiData(source, roleDataSpan);
}

bool ProcessFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_filterText.isEmpty()
        || m_processes->process(sourceRow).name.contains(m_filterText, Qt::CaseInsensitive);
}

bool ProcessFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The indexes are the source model's, so their rows go to the model unmapped. The sort order
    // goes along for the tie-break.
    return m_processes->lessThan(left.row(), right.row(), left.column(), sortOrder());
}
