// The six pages the window lays out itself. Controls get their initial values
// before anything is connected to them, so building runs no handler.

#include "shell/mainwindow.h"

#include "effects/glasscard.h"
#include "effects/glow.h"
#include "platform/desktop.h"
#include "shell/elidinglabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// Builds the widget trees of the window's pages: a builder starts from createPage, fills glass
// cards through the small helpers here and returns the page, leaving its insertion into the stack
// to the caller. Widgets that the live figures, log, particle and toast code use later are stored
// in window members; the rest stay local and live as long as their Qt parent. Some controls are
// connected here, while others, such as the theme sliders, only receive their start values.
// pageStack and accentColor have to be set before the builders that read them run.
QWidget *createPage(QWidget *stack)
{
    auto *page = new QWidget(stack);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return page;
}

// The cast is unchecked, so pass only pages made by createPage, which installs a QVBoxLayout.
QVBoxLayout *pageLayout(QWidget *page)
{
    return static_cast<QVBoxLayout *>(page->layout());
}

// createGlassCard gives every card a vertical box layout.
QBoxLayout *cardLayout(GlassCard *card)
{
    return static_cast<QBoxLayout *>(card->layout());
}

// Wrapping lets the card become narrower than the sentence; an unwrapped QLabel asks for the full
// width of its text as its minimum.
QLabel *addWrappedLabel(GlassCard *card, const QString &text)
{
    auto *label = new QLabel(text, card);
    label->setWordWrap(true);
    cardLayout(card)->addWidget(label);
    return label;
}

// Label chooses the class that is built, while the return type stays QLabel, so plain and eliding
// labels fit the same members. Without an objectName the widget's name is left empty.
template <class Label = QLabel>
QLabel *addLabel(GlassCard *card, const QString &text, const char *objectName = nullptr)
{
    auto *label = new Label(text, card);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    cardLayout(card)->addWidget(label);
    return label;
}

// The range matches the whole percentages that updateSystemStats passes in. QProgressBar ignores a
// value outside its range, so a figure above 100 would leave the old one standing.
QProgressBar *addPercentBar(GlassCard *card)
{
    auto *bar = new QProgressBar(card);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    cardLayout(card)->addWidget(bar);
    return bar;
}

QTextEdit *addLogView(GlassCard *card)
{
    auto *view = new QTextEdit(card);
    view->setReadOnly(true);
    // The stretch factor gives the view the card's spare height. Read-only stops the user's typing
    // only; log() still inserts lines through a text cursor.
    cardLayout(card)->addWidget(view, 1);
    return view;
}

QSlider *createSlider(QWidget *parent, int minimum, int maximum, int value)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // The range has to come before the value: a new QSlider spans 0 to 99, so a start hue of 205
    // set first would be cut to 99. Start values outside the given range are clamped to its nearer
    // end.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

// A row stays visible when any of its cells contains the text, ignoring case.
// The text is used as typed, so an empty one shows every row.
void filterStartupTable(QTableWidget *table, const QString &text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        bool matches = false;
        // Stops at the first matching cell, since one match is enough to keep the row.
        for (int column = 0; column < table->columnCount() && !matches; ++column) {
            // A cell that was never given an item yields null and counts as no match.
            const QTableWidgetItem *item = table->item(row, column);
            if (!item)
                continue;
            matches = item->data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
        }
        // Set for both outcomes, so that rows hidden by an earlier search come back when the text
        // changes.
        table->setRowHidden(row, !matches);
    }
}

// Joined with newlines into one label by buildSettingsPage; the empty QString becomes the blank
// line between the two groups.
const QStringList kSafetyPolicyLines = {
    QStringLiteral("This optimizer intentionally limits features to safe operations:"),
    QStringLiteral("- Temp clean"),
    QStringLiteral("- Recycle Bin empty"),
    QStringLiteral("- DNS flush"),
    QString(),
    QStringLiteral("No registry cleaning."),
    QStringLiteral("No fake RAM boost features."),
};

} // namespace

