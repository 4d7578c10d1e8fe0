#pragma once

#include <QTableView>

// A table whose selection never passes to another process: when the current
// row goes (its process ended, or the filter hid it), the selection goes with
// it instead of moving to a neighbour, as a single-selection view otherwise
// does. End Task acts on the selection, so it would name the wrong process.
class ProcessTableView : public QTableView
{
public:
    explicit ProcessTableView(QWidget *parent = nullptr);

protected:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
};
