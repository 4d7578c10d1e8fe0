#pragma once

#include <QDialog>
#include <QPoint>

// Frameless launch dialog that the left mouse button drags from anywhere that
// lets the press through. Keyboard handling is QDialog's own.
class DraggableLoginDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // The frame, its rounded corners included, comes from the style sheet.
    void paintEvent(QPaintEvent *event) override;

private:
    bool dragging = false;
    QPoint dragOffset;
};
