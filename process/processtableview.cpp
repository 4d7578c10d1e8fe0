#include "processtableview.h"

#include <QItemSelectionModel>

ProcessTableView::ProcessTableView(QWidget *parent)
    : QTableView(parent)
{
}

void ProcessTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end
        && selectionModel())
        selectionModel()->clear();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}
