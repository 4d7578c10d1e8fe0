#pragma once

#include <QLabel>

// A one-line plain-text label that asks for the width of a short text at
// most: a text wider than the label is shown cut short with "…", and text()
// keeps all of it. However long that is, it cannot widen its layout beyond
// what a few dozen characters take.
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
