#pragma once

#include <QWidget>

class GlassCard;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The frame every page the window lays out shares: a column of glass cards
// (margins 0, spacing 16), and the small builders its cards are made with.
class ShellPage : public QWidget
{
    Q_OBJECT

public:
    explicit ShellPage(QWidget *parent = nullptr);

    // The window calls this each time the page becomes the current one.
    virtual void pageShown() {}

protected:
    QVBoxLayout *pageLayout() const;

    // createGlassCard gives every card a vertical box layout.
    static QBoxLayout *cardLayout(GlassCard *card);
    static QLabel *addWrappedLabel(GlassCard *card, const QString &text);
    static QLabel *addLabel(GlassCard *card, const QString &text, const char *objectName = nullptr);
    // A one-line figure that never widens its card (an ElidingLabel).
    static QLabel *addFigure(GlassCard *card, const QString &text, const char *objectName = nullptr);
    static QProgressBar *addPercentBar(GlassCard *card);
};
