#pragma once

#include <QTimer>
#include <QVector>
#include <QWidget>

// Full-dialog layer of large soft colour blobs drifting slowly, their hues
// cycling around the launch accent.
class LoginParticles : public QWidget
{
    Q_OBJECT

public:
    struct Particle
    {
        double x = 0;
        double y = 0;
        double vx = 0;
        double vy = 0;
        double radius = 0;
    };

    static constexpr int kBlobCount = 26;
    static constexpr int kTickMs = 16;

    explicit LoginParticles(QWidget *parent = nullptr);

    // Regenerates all blobs for the current size; none while it has no area.
    void initParticles();
    // One timer step: move every blob, wrap at the edges, advance the hue cycle.
    void tick();
    // Hue of blob i as it is painted now.
    int blobHue(int index) const;
    // Keeps the painting inside a rounded frame `border` pixels in from the
    // edges with corners of `radius`; the whole rectangle until set.
    void setFrame(int border, int radius);

    QVector<Particle> particles;
    QTimer timer;
    int hue = 212;     // written by the launch accent handler
    int hueCycle = 0;  // 0-359, one degree per tick

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int frameBorder = 0;
    int frameRadius = 0;
};
