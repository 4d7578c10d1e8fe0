/*
 * Runs the process table model, its filter proxy and its view together and checks what the user
 * would see. A test feeds lists of rows to the model with setRows, then reads texts, order and
 * selection back through the proxy, so view rows and model rows must be kept apart with
 * mapToSource. A process is known by its PID together with its start time, and much of the code
 * checks that selection, sort order and scroll position follow that pair from one list to the
 * next. One test leaves values aside and compares the drawn pixels with those of a plain
 * QTableView.
 */
#include "process/processitemdelegate.h"
#include "process/processtablemodel.h"
#include "process/processtableview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// Leaves user, commandLine and executablePath unset, so a test that needs them sets them on the
// result. An empty name becomes one built from the PID, as proc20 for PID 20.
ProcessRow makeRow(quint32 pid, quint64 start, double cpu, double memory = 1.0, double disk = 0.0,
                   const QString &name = QString())
{
    ProcessRow row;
    row.name = name.isEmpty() ? QStringLiteral("proc%1").arg(pid) : name;
    row.pid = pid;
    row.cpuPercent = cpu;
    row.memoryMB = memory;
    row.diskKBps = disk;
    row.status = QStringLiteral("Running");
    row.startTime = start;
    return row;
}

// A model, its proxy and a shown view, as the page wires them.
struct Table
{
    // Declaration order matters: the proxy is built on the model, and the view, declared last, is
    // destroyed before the two it shows.
    ProcessTableModel model;
    ProcessFilterProxy proxy{&model};
    ProcessTableView view;

