/*
 * Shows the sign-in dialog and, once it is accepted, the main window. The constructor builds the
 * widgets and then connects them. Sign In restarts a clock and starts two timers: a repeating one
 * that sets the progress bar from the clock, and a single-shot one that accepts the dialog after
 * kLaunchDelayMs. runLaunch waits in the dialog's own event loop, then creates the window and runs
 * the main loop, with the LaunchScreen object alive until that returns.
 */
#include "app/launchscreen.h"

#include "app/animatedbutton.h"
#include "app/launchsound.h"
#include "app/loginparticles.h"
#include "app/startuppopup.h"
#include "effects/glowframe.h"
#include "effects/theme.h"

#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDialogWidth = 460;
constexpr int kDialogHeight = 600;
// The frame of the dialog's sheet below.
constexpr int kFrameBorder = 2;
constexpr int kFrameRadius = 18;

// The border width and radius in the first rule have to match kFrameBorder and kFrameRadius, which
// build hands to the particle layer.
const QString kDialogStyle = QStringLiteral(
    "QDialog#loginWindow { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 rgba(8,16,34,228), "
    "stop:1 rgba(6,12,26,228)); border: 2px solid rgba(110,175,255,185); border-radius: 18px; color: #eaf2ff; "
    "font-family: 'Segoe UI';}"
    "QLabel#appTitle { font-size: 16px; font-weight: 700; color: #dce9ff; }"
    "QLabel#welcomeTitle { font-size: 29px; font-weight: 800; color: #f5f9ff; }"
    "QLabel#welcomeSub { font-size: 14px; color: #a3b8d8; }"
    "QToolButton#closeMini { background: rgba(12,20,40,160); border: 1px solid rgba(138,184,255,140); "
    "border-radius: 9px; color: #d7e9ff; font-weight: 700; min-width: 24px; min-height: 24px;}"
    "QToolButton#closeMini:hover { background: rgba(220,75,86,190); border-color: rgba(255,190,194,220);}"
    "QSlider::groove:horizontal { height: 6px; background: rgba(120,145,185,85); border-radius: 3px;}"
    "QSlider::handle:horizontal { width: 16px; margin: -5px 0; background: #6bb1ff; "
    "border: 1px solid rgba(255,255,255,230); border-radius: 8px;}"
    "QProgressBar { background: rgba(8,13,24,190); border: 1px solid rgba(135,170,225,95); "
    "border-radius: 6px; min-height: 9px;}");

// Set on the bar itself. It repeats the bar rule of kDialogStyle and adds the chunk, whose two
// colours applyAccent fills in.
const QString kProgressStyle = QStringLiteral(
    "QProgressBar { background: rgba(8,13,24,190); border: 1px solid rgba(135,170,225,95); "
    "border-radius: 6px; min-height: 9px;}"
    "QProgressBar::chunk { border-radius: 5px; background: qlineargradient(x1:0,y1:0,x2:1,y2:0, "
    "stop:0 %1, stop:1 %2);}");

const QString kParticlesLineStyle = QStringLiteral("color:%1; font-weight:600;");
// The panel at its lightest, with bright blobs drifting behind it; the
// accent-tinted line is paled until it reads there.
const QColor kPanelOverBlobs(40, 80, 82);
constexpr double kLineRatio = 4.8;

// The labels share one object name so that the welcomeSub rule applies to them; the name does not
// tell them apart.
QLabel *subLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("welcomeSub"));
    return label;
}

AnimatedButton *launchButton(const QString &text, bool primary, const QString &name, int width, QWidget *parent)
{
    auto *button = new AnimatedButton(text, primary, parent);
    button->setObjectName(name);
    // Fixed, so Sign In does not resize when its text becomes "Initializing...".
    button->setFixedWidth(width);
    return button;
}

} // namespace

// An ease-out curve: the share of time left is raised to the power 2.3 and taken from 1. At 3000
// ms 0.75 is left, 0.75 to the power 2.3 is about 0.516, and the bar stands at 48; at 6000 ms it
// is at 79.
int launchProgressAt(qint64 elapsedMs)
{
    const double t = elapsedMs / double(LaunchScreen::kLaunchDelayMs);
    // Kept within 0 to 1: past the delay 1 - t is negative, and pow of a negative number to a
    // fractional power is NaN.
    double r = 1.0 - t;
    if (t > 1.0)
        r = 0.0;
    else if (t <= 0.0)
        r = 1.0;
    // Truncated, so the bar shows no more than 99 until the whole delay has passed.
    return int((1.0 - std::pow(r, 2.3)) * 100.0);
}