// The value labels go into members that updateSystemStats and updateLiveDateTime overwrite; until
// their first run the page shows "--" and empty bars.
QWidget *MainWindow::buildDashboardPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *intro = createGlassCard(page, QStringLiteral("Dashboard"));
    addWrappedLabel(intro, QStringLiteral(
        "Premium safe optimizer: live system stats and trusted maintenance actions only."));

    auto *row = new QWidget(page);
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setHorizontalSpacing(16);
    rowLayout->setVerticalSpacing(16);
    // Equal stretch factors make the RAM and disk cards share the extra width evenly.
    rowLayout->setColumnStretch(0, 1);
    rowLayout->setColumnStretch(1, 1);

    GlassCard *ramCard = createGlassCard(row, QStringLiteral("RAM"));
    ramValueLabel = addLabel<ElidingLabel>(ramCard, QStringLiteral("--"), "statValue");
    ramBar = addPercentBar(ramCard);
    rowLayout->addWidget(ramCard, 0, 0);

    const QString systemDisk = QString::fromStdString(platform::desktop().vocabulary().systemDisk);
    GlassCard *diskCard = createGlassCard(row, QStringLiteral("System Disk (%1)").arg(systemDisk));
    diskValueLabel = addLabel<ElidingLabel>(diskCard, QStringLiteral("--"), "statValue");
    diskBar = addPercentBar(diskCard);
    rowLayout->addWidget(diskCard, 0, 1);

    GlassCard *live = createGlassCard(page, QStringLiteral("Live Info"));
    timeLabel = addLabel<ElidingLabel>(live, QStringLiteral("--"), "statValue");
    dateLabel = addLabel<ElidingLabel>(live, QStringLiteral("--"), "cardTitle");
    // These two placeholders stay until the look-up service sends a text. startLiveTimers connects
    // the service only to labels that already exist, so this page must be built before it is
    // called.
    locationLabel = addLabel<ElidingLabel>(live, QStringLiteral("Location: Resolving..."));
    weatherLabel = addLabel<ElidingLabel>(live, QStringLiteral("Weather: Resolving..."));

    QVBoxLayout *layout = pageLayout(page);
    layout->addWidget(intro, 0);
    layout->addWidget(row, 0);
    layout->addWidget(live, 0);
    layout->addStretch(1);
    return page;
}

// Creates the action buttons from a table and stores them in members without connecting them here.
// The log view made below is one of the two that log() writes to.
QWidget *MainWindow::buildCleanerPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *actions = createGlassCard(page, QStringLiteral("Safe System Actions"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    struct Cell
    {
        // The address of the window's own pointer, so the loop can store the new button in the
        // member itself; a plain QPushButton pointer would only change the table's copy.
        QPushButton **member;
        const char *text;
    };
    // The order decides the place in the grid, and captions pass through fromLatin1, so they must
    // stay within Latin-1.
    const Cell cells[] = {
        {&cleanTempButton, "Clean Temp"},
        {&emptyRecycleButton, "Empty Recycle Bin"},
        {&flushDnsButton, "Flush DNS"},
        {&ramFreeButton, "RAM Free (Safe)"},
        {&storageSenseButton, "Open Storage Sense"},
        {&tempFolderButton, "Open Temp Folder"},
        {&prefetchButton, "Open Prefetch Folder"},
        {&browserCacheButton, "Browser Cache Helper"},
        {&renewIpButton, "Renew IP"},
        {&resetWinsockButton, "Reset Winsock"},
        {&startupAppsButton, "Startup Apps Settings"},
        {&windowsSecurityButton, "Open Windows Security"},
    };
    int index = 0;
    for (const Cell &cell : cells) {
        *cell.member = new QPushButton(QString::fromLatin1(cell.text), actions);
        // Fills three columns row by row: "Browser Cache Helper" has index 7 and lands in row 7 /
        // 3 = 2, column 7 % 3 = 1, both counted from zero.
        grid->addWidget(*cell.member, index / 3, index % 3);
        ++index;
    }
    cardLayout(actions)->addLayout(grid);
    addWrappedLabel(actions, QStringLiteral(
        "RAM Free is a safe helper. It does not increase physical RAM; it only reports memory "
        "pressure and suggests closing heavy apps."));
    actionProgress = new QProgressBar(actions);
    actionProgress->setRange(0, 100);
    actionProgress->setValue(0);
    cardLayout(actions)->addWidget(actionProgress);

    GlassCard *logCard = createGlassCard(page, QStringLiteral("Activity Log"));
    activityLogView = addLogView(logCard);

    QVBoxLayout *layout = pageLayout(page);
    layout->addWidget(actions, 0);
    // With stretch 1 against 0 for the actions, the log takes the height gained when the window
    // grows.
    layout->addWidget(logCard, 1);
    return page;
}

QWidget *MainWindow::buildStartupPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *card = createGlassCard(page, QStringLiteral("Startup Manager"));
    addWrappedLabel(card, platform::desktop().vocabulary().windowsNames
                              ? QStringLiteral("Read-only startup listing with safe helper actions. Use "
                                               "Windows Startup settings to toggle reliably.")
                              : QStringLiteral("Read-only startup listing with safe helper actions. Use "
                                               "your desktop's startup settings to toggle reliably."));

    auto *search = new QLineEdit(card);
    search->setPlaceholderText(QStringLiteral("Search startup entries..."));
    cardLayout(card)->addWidget(search);

    // Starts with no rows; startStartupListing is handed the table below.
    auto *table = new QTableWidget(0, 3, card);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Startup Entry"), QStringLiteral("Publisher"), QStringLiteral("Impact")});
    table->horizontalHeader()->setStretchLastSection(true);
    // Stretch mode divides the width among the columns and keeps the user from resizing them.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cardLayout(card)->addWidget(table, 1);

    auto *openSettings = new QPushButton(QStringLiteral("Open Startup Apps Settings"), card);
    startupPageSettingsButton = openSettings;
    cardLayout(card)->addWidget(openSettings);

    pageLayout(page)->addWidget(card, 1);

    // The callback reads the search text when it is called, not now, so a filter typed before the
    // rows arrive still applies to them.
    startStartupListing(page, table, [table, search] { filterStartupTable(table, search->text()); });

    // With the table as context object, the connection ends when the table is destroyed and the
    // captured pointer is not used after that.
    connect(search, &QLineEdit::textChanged, table,
            [table](const QString &text) { filterStartupTable(table, text); });
    connect(openSettings, &QPushButton::clicked, this, &MainWindow::onOpenStartupApps);
    return page;
}

