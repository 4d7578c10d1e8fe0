#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class QGraphicsDropShadowEffect;
class QVariantAnimation;

// Panel whose background, border and shadow glow while the widgets bound to it
// are hovered, pressed or focused. It does not watch its own events.
class GlowFrame : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(double glowStrength READ glowStrength WRITE setGlowStrength)

public:
    enum GlowMode { Idle = 0, Hover = 1, Focus = 2 };
    Q_ENUM(GlowMode)

    explicit GlowFrame(QWidget *parent = nullptr);

    void bindInteractive(QWidget *widget, bool focusAware);
    void setGlowMode(GlowMode mode);
    GlowMode glowMode() const { return mode; }
    double glowStrength() const { return m_glowStrength; }
    void setGlowStrength(double strength);
    void updateModeFromCounters();

    int hoverCount() const { return m_hoverCount; }
    int focusCount() const { return m_focusCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_glowStrength = 0.0;
    GlowMode mode = Idle;
    int m_hoverCount = 0;
    int m_focusCount = 0;
    QColor idleColor{150, 190, 245};
    QColor hoverColor{125, 188, 255};
    QColor focusColor{103, 176, 255};
    QPointer<QGraphicsDropShadowEffect> shadow;
    QVariantAnimation *glowAnim = nullptr;
};
