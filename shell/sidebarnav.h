#pragma once

#include "shell/sidebarnav_button.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointF>

class QPropertyAnimation;
class QTimer;
class QVBoxLayout;

// Vertical navigation strip: icons only while the cursor is elsewhere, labels
// while it is over the strip. A click only emits navSelected; the receiver
// answers with setCurrentIndex. Animations and the timer carry the object
// names "widthAnim", "indicatorAnim", "spotlightAnim" and "collapseTimer".
class SidebarNav : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(double indicatorY READ indicatorY WRITE setIndicatorY)
    Q_PROPERTY(double spotlightAlpha READ spotlightAlpha WRITE setSpotlightAlpha)

public:
    explicit SidebarNav(QWidget *parent = nullptr);

    void addItem(const QString &text, const QIcon &icon, int id);
    void setCurrentIndex(int id);
    int currentIndex() const { return m_currentIndex; }
    void setExpanded(bool expanded, bool animate);
    bool isExpanded() const { return expanded; }
    void setAccentColor(const QColor &color);
    QColor accentColor() const { return accent; }
    void updateIndicatorTarget(bool animate);

    double indicatorY() const { return m_indicatorY; }
    void setIndicatorY(double y);
    double spotlightAlpha() const { return m_spotlightAlpha; }
    void setSpotlightAlpha(double alpha);
    QPointF spotlightPos() const { return m_spotlightPos; }

    const QList<NavButton *> &navButtons() const { return buttons; }
    const QList<int> &navItemIds() const { return itemIds; }
    int collapsedWidth() const { return m_collapsedWidth; }
    int expandedWidth() const { return m_expandedWidth; }

signals:
    void navSelected(int index);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<NavButton *> buttons;
    QList<int> itemIds;
    QWidget *itemHost = nullptr;
    QVBoxLayout *itemLayout = nullptr;
    QColor accent{102, 217, 255, 255};
    int m_currentIndex = -1;
    bool expanded = false;
    int m_collapsedWidth = 82;
    int m_expandedWidth = 190;
    double m_indicatorY = 0.0;
    double m_spotlightAlpha = 0.0;
    QPointF m_spotlightPos{12.0, 60.0};
    QPropertyAnimation *widthAnim = nullptr;
    QPropertyAnimation *indicatorAnim = nullptr;
    QPropertyAnimation *spotlightAnim = nullptr;
    QTimer *collapseTimer = nullptr;
    QObject *layoutWatcher = nullptr;
};

// The type the main window creates; adds no behaviour of its own.
class AnimatedNav : public SidebarNav
{
    Q_OBJECT

public:
    explicit AnimatedNav(QWidget *parent = nullptr) : SidebarNav(parent) {}
};