// The three labels are not kept in members: startNetworkFigures captures them in its update
// handler, and their placeholders stand until the first figuresChanged.
QWidget *MainWindow::buildNetworkPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *card = createGlassCard(page, QStringLiteral("Network Center"));
    QLabel *pingLabel = addLabel(card, QStringLiteral("Ping: -- ms"));
    QLabel *throughputLabel = addLabel(card, QStringLiteral("Download/Upload: -- / --"));
    QLabel *adapterLabel = addLabel(card, QStringLiteral("Adapter: Detecting..."));
    auto *buttons = new QHBoxLayout;
    auto *flushDns = new QPushButton(QStringLiteral("Flush DNS"), card);
    auto *resetNetwork = new QPushButton(QStringLiteral("Reset Network"), card);
    networkFlushDnsButton = flushDns;
    networkResetButton = resetNetwork;
    buttons->addWidget(flushDns);
    buttons->addWidget(resetNetwork);
    cardLayout(card)->addLayout(buttons);
    connect(flushDns, &QPushButton::clicked, this, &MainWindow::onFlushDns);
    // The caption says "Reset Network", but the click runs onResetWinsock, so a change to that
    // handler also changes this button.
    connect(resetNetwork, &QPushButton::clicked, this, &MainWindow::onResetWinsock);
    startNetworkFigures(pingLabel, throughputLabel, adapterLabel);

    QVBoxLayout *layout = pageLayout(page);
    layout->addWidget(card, 0);
    layout->addStretch(1);
    return page;
}

QWidget *MainWindow::buildLogsPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *card = createGlassCard(page, QStringLiteral("Logs / History"));
    // writeLogFile exports the plain text of this view, not of the Cleaner page's; if the member
    // were null, the exported file would be empty.
    logsPageView = addLogView(card);
    auto *exportButton = new QPushButton(QStringLiteral("Export Logs"), card);
    cardLayout(card)->addWidget(exportButton);

    pageLayout(page)->addWidget(card, 1);

    connect(exportButton, &QPushButton::clicked, this, [this] { exportLogs(); });
    return page;
}