    Table()
    {
        view.setModel(&proxy);
        // Set before sorting is enabled, because setSortingEnabled sorts at once by whatever
        // section and order the header indicates at that moment.
        view.horizontalHeader()->setSortIndicator(ProcessTableModel::CpuColumn, Qt::DescendingOrder);
        view.setSortingEnabled(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(800, 300);
        view.show();
    }

    // Takes a view row, counted after sorting and filtering, not a row of the model.
    QString text(int row, int column) const { return proxy.index(row, column).data().toString(); }

    QStringList column(int column) const
    {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << text(r, column);
        return out;
    }

    // Compares the shown PID text and gives the view row, or -1 when the PID is absent or filtered
    // out. The result holds only until the next sort, filter or setRows.
    int rowOf(quint32 pid) const
    {
        for (int r = 0; r < proxy.rowCount(); ++r)
            if (text(r, ProcessTableModel::PidColumn) == QString::number(pid))
                return r;
        return -1;
    }

    // The PID must be on show, since rowOf would otherwise hand -1 to selectRow.
    void select(quint32 pid) { view.selectRow(rowOf(pid)); }

    // The identity the selection names, or none.
    std::optional<std::pair<quint32, std::optional<quint64>>> selected() const
    {
        // selectedRows lists only rows selected in all their columns, so a partly selected row
        // counts as none here.
        const QModelIndexList rows = view.selectionModel()->selectedRows();
        if (rows.size() != 1)
            return std::nullopt;
        // process() is indexed by model row, so the selected view row is mapped back through the
        // proxy first.
        const ProcessRow &row = model.process(proxy.mapToSource(rows.first()).row());
        return std::make_pair(row.pid, row.startTime);
    }
};

// The shown figures, in view order, are ordered as the sort asks.
bool sortedByShownCpuDescending(const Table &table)
{
    // Compares the rounded texts rather than the stored values: 12.34 and 12.31 both show as 12.3
    // and may stand in either order.
    const QStringList cpu = table.column(ProcessTableModel::CpuColumn);
    for (int r = 1; r < cpu.size(); ++r)
        if (cpu[r - 1].toDouble() < cpu[r].toDouble())
            return false;
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table of cases for the slot of the same name without that ending.
class ProcessTableModelTest : public QObject
{
    Q_OBJECT

private slots:
    void headersAndTexts()
    {
        Table table;
        QStringList headers;
        for (int c = 0; c < table.proxy.columnCount(); ++c)
            headers << table.proxy.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({"Process Name", "PID", "CPU %", "Memory (MB)", "Disk (KB/s)", "Status", "User"}));

        // Each figure has more digits than the column shows, so the rounding is visible: 12.345
        // gives 12.3, 96.04 gives 96.0 and 1234.56 gives 1234.6.
        ProcessRow known = makeRow(42, 7, 12.345, 96.04, 1234.56, QStringLiteral("python3"));
        known.status = QStringLiteral("Sleeping");
        known.user = QStringLiteral("alice");
        known.commandLine = QStringLiteral("python3 serve.py --root <b>x</b>  &lt;");
        known.executablePath = QStringLiteral("/usr/bin/python3.11");
        ProcessRow restricted = makeRow(4, 0, 0.0, 0.0, 0.0, QStringLiteral("System"));
        // makeRow set the start time to 0, which is still a value. The reset makes it absent, as
        // for a process that could not be read.
        restricted.startTime.reset();
        restricted.status = QStringLiteral("Restricted");
        table.model.setRows({known, restricted});

        const int k = table.rowOf(42);
        QStringList texts;
        for (int c = 0; c < ProcessTableModel::ColumnCount; ++c)
            texts << table.text(k, c);
        QCOMPARE(texts, QStringList({"python3", "42", "12.3", "96.0", "1234.6", "Sleeping", "alice"}));
        QCOMPARE(table.text(table.rowOf(4), ProcessTableModel::UserColumn), QStringLiteral("--"));

        // Markup in a command line is shown as written: the tooltip stays plain text.
        const QString tip = table.proxy.index(k, ProcessTableModel::NameColumn).data(Qt::ToolTipRole).toString();
        // The double space and the &lt; must come through unchanged; either would be altered if
        // the text were treated as HTML.
        QCOMPARE(tip, QStringLiteral("Command line:\npython3 serve.py --root <b>x</b>  &lt;\nPath:\n/usr/bin/python3.11"));
        // Qt guesses whether a tooltip is rich text by looking for a tag before the first line
        // break. The heading line comes first and holds none, so the <b> further down is not
        // rendered.
        QVERIFY(!Qt::mightBeRichText(tip));
        // Only the name column carries the tooltip. A row with neither command line nor path has
        // none even there, which the next check shows with PID 4.
        QVERIFY(!table.proxy.index(k, ProcessTableModel::PidColumn).data(Qt::ToolTipRole).isValid());
        QVERIFY(!table.proxy.index(table.rowOf(4), ProcessTableModel::NameColumn).data(Qt::ToolTipRole).isValid());
    }

    void rowsChangeInPlace()
    {
        Table table;
        table.model.setRows({makeRow(10, 1, 5.0), makeRow(20, 2, 4.0), makeRow(30, 3, 3.0)});
        // The spies are created after the first setRows, so the three initial insertions are not
        // counted.
        QSignalSpy reset(&table.model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&table.model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&table.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&table.model, &QAbstractItemModel::rowsRemoved);

        // The same processes in another list order, every figure changed.
        table.model.setRows({makeRow(30, 3, 1.0, 2.0, 3.0), makeRow(10, 1, 2.0, 3.0, 4.0), makeRow(20, 2, 3.0, 4.0, 5.0)});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        // Three changed rows are announced by one signal, not by one signal per row.
        QCOMPARE(changed.count(), 1);
        // Each process kept its model row.
        QCOMPARE(table.model.process(0).pid, 10u);
        // The new list begins with PID 30, yet model row 0 still belongs to PID 10 and has taken
        // over its new figure.
        QCOMPARE(table.model.process(0).cpuPercent, 2.0);
        QCOMPARE(table.model.process(2).pid, 30u);
        // Only the view order moves: CPU 3.0, 2.0 and 1.0 put PID 20 first, then 10, then 30.
        QCOMPARE(table.column(ProcessTableModel::PidColumn), QStringList({"20", "10", "30"}));

        // Every reading of a process is taken over, not only its figures.
        ProcessRow changedRow = makeRow(20, 2, 3.0, 4.0, 5.0, QStringLiteral("renamed"));
        // The figures stay as they were, so the signal counted below can only come from the texts.
        changedRow.status = QStringLiteral("Stopped");
        changedRow.user = QStringLiteral("bob");
        changedRow.commandLine = QStringLiteral("renamed --flag");
        changedRow.executablePath = QStringLiteral("/opt/renamed");
        table.model.setRows({makeRow(30, 3, 1.0, 2.0, 3.0), makeRow(10, 1, 2.0, 3.0, 4.0), changedRow});
        QCOMPARE(changed.count(), 2);
        // PID 20 has held model row 1 since the first list, although it now comes last in the list
        // handed in.
        const ProcessRow &taken = table.model.process(1);
        QCOMPARE(taken.name, changedRow.name);
        QCOMPARE(taken.status, changedRow.status);
        QCOMPARE(taken.user, changedRow.user);
        QCOMPARE(taken.commandLine, changedRow.commandLine);
        QCOMPARE(taken.executablePath, changedRow.executablePath);
        // Puts the row back to what makeRow gives for PID 20. That is itself a change of texts, so
        // the next setRows raises the count from 2 to 3.
        changedRow.name = QStringLiteral("proc20");
        changedRow.status = QStringLiteral("Running");
        changedRow.user.clear();
        changedRow.commandLine.clear();
        changedRow.executablePath.clear();

        // Changes below the shown precision are no change.
        table.model.setRows({makeRow(30, 3, 1.0, 2.0, 3.0), makeRow(10, 1, 2.0, 3.0, 4.0), changedRow});
        QCOMPARE(changed.count(), 3);
        // 1.01 still shows as 1.0 and 3.04 as 3.0, so no cell looks different and no signal is
        // due.
        table.model.setRows({makeRow(30, 3, 1.01, 2.0, 3.0), makeRow(10, 1, 2.0, 3.04, 4.0), changedRow});
        QCOMPARE(changed.count(), 3);
        // The exact value is stored even though nothing was announced, so the model does not drift
        // from the readings.
        QCOMPARE(table.model.process(2).cpuPercent, 1.01);
    }

    // Runs six lists of about 200 processes through the table, with deaths, births and shuffled
    // figures in each, while one process is selected and climbs from near the bottom to the top.
    void selectionSortAndScrollSurviveSnapshots()
    {
        Table table;
        const quint32 tracked = 137;
        auto snapshot = [&](int step) {
            QList<ProcessRow> rows;
            for (quint32 pid = 100; pid < 300; ++pid) {
                // Step 2, for example, leaves out 102, 152, 202 and 252, while those left out in
                // step 1 come back. The tracked 137 gives 37 and is not left out in any step from
                // 1 to 5.
                if (step > 0 && pid % 50 == quint32(step)) // a few deaths per step
                    continue;
                // Figures shuffle every step; the tracked process climbs.
                double cpu = double((pid * 37 + quint32(step) * 11) % 97);
                // Runs from 0.5 at step 0 to 100.5 at step 5. Other figures stay at or below 96,
                // the largest remainder of 97, so the last step puts it first.
                if (pid == tracked)
                    cpu = 20.0 * step + 0.5;
                rows.append(makeRow(pid, 1, cpu, double(pid % 7 + step)));
            }
            // Step 2 adds PIDs 420 and 421 and step 3 adds 430 to 432, so the births of one step
            // are gone again in the next.
            for (int born = 0; born < step; ++born) // and a few births
                rows.append(makeRow(400 + quint32(step * 10 + born), 1, 50.0));
            return rows;
        };
        table.model.setRows(snapshot(0));
        table.select(tracked);
        table.view.verticalScrollBar()->setValue(table.view.verticalScrollBar()->maximum() / 2);
        const int scroll = table.view.verticalScrollBar()->value();
        // A position of 0 would make the later scroll comparisons pass without proving anything.
        QVERIFY(scroll > 0);
        // A reset of the proxy would make the view drop its selection and current row, so none may
        // happen over the whole run.
        QSignalSpy reset(&table.proxy, &QAbstractItemModel::modelReset);

        const int firstRow = table.rowOf(tracked);
        QVERIFY(firstRow > 0);
        for (int step = 1; step <= 5; ++step) {
            table.model.setRows(snapshot(step));
            // Compares the process rather than the row, since the row number is expected to
            // change.
            QCOMPARE(table.selected(), std::make_optional(std::make_pair(tracked, std::optional<quint64>(1))));
            QCOMPARE(table.view.currentIndex().row(), table.rowOf(tracked));
            QCOMPARE(table.view.horizontalHeader()->sortIndicatorSection(), int(ProcessTableModel::CpuColumn));
            QCOMPARE(table.view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
            QVERIFY(sortedByShownCpuDescending(table));
            // The selected row moves away towards the top, but the view must not scroll after it.
            QCOMPARE(table.view.verticalScrollBar()->value(), scroll);
            QCOMPARE(table.proxy.rowCount(), table.model.rowCount());
        }
        // It climbed to the top, and the selection went with it.
        QCOMPARE(table.rowOf(tracked), 0);
        QCOMPARE(reset.count(), 0);

        // A sort the user chose holds across snapshots too.
        table.view.sortByColumn(ProcessTableModel::PidColumn, Qt::AscendingOrder);
        // Goes from step 5 back to step 2, so rows are removed and inserted under the new sort
        // order as well.
        table.model.setRows(snapshot(2));
        QCOMPARE(table.view.horizontalHeader()->sortIndicatorSection(), int(ProcessTableModel::PidColumn));
        // PID 100 is present in step 2, and the strict comparison below also rules out a PID
        // listed twice.
        const QStringList pids = table.column(ProcessTableModel::PidColumn);
        QCOMPARE(pids.first(), QStringLiteral("100"));
        for (int r = 1; r < pids.size(); ++r)
            QVERIFY(pids[r - 1].toUInt() < pids[r].toUInt());
        QCOMPARE(table.selected()->first, tracked);
    }

    // A system may give the PID of an ended process to a new one. The start time tells them apart,
    // so the selection must not pass to the newcomer.
    void reusedPidIsANewRowAndDropsTheSelection()
    {
        Table table;
        table.model.setRows({makeRow(50, 1, 9.0, 1.0, 0.0, QStringLiteral("old")), makeRow(60, 1, 1.0)});
        table.select(50);
        QCOMPARE(table.selected()->first, 50u);
        QSignalSpy inserted(&table.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&table.model, &QAbstractItemModel::rowsRemoved);

        // Same PID and figures as before but start time 2 instead of 1: one row goes, one comes,
        // and the count stays at 2.
        table.model.setRows({makeRow(50, 2, 9.0, 1.0, 0.0, QStringLiteral("new")), makeRow(60, 1, 1.0)});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(table.model.rowCount(), 2);
        QCOMPARE(table.text(table.rowOf(50), ProcessTableModel::NameColumn), QStringLiteral("new"));
        QCOMPARE(table.selected(), std::nullopt);
        // selected() reports nothing for a partly selected row too, so the cells are checked as
        // well.
        QVERIFY(table.view.selectionModel()->selectedIndexes().isEmpty());
    }

    void vanishedSelectedRowClearsTheSelection()
    {
        Table table;
        table.model.setRows({makeRow(1, 1, 3.0), makeRow(2, 1, 2.0), makeRow(3, 1, 1.0)});
        table.select(2);
        table.model.setRows({makeRow(1, 1, 3.0), makeRow(3, 1, 1.0)});
        // In single selection mode QAbstractItemView moves the current item to a neighbour when
        // its row is removed, which would select PID 1 or 3. That must not remain.
        QCOMPARE(table.selected(), std::nullopt);
        QVERIFY(table.view.selectionModel()->selectedIndexes().isEmpty());
        // Nothing else got selected in its place, nor by the next snapshot.
        table.model.setRows({makeRow(1, 1, 3.0), makeRow(3, 1, 1.0), makeRow(4, 1, 0.5)});
        QCOMPARE(table.selected(), std::nullopt);
    }

    // Each case gives a column, an order and the PIDs expected from top to bottom for the four
    // processes built in columnsSortByValue.
    void columnsSortByValue_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("pids");
        // Sorted as text, 9 would come after 1000.
        QTest::newRow("PID, 9 before 10") << int(ProcessTableModel::PidColumn) << int(Qt::AscendingOrder)
                                          << QStringList({"9", "10", "100", "1000"});
        QTest::newRow("PID, descending") << int(ProcessTableModel::PidColumn) << int(Qt::DescendingOrder)
                                         << QStringList({"1000", "100", "10", "9"});
        QTest::newRow("CPU as numbers") << int(ProcessTableModel::CpuColumn) << int(Qt::DescendingOrder)
                                        << QStringList({"9", "100", "10", "1000"});
        QTest::newRow("memory as numbers") << int(ProcessTableModel::MemoryColumn) << int(Qt::DescendingOrder)
                                           << QStringList({"1000", "10", "9", "100"});
        // 0.04, 0.01 and 0.0 all show as 0.0, so PIDs 10, 100 and 1000 tie and go by PID. The raw
        // values would give 1000, 100, 10.
        QTest::newRow("disk, shown ties by PID") << int(ProcessTableModel::DiskColumn) << int(Qt::AscendingOrder)
                                                 << QStringList({"10", "100", "1000", "9"});
        // awk, Bash, cat, zsh. A comparison that minds case would put Bash first.
        QTest::newRow("name, case aside") << int(ProcessTableModel::NameColumn) << int(Qt::AscendingOrder)
                                          << QStringList({"100", "9", "1000", "10"});
        QTest::newRow("user") << int(ProcessTableModel::UserColumn) << int(Qt::AscendingOrder)
                              << QStringList({"10", "100", "9", "1000"});
        // The four share the status Running. Ties go lowest PID first even though the column
        // itself is sorted downwards.
        QTest::newRow("status, ties by PID lowest first") << int(ProcessTableModel::StatusColumn)
                                                           << int(Qt::DescendingOrder)
                                                           << QStringList({"9", "10", "100", "1000"});
    }

    void columnsSortByValue()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, pids);
        Table table;
        // The order handed in, 10, 9, 100, 1000, matches none of the expected lists, so a sort
        // that did nothing would fail each case.
        QList<ProcessRow> rows = {makeRow(10, 1, 2.5, 300.0, 0.04, QStringLiteral("zsh")),
                                  makeRow(9, 1, 150.0, 20.0, 20.0, QStringLiteral("Bash")),
                                  makeRow(100, 1, 12.0, 4.0, 0.01, QStringLiteral("awk")),
                                  makeRow(1000, 1, 0.0, 1000.0, 0.0, QStringLiteral("cat"))};
        rows[0].user = QStringLiteral("alice");
        rows[1].user = QStringLiteral("root");
        rows[2].user = QStringLiteral("bob");
        rows[3].user = QStringLiteral("www-data");
        table.model.setRows(rows);
        table.view.sortByColumn(column, Qt::SortOrder(order));
        QCOMPARE(table.column(ProcessTableModel::PidColumn), pids);
    }

    // The view's grid and the delegate's texts against Qt's own table and delegate.
    void looksAsQtDrawsIt_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("scrolled");
        // 0 leaves the column widths alone. Another value is given to the name and memory columns,
        // so that both a text and a figure are cut short.
        QTest::addColumn<int>("nameWidth");
        QTest::newRow("left to right") << Qt::LeftToRight << false << 0;
        QTest::newRow("scrolled") << Qt::LeftToRight << true << 0;
        QTest::newRow("right to left") << Qt::RightToLeft << false << 0;
        QTest::newRow("names and figures cut short") << Qt::LeftToRight << false << 28;
    }

    // Draws the same proxy once with the table's own view and delegate and once with Qt's, under
    // equal layout, size, scrolling and selection, and demands the same picture pixel for pixel.
    void looksAsQtDrawsIt()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, scrolled);
        QFETCH(int, nameWidth);
        ProcessTableModel model;
        QList<ProcessRow> rows;
        for (quint32 pid = 1; pid <= 40; ++pid)
            rows.append(makeRow(pid, 1, pid * 1.5, pid * 10.25, pid % 3));
        model.setRows(rows);
        ProcessFilterProxy proxy(&model);
        ProcessItemDelegate delegate;

        // A view does not own the delegate set on it, so both delegates are declared before the
        // views and outlive them.
        QStyledItemDelegate qtDelegate;
        auto setUp = [&](QTableView &view) {
            view.setLayoutDirection(direction);
            view.setModel(&proxy);
            if (dynamic_cast<ProcessTableView *>(&view))
                view.setItemDelegate(&delegate);
            else
                view.setItemDelegate(&qtDelegate);
            view.setSelectionBehavior(QAbstractItemView::SelectRows);
            view.resize(640, 300);
            view.show();
            if (nameWidth > 0) {
                view.horizontalHeader()->resizeSection(ProcessTableModel::NameColumn, nameWidth);
                view.horizontalHeader()->resizeSection(ProcessTableModel::MemoryColumn, nameWidth);
            }
            if (scrolled) {
                view.verticalScrollBar()->setValue(7);
                view.horizontalHeader()->resizeSection(6, 400); // something to scroll sideways
                view.horizontalScrollBar()->setValue(90);
            }
        };
        // Each drawn as the active window with the focus, so the selection and
        // the current cell have the same colours.
        auto picture = [](QTableView &view) -> QImage {
            view.activateWindow();
            view.setFocus();
            // A window that does not become active gives a null image, so the test fails instead
            // of comparing pictures in different colours.
            if (!QTest::qWaitForWindowActive(&view) || !QTest::qWaitFor([&] { return view.hasFocus(); }))
                return QImage();
            view.selectRow(3);
            QTest::qWait(10); // the scroll bars follow the sections' sizes a turn later
            return view.grab().toImage();
        };
        QTableView qt;
        ProcessTableView ours;
        setUp(qt);
        setUp(ours);
        const QImage actual = picture(ours);
        const QImage expected = picture(qt);
        // Two null images would be equal, so this one is checked first. If only the other is null,
        // the sizes differ.
        QVERIFY(!expected.isNull());
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
        // The lines are there: a grid row differs from the cell row above it.
        const QPoint cell = qt.viewport()->mapTo(&qt, QPoint(qt.viewport()->width() / 2, qt.rowViewportPosition(qt.rowAt(0) + 2)));
        // cell is the top pixel of the third visible row. One pixel higher lies the grid line,
        // four pixels higher the inside of the row above. Without this, two pictures that both
        // lack a grid would pass.
        QVERIFY(expected.pixel(cell - QPoint(0, 1)) != expected.pixel(cell - QPoint(0, 4)));
    }

    void filterRunsInTheProxyAndHoldsAcrossSnapshots()
    {
        Table table;
        table.model.setRows({makeRow(1, 1, 4.0, 1, 0, QStringLiteral("chrome")),
                             makeRow(2, 1, 3.0, 1, 0, QStringLiteral("Explorer")),
                             makeRow(3, 1, 2.0, 1, 0, QStringLiteral("explorer helper"))});
        table.proxy.setFilterText(QStringLiteral("EXPLORER"));
        QCOMPARE(table.column(ProcessTableModel::PidColumn), QStringList({"2", "3"}));
        // The filter hides rows in the proxy only; the model keeps all three.
        QCOMPARE(table.model.rowCount(), 3);

        table.model.setRows({makeRow(1, 1, 4.0, 1, 0, QStringLiteral("chrome")),
                             makeRow(2, 1, 1.0, 1, 0, QStringLiteral("Explorer")),
                             makeRow(3, 1, 2.0, 1, 0, QStringLiteral("explorer helper")),
                             makeRow(4, 1, 9.0, 1, 0, QStringLiteral("explorer.exe")),
                             makeRow(5, 1, 9.0, 1, 0, QStringLiteral("bash"))});
        // PID 4 is new and matches with 9.0, PID 2 has dropped to 1.0 and so falls behind PID 3,
        // and bash stays hidden in spite of its 9.0.
        QCOMPARE(table.column(ProcessTableModel::PidColumn), QStringList({"4", "3", "2"}));

        table.proxy.setFilterText(QString());
        QCOMPARE(table.proxy.rowCount(), 5);
    }
};

// Supplies main with the application object the views need. The moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(ProcessTableModelTest)
#include "tst_processtablemodel.moc"
