#include "shell/mainwindow.h"

#include "effects/glow.h"
#include "effects/particlecanvas.h"
#include "pcconfig/pcconfigpage.h"
#include "process/processwatcherwidget.h"
#include "shell/backgroundcalls.h"
#include "shell/livelookupservice.h"
#include "shell/pagetransitions.h"
#include "shell/sidebarnav.h"
#include "toast/desktop_toast_manager.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kWindowTitle = QStringLiteral("Veyra Premium Orvix PC Optimizer");
// How long closing waits for a killed child to be gone.
constexpr int kChildEndWaitMs = 5000;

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

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), accentColor(QColor::fromHsv(205, 133, 255, 255))
{
    setWindowTitle(kWindowTitle);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("perfMode", 2);
    setProperty("lowMemoryMode", false);
    resize(1100, 680);

    buildLayers();
    buildNav();

    pageStack = new QStackedWidget(contentLayer);
    pageTransitions = new PageTransitions(this);

    QWidget *dashboardPage = buildDashboardPage();
    QWidget *cleanerPage = buildCleanerPage();
    QWidget *startupPage = buildStartupPage();
    QWidget *networkPage = buildNetworkPage();
    QWidget *logsPage = buildLogsPage();
    QWidget *settingsPage = buildSettingsPage();
    pcConfigPage = new PCConfigPage(pageStack);
    processWatcher = new ProcessWatcherWidget(pageStack);
    connect(processWatcher, &ProcessWatcherWidget::requestToast, this, &MainWindow::onProcessWatcherToast);

    pageStack->addWidget(dashboardPage);
    pageStack->addWidget(cleanerPage);
    pageStack->addWidget(startupPage);
    pageStack->addWidget(processWatcher);
    pageStack->addWidget(pcConfigPage);
    pageStack->addWidget(networkPage);
    pageStack->addWidget(settingsPage);
    pageStack->addWidget(logsPage);

    auto *contentLayout = static_cast<QHBoxLayout *>(contentLayer->layout());
    contentLayout->addWidget(nav, 0);
    contentLayout->addWidget(pageStack, 1);

    setCentralWidget(rootSurface);
    updateWindowMask();

    applyGlow(windowSurface, QColor(20, 70, 150, 145), 46);
    buildParticleCanvas();

    toastManager = new DesktopToastManager(this);

    connect(nav, &SidebarNav::navSelected, this, &MainWindow::onNavChanged);
    connect(titleBtn, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(titleBtnClose, &QToolButton::clicked, this, &QWidget::close);
    connectActions();
    connectAppearanceControls();
    startLiveTimers();

    nav->setCurrentIndex(0);
    pageTransitions->switchTo(pageStack, 0);

    pushParticleSettings();
    installChromeHooks();

    applyNotificationSettings();

    applyTheme();
    QTimer::singleShot(0, this, &MainWindow::applyNativeAcrylic);

    installToastBridge();
    scheduleFirstLiveUpdates();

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
// down in creation order, labels and the toast manager before the processes,
// and a process killed by its destructor still reports: every such connection
// is cut first, and the window's own processes end while all of it stands.
void MainWindow::endChildWork()
{
    // Choices still being made are waited for; none reports any more.
    delete backgroundCalls;
    backgroundCalls = nullptr;
    const auto descendants = findChildren<QObject *>();
    for (QObject *object : descendants)
        QObject::disconnect(object, nullptr, this, nullptr);
    const auto processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        process->kill();
        process->waitForFinished(kChildEndWaitMs);
        delete process;
    }
    delete liveLookups;
    liveLookups = nullptr;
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

void MainWindow::onNavChanged(int pageIndex)
{
    if (!pageStack)
        return;
    if (nav)
        nav->setCurrentIndex(pageIndex);
    if (pageTransitions)
        pageTransitions->switchTo(pageStack, pageIndex);
    else
        pageStack->setCurrentIndex(pageIndex);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updateWindowMask();
    if (particleCanvas && rootSurface)
        particleCanvas->setGeometry(0, 0, rootSurface->width(), rootSurface->height());
    if (toastManager)
        toastManager->relayout();
}
