#pragma once

#include <QColor>
#include <QPushButton>

class QVariantAnimation;

// Push button of the launch dialog that paints itself: a hover lift, a press
// dip and, for the primary button, an accent glow.
class AnimatedButton : public QPushButton
{
    Q_OBJECT

public:
    // Colours of one painted state; the glow is drawn only when hasGlow is set.
    struct Look
    {
        QColor stop0;
        QColor stop1;
        QColor border;
        QColor text;
        QColor glow;
        bool hasGlow = false;
    };

    AnimatedButton(const QString &text, bool primaryLook, QWidget *parent = nullptr);

    static Look lookFor(bool enabled, bool primary, int hue, double hover, double press);

    bool isPrimary() const { return primary; }
    double hover() const { return m_hover; }
    double press() const { return m_press; }
    // What the animations write, each followed by a repaint.
    void setHover(double value);
    void setPress(double value);

    // Accent hue of the primary look; the launch accent handler writes it.
    int hue = 212;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static void animate(QVariantAnimation *animation, double from, double to);

    bool primary;
    double m_hover = 0.0;
    double m_press = 0.0;
    QVariantAnimation *hoverAnim = nullptr;
    QVariantAnimation *pressAnim = nullptr;
};