LaunchScreen::LaunchScreen()
{
    // In this order: connectControls uses the widgets that build creates.
    build();
    connectControls();
}

LaunchScreen::~LaunchScreen()
{
    // The popup belongs to this run of the launch screen, not to the desktop.
    if (m_popup)
        m_popup->close();
}

// Widgets and timers get m_dialog or a child of it as parent, so they are deleted with it and the
// member pointers own nothing.
void LaunchScreen::build()
{
    m_dialog.setWindowTitle(QStringLiteral("Veyra Premium Orvix PC Optimizer"));
    m_dialog.setFixedSize(kDialogWidth, kDialogHeight);
    m_dialog.setModal(true);
    m_dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_dialog.setObjectName(QStringLiteral("loginWindow"));
    // Lets the desktop show through the translucent background and outside the rounded corners. On
    // Windows this needs the frameless flag set above.
    m_dialog.setAttribute(Qt::WA_TranslucentBackground);
    m_dialog.setStyleSheet(kDialogStyle);

    m_particles = new LoginParticles(&m_dialog);
    // Not in the layout, so it is sized by hand; that holds because the dialog's size is fixed.
    m_particles->setGeometry(0, 0, kDialogWidth, kDialogHeight);
    m_particles->setFrame(kFrameBorder, kFrameRadius);
    m_particles->lower();

    auto *outer = new QVBoxLayout(&m_dialog);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(0);
    m_panel = new GlowFrame(&m_dialog);
    m_panel->setObjectName(QStringLiteral("loginPanel"));
    outer->addWidget(m_panel);

    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *appTitle = new QLabel(QStringLiteral("Veyra's Optimizer"), m_panel);
    appTitle->setObjectName(QStringLiteral("appTitle"));
    auto *spacer = new QWidget(m_panel);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_closeMini = new QToolButton(m_panel);
    m_closeMini->setObjectName(QStringLiteral("closeMini"));
    m_closeMini->setText(QStringLiteral("x"));
    m_closeMini->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(appTitle);
    titleRow->addWidget(spacer);
    titleRow->addWidget(m_closeMini);
    column->addLayout(titleRow);

    auto *welcome = new QLabel(QStringLiteral("Welcome to Veyra's Orvix PC Optimizer"), m_panel);
    welcome->setObjectName(QStringLiteral("welcomeTitle"));
    welcome->setWordWrap(true);
    column->addWidget(welcome);

    m_subtitle = subLabel(QStringLiteral("Pick an accent colour, then sign in to start the optimizer."), m_panel);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    column->addWidget(subLabel(QStringLiteral("Accent Color"), m_panel));

    m_hueSlider = new QSlider(Qt::Horizontal, m_panel);
    m_hueSlider->setRange(0, 359);
    m_hueSlider->setValue(kInitialHue);
    column->addWidget(m_hueSlider);

    m_particlesLine = subLabel(QStringLiteral("Orvix Animated Login Particles Enabled"), m_panel);
    column->addWidget(m_particlesLine);

    m_note = subLabel(QStringLiteral("Note: After pressing Sign In, the EXE opens in approx 10-15 seconds "
                                     "depending on your PC config."),
                      m_panel);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color:#c6d7f3;"));
    column->addWidget(m_note);

    m_status = subLabel(QStringLiteral("Initializing optimizer..."), m_panel);
    // A hidden widget takes no room in the layout, so no gap shows before Sign In.
    m_status->hide();
    column->addWidget(m_status);

    m_progress = new QProgressBar(m_panel);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->hide();
    column->addWidget(m_progress);

    column->addStretch(1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    buttonRow->addStretch(1);
    m_exit = launchButton(QStringLiteral("Exit"), false, QStringLiteral("btnExit"), 92, m_panel);
    m_signIn = launchButton(QStringLiteral("Sign In"), true, QStringLiteral("btnSignIn"), 128, m_panel);
    m_signIn->setDefault(true);
    buttonRow->addWidget(m_exit);
    buttonRow->addWidget(m_signIn);
    column->addLayout(buttonRow);

    m_launchTimer = new QTimer(&m_dialog);
    m_launchTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the launch waits the full time.
    m_launchTimer->setTimerType(Qt::PreciseTimer);
    // Its precision does not matter: a tick reads the clock rather than counting ticks.
    m_progressTimer = new QTimer(&m_dialog);
    m_progressTimer->setInterval(kProgressTickMs);
}

void LaunchScreen::connectControls()
{
    // The starting look is applied before the slider can call back.
    applyAccent(m_hueSlider->value());

    QObject::connect(m_hueSlider, &QSlider::valueChanged, &m_dialog, [this](int hue) { applyAccent(hue); });
    QObject::connect(m_launchTimer, &QTimer::timeout, &m_dialog, &QDialog::accept);
    QObject::connect(m_exit, &QPushButton::clicked, &m_dialog, &QDialog::reject);
    // startSignIn disables Exit but not this button, so the dialog can still be rejected during
    // the wait.
    QObject::connect(m_closeMini, &QToolButton::clicked, &m_dialog, &QDialog::reject);
    m_panel->bindInteractive(m_signIn, false);
    m_panel->bindInteractive(m_exit, false);
    QObject::connect(m_signIn, &QPushButton::clicked, &m_dialog, [this] { startSignIn(); });
    // Connected after accept, so it runs right after it on the same timeout.
    QObject::connect(m_launchTimer, &QTimer::timeout, &m_dialog, [this] { completeLaunch(); });
}

void LaunchScreen::applyAccent(int hue)
{
    QColor main = QColor::fromHsv(hue, 190, 255);
    main.setAlpha(255);
    // The gradient's second colour lies 24 degrees further round the hue circle; the modulo turns
    // 350 into 14, not 374.
    const QColor second = QColor::fromHsv((hue + 24) % 360, 170, 245);
    const QColor label =
        theme::lightenedOver(QColor::fromHsv((hue + 8) % 360, 130, 255), kPanelOverBlobs, kLineRatio);

    const int clamped = std::clamp(hue, 0, 359);
    // hue is a plain field that paintEvent reads, so setting it needs an update to show.
    m_signIn->hue = clamped;
    m_signIn->update();

    m_progress->setStyleSheet(kProgressStyle.arg(main.name(QColor::HexRgb), second.name(QColor::HexRgb)));
    m_particlesLine->setStyleSheet(kParticlesLineStyle.arg(label.name(QColor::HexRgb)));

    m_particles->hue = clamped;
    m_particles->update();
}

void LaunchScreen::startSignIn()
{
    // A second run would connect updateProgress again and start the launch delay over.
    if (m_started)
        return;
    m_started = true;

    // The function passed last is called when no sound file is found and the system leaves the
    // beep to the toolkit.
    playLaunchSound(builtInLaunchMp3Paths(), QCoreApplication::applicationDirPath(), [] { QApplication::beep(); });
    m_popup = showStartupPopup();

    m_subtitle->setText(QStringLiteral("Please wait while the app starts..."));
    m_status->show();
    m_progress->show();
    m_hueSlider->setEnabled(false);
    m_signIn->setEnabled(false);
    m_exit->setEnabled(false);
    m_signIn->setText(QStringLiteral("Initializing..."));
    m_note->setText(QStringLiteral("Downloading startup modules... this may take 10-15 seconds depending on your "
                                   "PC config."));

    m_progressClock.restart();
    m_progress->setValue(0);

    QObject::connect(m_progressTimer, &QTimer::timeout, &m_dialog, [this] { updateProgress(); });
    m_progressTimer->start();
    m_launchTimer->start(kLaunchDelayMs);
}

void LaunchScreen::updateProgress()
{
    m_progress->setValue(launchProgressAt(m_progressClock.elapsed()));
}

void LaunchScreen::completeLaunch()
{
    // The LaunchScreen outlives the dialog's exec, so the ticks would go on behind the main window
    // if they were not stopped here.
    if (m_progressTimer->isActive())
        m_progressTimer->stop();
    m_progress->setValue(100);
}

int runLaunch(const MainWindowFactory &createMainWindow)
{
    // Stays alive until the main loop ends, so a popup that is still open is not closed by the
    // destructor before then.
    LaunchScreen screen;
    if (screen.dialog().exec() != QDialog::Accepted)
        return 0;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The factory has to return a window, since show is called on the result directly.
    std::unique_ptr<QWidget> window = createMainWindow();
    // Restored before the window shows, or the wait cursor would stay for the whole run.
    QGuiApplication::restoreOverrideCursor();
    window->show();
    return QApplication::exec();
}
