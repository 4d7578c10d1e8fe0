#pragma once

#include <QLabel>

// A one-line plain-text label that never asks for more width than an
// ellipsis: a text wider than the label is shown cut short with "…", and
// text() keeps all of it. Its layout therefore cannot be widened by what it
// shows, however long that is.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);

    // The text as painted at the label's current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};