// Start colours come from accentColor, the other values are fixed here. pushParticleSettings and
// applyNotificationSettings later read the controls back through their members.
QWidget *MainWindow::buildSettingsPage()
{
    QWidget *page = createPage(pageStack);

    GlassCard *lab = createGlassCard(page, QStringLiteral("Customization Lab"));
    addWrappedLabel(lab, QStringLiteral("Particles are active globally on all pages by default."));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    const int hue = accentColor.hsvHue();
    // hsvHue returns -1 for a grey without hue. The fallback 205 avoids the clamp to 0, which
    // would show such an accent as red.
    hueSlider = createSlider(lab, 0, 359, hue < 0 ? 205 : hue);
    // The lower limits keep the sliders off the extremes: an accent with saturation 0 starts at
    // 20, and one with value 40 starts at 90.
    saturationSlider = createSlider(lab, 20, 255, accentColor.hsvSaturation());
    brightnessSlider = createSlider(lab, 90, 255, accentColor.value());
    densitySlider = createSlider(lab, 10, 180, 110);
    // speedFor divides this by ten, so 9 means a speed of 0.9 and the range runs from 0.1 to 3.0.
    speedSlider = createSlider(lab, 1, 30, 9);
    const std::pair<const char *, QSlider *> rows[] = {
        {"Hue", hueSlider},
        {"Saturation", saturationSlider},
        {"Brightness", brightnessSlider},
        {"Particle Density", densitySlider},
        {"Particle Speed", speedSlider},
    };
    int row = 0;
    for (const auto &[text, slider] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), lab), row, 0);
        grid->addWidget(slider, row, 1);
        ++row;
    }
    for (QSlider *slider : {hueSlider, saturationSlider, brightnessSlider, densitySlider, speedSlider})
        applySliderInteractionGlow(slider, accentColor);
    cardLayout(lab)->addLayout(grid);

    particlesCheck = new QCheckBox(QStringLiteral("Enable particles"), lab);
    particlesCheck->setChecked(true);
    cardLayout(lab)->addWidget(particlesCheck);
    autoShiftCheck = new QCheckBox(QStringLiteral("Auto color shift animation"), lab);
    autoShiftCheck->setChecked(true);
    cardLayout(lab)->addWidget(autoShiftCheck);
    // Off: location, weather and the gateway echo stay off the network.
    onlineLookupsCheck = new QCheckBox(QStringLiteral("Online look-ups"), lab);
    onlineLookupsCheck->setChecked(true);
    cardLayout(lab)->addWidget(onlineLookupsCheck);
    connect(onlineLookupsCheck, &QCheckBox::toggled, this, &MainWindow::onOnlineLookupsToggled);
    randomizeButton = new QPushButton(QStringLiteral("Randomize Theme"), lab);
    cardLayout(lab)->addWidget(randomizeButton);

    addLabel(lab, QStringLiteral("Performance Mode"), "cardTitle");
    auto *perfModeCombo = new QComboBox(lab);
    perfModeCombo->addItems(
        {QStringLiteral("Low Memory"), QStringLiteral("Middle"), QStringLiteral("High")});
    // Index 2 is "High". The handler is connected afterwards and receives the item's index, so
    // reordering the items changes what it is told.
    perfModeCombo->setCurrentIndex(2);
    cardLayout(lab)->addWidget(perfModeCombo);
    connect(perfModeCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onPerformanceModeChanged);

    addLabel(lab, QStringLiteral("Notifications"), "cardTitle");
    notifPositionCombo = new QComboBox(lab);
    // positionFromIndex casts the index straight to DesktopToastManager::Position, so the items
    // must stay in the order of that enum, from TopRight to BottomCenter.
    notifPositionCombo->addItems({QStringLiteral("Top-Right"), QStringLiteral("Top-Left"),
                                  QStringLiteral("Bottom-Right"), QStringLiteral("Bottom-Left"),
                                  QStringLiteral("Top-Center"), QStringLiteral("Bottom-Center")});
    notifPositionCombo->setCurrentIndex(0);
    cardLayout(lab)->addWidget(notifPositionCombo);

    addLabel(lab, QStringLiteral("Notification Offset X"));
    // 16 is also kDefaultOffset, which sliderValue falls back to when a slider is missing; keep
    // the two equal.
    notifOffsetXSlider = createSlider(lab, 0, 120, 16);
    cardLayout(lab)->addWidget(notifOffsetXSlider);
    addLabel(lab, QStringLiteral("Notification Offset Y"));
    notifOffsetYSlider = createSlider(lab, 0, 120, 16);
    cardLayout(lab)->addWidget(notifOffsetYSlider);

    GlassCard *policy = createGlassCard(page, QStringLiteral("Safety Policy"));
    addWrappedLabel(policy, kSafetyPolicyLines.join(QLatin1Char('\n')));

    QVBoxLayout *layout = pageLayout(page);
    layout->addWidget(lab, 0);
    layout->addWidget(policy, 0);
    // The trailing stretch takes up spare height, so the cards stay at the top instead of being
    // spread out.
    layout->addStretch(1);
    return page;
}
