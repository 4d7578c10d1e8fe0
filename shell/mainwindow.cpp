#include "shell/mainwindow.h"

#include "core/optimizer_core.h"
#include "effects/backdropshadoweffect.h"
#include "effects/glow.h"
#include "effects/particlecanvas.h"
#include "effects/theme.h"
#include "pcconfig/pcconfigpage.h"
#include "process/processwatcherwidget.h"
#include "shell/activitylog.h"
#include "shell/appsettings.h"
#include "shell/maintenanceactions.h"
#include "shell/pages/activitylogview.h"
#include "shell/pages/cleanerpage.h"
#include "shell/pages/dashboardpage.h"
#include "shell/pages/logspage.h"
#include "shell/pages/networkpage.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/startuppage.h"
#include "shell/pagetransitions.h"
#include "shell/particlebackground.h"
#include "shell/sidebarnav.h"
#include "toast/desktop_toast_manager.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

namespace {

const QString kWindowTitle = QStringLiteral("Veyra Premium Orvix PC Optimizer");

struct NavEntry
{
    const char *text;
    QStyle::StandardPixmap icon;
};

// Sidebar order is stack order.
const NavEntry kNavEntries[] = {
    {"Dashboard", QStyle::SP_DesktopIcon},
    {"Cleaner", QStyle::SP_TrashIcon},
    {"Startup", QStyle::SP_FileDialogListView},
    {"Proc Watch", QStyle::SP_BrowserReload},
    {"PC Config", QStyle::SP_ComputerIcon},
    {"Network", QStyle::SP_DriveNetIcon},
    {"Settings", QStyle::SP_FileDialogDetailedView},
    {"Logs", QStyle::SP_FileIcon},
};

// The central surface asks for what its content needs, but never for more
// than the available area of its screen: no content can make the window
// larger than that. Content that does not fit is laid out short.
class RootSurface : public QWidget
{
public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override
    {
        QSize hint = QWidget::minimumSizeHint();
        if (const QScreen *on = screen())
            hint = hint.boundedTo(on->availableGeometry().size());
        return hint;
    }
};

QString stateText(bool running, bool success)
{
    if (running)
        return QStringLiteral("Running...");
    return success ? QStringLiteral("Done [OK]") : QStringLiteral("Failed [X]");
}

// The window whose bridge is installed; only it may take the bridge down.
MainWindow *g_bridgeOwner = nullptr;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(kWindowTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(1100, 680);

    m_settings = new AppSettings(this);
    m_activityLog = new ActivityLog(this);
    m_actions = new MaintenanceActions([this](const QString &title, const QString &text) {
        return askQuestion(title, text);
    }, this);

    buildLayers();
    buildNav();
    buildPages();

    setCentralWidget(rootSurface);
    updateWindowMask();

    applyGlow(windowSurface, QColor(20, 70, 150, 145), 46);
    m_particles = new ParticleBackground(m_settings, rootSurface, contentLayer, this);
    useCachedPanelGlow();

    m_toastManager = new DesktopToastManager(this);

    connect(nav, &SidebarNav::navSelected, this, &MainWindow::onNavChanged);
    connect(titleBtn, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(titleBtnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(m_pageStack, &QStackedWidget::currentChanged, this, [this](int index) {
        if (auto *page = qobject_cast<ShellPage *>(m_pageStack->widget(index)))
            page->pageShown();
    });
    connect(m_actions, &MaintenanceActions::logRequested, this, &MainWindow::log);
    connect(m_actions, &MaintenanceActions::toastRequested, this, &MainWindow::showActionToast);
    m_actions->refreshStates();
    connect(m_settings, &AppSettings::accentChanged, this, &MainWindow::applyTheme);
    connect(m_settings, &AppSettings::performanceModeChanged, this, &MainWindow::onPerformanceModeChanged);
    connect(m_settings, &AppSettings::notificationPositionChanged, this, &MainWindow::applyNotificationSettings);
    connect(m_settings, &AppSettings::notificationOffsetChanged, this, &MainWindow::applyNotificationSettings);

    nav->setCurrentIndex(Dashboard);
    pageTransitions->switchTo(m_pageStack, Dashboard);

    installChromeHooks();
    applyNotificationSettings();
    applyTheme();
    QTimer::singleShot(0, this, &MainWindow::applyNativeAcrylic);

    installToastBridge();
    m_dashboard->startLiveUpdates();

    log(QStringLiteral("Ready."));
}

MainWindow::~MainWindow()
{
    removeToastBridge();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    endChildWork();
}

// Children still at work (commands, look-ups, the process watcher) report to
// this window through connections it is the context of. The widget tree goes
// down in creation order, labels and the toast manager before the commands,
// and a command killed as it goes still reports: every such connection is
// cut first, and the commands end while all of it stands.
void MainWindow::endChildWork()
{
    delete m_actions;
    m_actions = nullptr;
    const auto descendants = findChildren<QObject *>();
    for (QObject *object : descendants)
        QObject::disconnect(object, nullptr, this, nullptr);
}

void MainWindow::buildLayers()
{
    rootSurface = new RootSurface(this);
    rootSurface->setObjectName(QStringLiteral("rootSurface"));
    auto *rootLayout = new QVBoxLayout(rootSurface);
    rootLayout->setContentsMargins(12, 12, 12, 12);

    windowSurface = new QFrame(rootSurface);
    windowSurface->setObjectName(QStringLiteral("windowSurface"));
    auto *surfaceLayout = new QVBoxLayout(windowSurface);
    surfaceLayout->setContentsMargins(12, 12, 12, 12);
    surfaceLayout->setSpacing(10);

    titleBar = new QFrame(windowSurface);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(38);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(10, 4, 6, 4);
    titleLayout->setSpacing(8);

    titleLabel = new QLabel(kWindowTitle, titleBar);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));

    titleBtn = new QToolButton(titleBar);
    titleBtn->setText(QStringLiteral("-"));
    titleBtn->setObjectName(QStringLiteral("titleBtn"));
    titleBtnClose = new QToolButton(titleBar);
    titleBtnClose->setText(QStringLiteral("x"));
    titleBtnClose->setObjectName(QStringLiteral("titleBtnClose"));
    for (QToolButton *button : {titleBtn, titleBtnClose}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(30, 24);
    }

    titleLayout->addWidget(titleLabel);
    titleLayout->addStretch(1);
    titleLayout->addWidget(titleBtn);
    titleLayout->addWidget(titleBtnClose);

    contentLayer = new QWidget(windowSurface);
    contentLayer->setObjectName(QStringLiteral("contentLayer"));
    auto *contentLayout = new QHBoxLayout(contentLayer);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(16);

    surfaceLayout->addWidget(titleBar, 0);
    surfaceLayout->addWidget(contentLayer, 1);
    rootLayout->addWidget(windowSurface, 0);
}

void MainWindow::buildNav()
{
    nav = new AnimatedNav(contentLayer);
    int id = 0;
    for (const NavEntry &entry : kNavEntries)
        nav->addItem(QString::fromLatin1(entry.text), style()->standardIcon(entry.icon), id++);
}

void MainWindow::buildPages()
{
    m_pageStack = new QStackedWidget(contentLayer);
    pageTransitions = new PageTransitions(this);

    m_dashboard = new DashboardPage(m_settings, m_pageStack);
    m_cleaner = new CleanerPage(m_actions, m_activityLog, m_pageStack);
    m_startup = new StartupPage(m_actions, m_pageStack);
    m_network = new NetworkPage(m_settings, m_actions, m_pageStack);
    m_logs = new LogsPage(m_activityLog, m_pageStack);
    m_settingsPage = new SettingsPage(m_settings, m_pageStack);
    m_pcConfig = new PCConfigPage(m_pageStack);
    m_processWatcher = new ProcessWatcherWidget(m_pageStack);
    connect(m_processWatcher, &ProcessWatcherWidget::requestToast, this, &MainWindow::onProcessWatcherToast);

    QWidget *const inStackOrder[] = {m_dashboard, m_cleaner, m_startup, m_processWatcher,
                                     m_pcConfig,  m_network, m_settingsPage, m_logs};
    for (QWidget *page : inStackOrder)
        m_pageStack->addWidget(page);

    auto *contentLayout = static_cast<QHBoxLayout *>(contentLayer->layout());
    contentLayout->addWidget(nav, 0);
    contentLayout->addWidget(m_pageStack, 1);
}

// The panel's glow, with the same look, in a form that does not render the
// whole panel again each time dots move underneath it.
void MainWindow::useCachedPanelGlow()
{
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(windowSurface->graphicsEffect());
    if (!glow)
        return;
    auto *cached = new BackdropShadowEffect(windowSurface);
    cached->setBlurRadius(glow->blurRadius());
    cached->setColor(glow->color());
    cached->setOffset(glow->offset());
    cached->setBackdrop(m_particles->canvas());
    windowSurface->setGraphicsEffect(cached);
}

void MainWindow::onNavChanged(int pageIndex)
{
    if (nav)
        nav->setCurrentIndex(pageIndex);
    pageTransitions->switchTo(m_pageStack, pageIndex);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updateWindowMask();
    if (m_particles)
        m_particles->fitSurface();
    if (m_toastManager)
        m_toastManager->relayout();
}

void MainWindow::log(const QString &message)
{
    m_activityLog->append(message);
}

bool MainWindow::askQuestion(const QString &title, const QString &text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// A result replaces the oldest "Running..." toast of the same action, so two
// presses of one button are answered in the order they were made.
void MainWindow::showActionToast(const QString &title, const QString &text, bool running, bool success)
{
    if (!m_toastManager)
        return;
    if (!running)
        m_toastManager->closeWaiting(title);
    m_toastManager->showToast(title, text, stateText(running, success), success, !running);
}

void MainWindow::onProcessWatcherToast(const QString &title, const QString &text, const QString &state,
                                       bool success, bool autoDismiss)
{
    if (!m_toastManager)
        return;
    m_toastManager->showToast(title, text, state, success, autoDismiss);
    log(title + QStringLiteral(": ") + text);
}

void MainWindow::onShowLogFromToast()
{
    QTextEdit *view = m_cleaner->activityLogView();
    view->setFocus(Qt::OtherFocusReason);
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MainWindow::applyNotificationSettings()
{
    if (!m_toastManager)
        return;
    m_toastManager->setPosition(m_settings->notificationPosition());
    m_toastManager->setOffset(m_settings->notificationOffsetX(), m_settings->notificationOffsetY());
}

// The library calls this on the thread of the announcing operation, holding its
// lock: convert, post and return. The posted call belongs to the window, so it
// is dropped with it; the guard covers the call already running when it goes.
void MainWindow::installToastBridge()
{
    const QPointer<MainWindow> guard(this);
    MainWindow *window = this;
    OptimizerCore::setToastCallback(
        [guard, window](const std::string &title, const std::string &text, bool running, bool success) {
            const QString titleText = QString::fromStdString(title);
            const QString bodyText = QString::fromStdString(text);
            QMetaObject::invokeMethod(
                window,
                [guard, titleText, bodyText, running, success] {
                    if (guard)
                        guard->showActionToast(titleText, bodyText, running, success);
                },
                Qt::QueuedConnection);
        });
    g_bridgeOwner = this;
}

// Waits for a call in progress (the library holds its lock through it), so no
// announcement can reach this window once it is gone.
void MainWindow::removeToastBridge()
{
    if (g_bridgeOwner != this)
        return;
    OptimizerCore::setToastCallback({});
    g_bridgeOwner = nullptr;
}

void MainWindow::applyTheme()
{
    if (styleSheet() != theme::windowSheet())
        setStyleSheet(theme::windowSheet());
    const QString sheet = theme::styleSheetFor(m_settings->accent());
    if (rootSurface->styleSheet() != sheet) {
        // Restyling asks every widget for a repaint; the whole window is
        // repainted once afterwards instead.
        const bool updates = rootSurface->updatesEnabled();
        rootSurface->setUpdatesEnabled(false);
        rootSurface->setStyleSheet(sheet);
        rootSurface->setUpdatesEnabled(updates);
    }
    nav->setAccentColor(m_settings->accent());
}

// Low Memory switches every graphics effect off and asks for no blur.
void MainWindow::onPerformanceModeChanged()
{
    const bool lowMemory = m_settings->lowMemory();
    const auto widgets = rootSurface->findChildren<QWidget *>();
    for (QWidget *widget : widgets)
        if (QGraphicsEffect *effect = widget->graphicsEffect())
            effect->setEnabled(!lowMemory);
    applyNativeAcrylic();
}
