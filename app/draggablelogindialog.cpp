/*
 * Moves the window with the pointer: a left press records the pointer's offset from the window's
 * top left corner, and later moves with the button held keep that offset.
 */
#include "app/draggablelogindialog.h"

#include "effects/styledbackground.h"

#include <QMouseEvent>

void DraggableLoginDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    dragging = true;
    dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void DraggableLoginDialog::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void DraggableLoginDialog::mouseMoveEvent(QMouseEvent *event)
{
    // The held button is checked too, so a drag ends even if its release did not arrive here.
    if (!dragging || !(event->buttons() & Qt::LeftButton)) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - dragOffset);
    event->accept();
}

void DraggableLoginDialog::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
