/*
 * Clears the selection when the current row is about to go, and paints the table's grid itself.
 * Each paint first lets QTableView draw the cells, then fills one-pixel rectangles over the dirty
 * parts of the viewport, clipped to where rows and columns end. Both layout directions are
 * handled, with the column lines on the side where each column ends.
 */
#include "processtableview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>

ProcessTableView::ProcessTableView(QWidget *parent)
    : QTableView(parent)
{
    // The table keeps the room of its grid lines and draws none itself.
    setGridStyle(Qt::NoPen);
}

void ProcessTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // Has to happen before the base call, which would otherwise move the current index to a
    // neighbour; clear() drops the current index as well as the selection.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end
        && selectionModel())
        selectionModel()->clear();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void ProcessTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const QHeaderView *rows = verticalHeader();
    const QHeaderView *columns = horizontalHeader();
    if (!showGrid() || !model() || rows->count() == 0 || columns->count() == 0)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool rightToLeft = isRightToLeft();
    // Where the rows and columns end; no lines beyond.
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    // With columns 500 wide, no scrolling and a viewport of 600, left to right ends at x 499,
    // while right to left starts at 600 - 500 = 100.
    const int lastY = rows->length() - rows->offset() - 1;

    QPainter painter(viewport());
    for (QRect dirty : event->region()) {
        dirty.setBottom(qMin(dirty.bottom(), lastY));
        if (rightToLeft)
            dirty.setLeft(qMax(dirty.left(), viewport()->width() - lastX));
        else
            dirty.setRight(qMin(dirty.right(), lastX));
        // A dirty part wholly beyond the table is turned inside out by the clipping.
        if (!dirty.isValid())
            continue;

        const int top = rows->visualIndexAt(dirty.top());
        int bottom = rows->visualIndexAt(dirty.bottom());
        if (bottom == -1)
            bottom = rows->count() - 1;
        if (top == -1 || top > bottom)
            continue;
        for (int visual = top; visual <= bottom; ++visual) {
            const int row = rows->logicalIndex(visual);
            if (rows->isSectionHidden(row))
                continue;
            // The row's last pixel: a row at 40 with height 24 gets its line at 63.
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(dirty.left(), y, dirty.width(), 1), color);
        }

        int left = columns->visualIndexAt(dirty.left());
        int right = columns->visualIndexAt(dirty.right());
        // Right to left, visual indexes fall as x grows, and the loop below needs them rising.
        if (rightToLeft)
            std::swap(left, right);
        if (left == -1)
            left = 0;
        if (right == -1)
            right = columns->count() - 1;
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            // Right to left, a column ends at its left edge, so x is used as it is.
            int x = columnViewportPosition(column);
            if (!rightToLeft)
                x += columnWidth(column) - 1;
            painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()), color);
        }
    }
}
