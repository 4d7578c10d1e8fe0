#pragma once

#include <QTableView>

// The process table's view.
//
// Its selection never passes to another process: when the current row goes
// (its process ended, or the filter hid it), the selection goes with it
// instead of moving to a neighbour, as a single-selection view otherwise
// does. End Task acts on the selection, so it would name the wrong process.
//
// Its grid is filled as rectangles, where Qt strokes every line pixel by
// pixel: on a refresh that repaints the whole table that is a quarter of the
// paint. The lines fall on the same pixels in the same colour.
class ProcessTableView : public QTableView
{
public:
    explicit ProcessTableView(QWidget *parent = nullptr);

protected:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void paintEvent(QPaintEvent *event) override;
};
