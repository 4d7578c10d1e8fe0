/*
 * Declares a clickable sidebar entry that its owner tells when it is active or expanded and that
 * reports clicks by a signal. The three numeric properties exist so that QPropertyAnimation can
 * write them by name; their names must match the strings given to makeAnimation.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPropertyAnimation;

// One sidebar entry. Not a QAbstractButton: it paints itself and takes no
// keyboard focus. Animations are reachable by object name ("hoverAnim",
// "pressAnim", "textAnim").
class NavButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double hoverStrength READ hoverStrength WRITE setHoverStrength)
    Q_PROPERTY(double pressOffset READ pressOffset WRITE setPressOffset)
    Q_PROPERTY(double textOpacity READ textOpacity WRITE setTextOpacity)

public:
    NavButton(const QString &text, const QIcon &icon, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QIcon icon() const { return m_icon; }

    QColor accentColor() const { return accent; }
    void setAccentColor(const QColor &color);
    bool isActive() const { return active; }
    void setActive(bool on);
    bool isExpanded() const { return expanded; }
    void setExpanded(bool on);

    // Both run from the current value to target, so a call midway through a run does not jump.
    void animateHover(double target);
    void animatePress(double target, int durationMs);

    double hoverStrength() const { return m_hoverStrength; }
    void setHoverStrength(double value);
    double pressOffset() const { return m_pressOffset; }
    void setPressOffset(double value);
    double textOpacity() const { return m_textOpacity; }
    void setTextOpacity(double value);

    QSize sizeHint() const override;

signals:
    // Sent on a left release inside the button; it does not change the active flag, which waits
    // for setActive.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QIcon m_icon;
    QColor accent{102, 217, 255, 255};
    bool active = false;
    bool expanded = false;
    double m_hoverStrength = 0.0;
    // Pixels the body is sunk, clamped to 0 to 2; the hover and text values run from 0 to 1.
    double m_pressOffset = 0.0;
    double m_textOpacity = 0.0;
    QPropertyAnimation *hoverAnim = nullptr;
    QPropertyAnimation *pressAnim = nullptr;
    QPropertyAnimation *textAnim = nullptr;
};
