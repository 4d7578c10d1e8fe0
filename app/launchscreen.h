#pragma once

#include "app/draggablelogindialog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <memory>

class AnimatedButton;
class GlowFrame;
class LoginParticles;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;

// Progress bar value elapsedMs after Sign In: rises fast, then slows, and
// reaches 100 at the launch delay.
int launchProgressAt(qint64 elapsedMs);

// The launch dialog with everything the entry keeps alive until it returns:
// its widgets, the started flag, the launch and progress timers and clock.
class LaunchScreen
{
public:
    static constexpr int kLaunchDelayMs = 12000;
    static constexpr int kProgressTickMs = 80;
    static constexpr int kInitialHue = 212;

    LaunchScreen();
    ~LaunchScreen();
    LaunchScreen(const LaunchScreen &) = delete;
    LaunchScreen &operator=(const LaunchScreen &) = delete;

    DraggableLoginDialog &dialog() { return m_dialog; }

    LoginParticles *particles() const { return m_particles; }
    GlowFrame *panel() const { return m_panel; }
    QToolButton *closeMini() const { return m_closeMini; }
    QLabel *subtitle() const { return m_subtitle; }
    QSlider *hueSlider() const { return m_hueSlider; }
    QLabel *particlesLine() const { return m_particlesLine; }
    QLabel *note() const { return m_note; }
    QLabel *status() const { return m_status; }
    QProgressBar *progressBar() const { return m_progress; }
    AnimatedButton *exitButton() const { return m_exit; }
    AnimatedButton *signInButton() const { return m_signIn; }
    QTimer *launchTimer() const { return m_launchTimer; }
    QTimer *progressTimer() const { return m_progressTimer; }

    bool started() const { return m_started; }
    // Null before Sign In and once the popup has closed.
    QWidget *startupPopup() const { return m_popup; }

    // Recolours Sign In, the progress chunk, the particles line and the layer.
    void applyAccent(int hue);
    // Sign In: sound, popup, progress; runs once.
    void startSignIn();
    void updateProgress();
    // After the launch timer's accept: the bar ends at 100 whatever the ticks did.
    void completeLaunch();

private:
    void build();
    void connectControls();

    DraggableLoginDialog m_dialog;
    LoginParticles *m_particles = nullptr;
    GlowFrame *m_panel = nullptr;
    QToolButton *m_closeMini = nullptr;
    QLabel *m_subtitle = nullptr;
    QSlider *m_hueSlider = nullptr;
    QLabel *m_particlesLine = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    AnimatedButton *m_exit = nullptr;
    AnimatedButton *m_signIn = nullptr;
    QTimer *m_launchTimer = nullptr;
    QTimer *m_progressTimer = nullptr;
    QElapsedTimer m_progressClock;
    QPointer<QWidget> m_popup;
    bool m_started = false;
};

using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// The whole entry after the application object exists: the launch dialog,
// then, once it is accepted, the main window under a wait cursor and the
// event loop. 0 when the dialog is rejected, else the loop's result.
int runLaunch(const MainWindowFactory &createMainWindow);
