#pragma once

#include <QObject>

class QStackedWidget;
class QWidget;

// Switches a page stack and plays a short entrance on the page shown: a fade
// in while it slides 12 pixels from the right into place (220 ms).
class PageTransitions : public QObject
{
    Q_OBJECT

public:
    explicit PageTransitions(QObject *parent = nullptr);
    ~PageTransitions() override;

    // Ignores a null stack and an index outside 0..count-1. The page already
    // shown plays its entrance again.
    void switchTo(QStackedWidget *stack, int index);
    void animateIn(QWidget *page);
};
