/*
 * Lays out a scrolling grid of fact cards, fills their value labels and turns the labels' text
 * back into a report. The labels are the only store of the facts: refreshInfo() gathers answers
 * from the platform inventory, the root volume and the primary screen and writes them through
 * setValue(), and reportSections() reads the text back, so a report says what the page shows,
 * "Unknown" included. Row keys tie the two ends together: createSectionCard() registers a label
 * under each key, and a later write has to use the same spelling. The cards must therefore exist
 * before the first refresh.
 */
#include "pcconfig/pcconfigpage.h"

#include "platform/inventory.h"

#include <QClipboard>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStorageInfo>
#include <QStringList>
#include <QVBoxLayout>

#include <array>
#include <utility>

using platform::InventoryFact;

namespace {

// A positive byte count is shown sized; anything else (0, a non-number, an
// empty answer) passes through as it came.
QString byteCountText(const QString &raw)
{
    // toULongLong() gives 0 for text it cannot parse, so 0 doubles as the failure mark:
    // "8589934592" becomes "8.0 GB", while a worded answer is shown unchanged.
    const quint64 bytes = raw.toULongLong();
    return bytes == 0 ? raw : PCConfigPage::formatBytes(bytes);
}

// Screens of these toolkit platforms stand for no display: the rate they
// give is a fallback, never a reading.
bool isDisplaylessPlatform(const QString &name)
{
    // Built once, on the first call. Names are compared whole and with case, so a platform not
    // listed here counts as having a real display.
    static const QStringList kDisplayless = {QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                             QStringLiteral("minimalegl"), QStringLiteral("vnc"),
                                             QStringLiteral("linuxfb")};
    return kDisplayless.contains(name);
}

} // namespace

PCConfigPage::PCConfigPage(QWidget *parent) : QWidget(parent)
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(12);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    copyButton = new QPushButton(QStringLiteral("Copy Report"), this);
    buttonRow->addWidget(refreshButton);
    buttonRow->addWidget(copyButton);
    buttonRow->addStretch(1);
    pageLayout->addLayout(buttonRow);

    auto *scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width; without it the cards would stay at their own
    // preferred size when the window grows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);

    // Each string in these lists is both the row's caption and the key refreshInfo() looks it up
    // by. A key renamed here alone leaves its row at "Unknown", because setValue() finds no label
    // under the old name.
    grid->addWidget(createSectionCard(QStringLiteral("OS"), osSection,
                                      {QStringLiteral("Name"), QStringLiteral("Version"), QStringLiteral("Build"),
                                       QStringLiteral("Kernel"), QStringLiteral("Machine")}),
                    0, 0);
    grid->addWidget(createSectionCard(QStringLiteral("CPU"), cpuSection,
                                      {QStringLiteral("Name"), QStringLiteral("Manufacturer"), QStringLiteral("Cores"),
                                       QStringLiteral("Logical Processors"), QStringLiteral("Max Clock (MHz)")}),
                    0, 1);
    grid->addWidget(createSectionCard(QStringLiteral("GPU"), gpuSection,
                                      {QStringLiteral("Name"), QStringLiteral("VRAM"), QStringLiteral("Driver"),
                                       QStringLiteral("Resolution")}),
                    1, 0);
    grid->addWidget(createSectionCard(QStringLiteral("RAM"), ramSection,
                                      {QStringLiteral("Total"), QStringLiteral("Available"), QStringLiteral("Speed"),
                                       QStringLiteral("Type")}),
                    1, 1);
    grid->addWidget(createSectionCard(QStringLiteral("Storage"), storageSection,
                                      {QStringLiteral("System Drive"), QStringLiteral("Total"), QStringLiteral("Free"),
                                       QStringLiteral("Filesystem")}),
                    2, 0);
    grid->addWidget(createSectionCard(QStringLiteral("Motherboard"), boardSection,
                                      {QStringLiteral("Manufacturer"), QStringLiteral("Product"),
                                       QStringLiteral("Serial")}),
                    2, 1);
    // The seventh card has no neighbour, so it spans both columns of its row.
    grid->addWidget(createSectionCard(QStringLiteral("Display"), displaySection,
                                      {QStringLiteral("Primary"), QStringLiteral("Resolution"), QStringLiteral("Refresh"),
                                       QStringLiteral("Scale")}),
                    3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);

    connect(refreshButton, &QPushButton::clicked, this, &PCConfigPage::refreshInfo);
    connect(copyButton, &QPushButton::clicked, this, &PCConfigPage::copyReport);

    // Has to come after the cards are built: setValue() skips a key that has no label, so an
    // earlier fill would be lost without a sign.
    refreshInfo();
}

// Builds one card and records its value labels in section, which keeps plain pointers and owns
// nothing. The card starts as a child of the page; adding it to the grid in the constructor moves
// it under the scrolled content.
QWidget *PCConfigPage::createSectionCard(const QString &title, Section &section, const QList<QString> &keys)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("glassCard"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(8);

    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    cardLayout->addWidget(titleLabel);

    auto *accentLine = new QFrame(card);
    accentLine->setObjectName(QStringLiteral("cardAccentLine"));
    accentLine->setFixedHeight(2);
    cardLayout->addWidget(accentLine);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    for (const QString &key : keys) {
        // The same word valueOrUnknown() puts in for an empty answer, so a row that was not filled
        // yet looks like one without a value.
        auto *value = new QLabel(QStringLiteral("Unknown"), card);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(key + QLatin1Char(':'), value);
        // Keys must be unique within a card: a repeated one would replace the earlier label in the
        // map, and that label would stay on screen without being updated or reported.
        section.labels.insert(key, value);
    }
    cardLayout->addLayout(form);
    return card;
}

// Runs to the end on the calling thread and overwrites the rows in place, so a fact that has since
// become empty goes back to "Unknown" rather than keeping its old text.
void PCConfigPage::refreshInfo()
{
    // One batch of answers serves all the inventory rows below. The lambda refers to this local,
    // so it must not outlive the call.
    const platform::InventoryAnswers facts = platform::inventory().readAll();
    const auto fact = [&facts](InventoryFact which) { return QString::fromStdString(facts[which]); };

    setValue(osSection, QStringLiteral("Name"), fact(InventoryFact::OsName));
    setValue(osSection, QStringLiteral("Version"), fact(InventoryFact::OsVersion));
    setValue(osSection, QStringLiteral("Build"), fact(InventoryFact::OsBuild));
    setValue(osSection, QStringLiteral("Kernel"), fact(InventoryFact::OsKernel));
    setValue(osSection, QStringLiteral("Machine"), fact(InventoryFact::OsMachine));

    setValue(cpuSection, QStringLiteral("Name"), fact(InventoryFact::CpuName));
    setValue(cpuSection, QStringLiteral("Manufacturer"), fact(InventoryFact::CpuManufacturer));
    setValue(cpuSection, QStringLiteral("Cores"), fact(InventoryFact::CpuCores));
    setValue(cpuSection, QStringLiteral("Logical Processors"), fact(InventoryFact::CpuLogicalProcessors));
    setValue(cpuSection, QStringLiteral("Max Clock (MHz)"), fact(InventoryFact::CpuMaxClockMhz));

    setValue(gpuSection, QStringLiteral("Name"), fact(InventoryFact::GpuName));
    setValue(gpuSection, QStringLiteral("VRAM"), byteCountText(fact(InventoryFact::GpuAdapterRamBytes)));
    setValue(gpuSection, QStringLiteral("Driver"), fact(InventoryFact::GpuDriverVersion));

    setValue(ramSection, QStringLiteral("Total"), byteCountText(fact(InventoryFact::RamTotalBytes)));
    setValue(ramSection, QStringLiteral("Available"), byteCountText(fact(InventoryFact::RamAvailableBytes)));
    // Trimmed before the unit is added: a blank answer has to stay empty to show "Unknown", where
    // a bare suffix would read as "MHz". An answer of "3200" gives "3200 MHz".
    const QString speed = fact(InventoryFact::RamSpeedMhz).trimmed();
    setValue(ramSection, QStringLiteral("Speed"), speed.isEmpty() ? QString() : speed + QStringLiteral(" MHz"));
    setValue(ramSection, QStringLiteral("Type"), fact(InventoryFact::RamTypeCode));

    const QStorageInfo volume = QStorageInfo::root();
    // An invalid volume reports its sizes as -1, which the cast to unsigned would turn into about
    // 16777216.0 TB. Passing an empty string instead shows "Unknown".
    const bool volumeValid = volume.isValid();
    setValue(storageSection, QStringLiteral("System Drive"), volume.rootPath());
    setValue(storageSection, QStringLiteral("Total"),
             volumeValid ? formatBytes(static_cast<quint64>(volume.bytesTotal())) : QString());
    // bytesAvailable() is what the current user may still write, which can be less than the
    // volume's free space where some is reserved.
    setValue(storageSection, QStringLiteral("Free"),
             volumeValid ? formatBytes(static_cast<quint64>(volume.bytesAvailable())) : QString());
    setValue(storageSection, QStringLiteral("Filesystem"), QString::fromLatin1(volume.fileSystemType()));

    setValue(boardSection, QStringLiteral("Manufacturer"), fact(InventoryFact::BoardManufacturer));
    setValue(boardSection, QStringLiteral("Product"), fact(InventoryFact::BoardProduct));
    setValue(boardSection, QStringLiteral("Serial"), fact(InventoryFact::BoardSerial));

    QString primary, resolution, refresh, scale; // empty shows "Unknown"
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        primary = screen->name();
        resolution = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
        const QString displaySystem = QGuiApplication::platformName();
        // Only X11 is asked: the toolkit's xcb screens say 60 Hz whenever
        // RandR gives them no mode timings.
        const std::optional<double> serverHz =
            displaySystem == QLatin1String("xcb")
                ? platform::inventory().displayServerRefreshRateHz(screen->name().toStdString())
                : std::nullopt;
        refresh = refreshRateText(displaySystem, screen->refreshRate(), serverHz);
        scale = QString::number(screen->devicePixelRatio(), 'f', 2) + QLatin1Char('x');
    }
    // Called even when there is no primary screen: the four strings are then still empty, and
    // values from an earlier refresh are cleared.
    setScreenFacts(primary, resolution, refresh, scale);
}

// On xcb the server's answer is final: without one the result is empty, even if toolkitHz says 60.
// Elsewhere a positive toolkitHz is used unless the platform has no display, so "windows" with
// 59.94 gives "59.9 Hz".
QString PCConfigPage::refreshRateText(const QString &displaySystem, qreal toolkitHz, std::optional<double> serverHz)
{
    std::optional<double> hz;
    if (displaySystem == QLatin1String("xcb"))
        hz = serverHz;
    else if (!isDisplaylessPlatform(displaySystem) && toolkitHz > 0)
        hz = toolkitHz; // read from the display's current mode (Windows, Wayland, KMS)
    return hz ? QString::number(*hz, 'f', 1) + QStringLiteral(" Hz") : QString();
}

// Lasts until the next refreshInfo(), which reads the primary screen again; a caller that wants
// the rows blank has to call this after each refresh.
void PCConfigPage::forgetScreenFacts()
{
    setScreenFacts({}, {}, {}, {});
}

void PCConfigPage::setScreenFacts(const QString &primary, const QString &resolution, const QString &refresh,
                                  const QString &scale)
{
    setValue(displaySection, QStringLiteral("Primary"), primary);
    setValue(displaySection, QStringLiteral("Resolution"), resolution);
    setValue(displaySection, QStringLiteral("Refresh"), refresh);
    setValue(displaySection, QStringLiteral("Scale"), scale);
    // The GPU card's resolution is written here, not with the other GPU rows, so that it matches
    // the Display card and is cleared along with it.
    setValue(gpuSection, QStringLiteral("Resolution"), resolution);
}

QString PCConfigPage::valueOrUnknown(const QString &value) const
{
    // Text of nothing but whitespace counts as empty, and other values lose their outer whitespace
    // before they are shown.
    const QString text = value.trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown") : text;
}

void PCConfigPage::setValue(Section &section, const QString &key, const QString &value)
{
    // constFind() leaves the map as it is, where operator[] would add a null label for an unknown
    // key, and that key would then turn up in the report. An unknown key is ignored without
    // notice.
    const auto it = section.labels.constFind(key);
    if (it == section.labels.constEnd() || !it.value())
        return;
    it.value()->setText(valueOrUnknown(value));
}

QString PCConfigPage::formatBytes(quint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Stopping at index 4 keeps the unit inside the table, so larger sizes go on counting in TB: 5
    // x 1024^5 bytes reads "5120.0 TB".
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    // B and KB are whole and larger units have one decimal: 500000 bytes is 488.28 KB, shown as
    // "488 KB", and 5767168 bytes is "5.5 MB". The history graphs' sizeText() follows the same
    // rule, so the two should change together.
    return QString::number(value, 'f', unit < 2 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

void PCConfigPage::copyReport()
{
    // Copies the labels as they stand, without refreshing first.
    QGuiApplication::clipboard()->setText(buildReport(), QClipboard::Clipboard);
}

QList<PCConfigPage::ReportSection> PCConfigPage::reportSections() const
{
    // Sets the order of the cards in the report, apart from their place in the grid. A new card
    // needs an entry here and a larger array size, or the report leaves it out. The pointers refer
    // to this page's own members and are used only during the call.
    const std::array<std::pair<QLatin1String, const Section *>, 7> sections = {{
        {QLatin1String("OS"), &osSection},
        {QLatin1String("CPU"), &cpuSection},
        {QLatin1String("GPU"), &gpuSection},
        {QLatin1String("RAM"), &ramSection},
        {QLatin1String("Storage"), &storageSection},
        {QLatin1String("Motherboard"), &boardSection},
        {QLatin1String("Display"), &displaySection},
    }};

    QList<ReportSection> report;
    for (const auto &[title, section] : sections) {
        ReportSection &entry = report.emplace_back();
        entry.title = title;
        // QMap iterates in key order, so rows can differ from the card's order: RAM is listed as
        // Available, Speed, Total, Type, though the card starts with Total.
        for (auto it = section->labels.cbegin(); it != section->labels.cend(); ++it)
            entry.rows.append({it.key(), it.value() ? it.value()->text() : QString()});
    }
    return report;
}

QString PCConfigPage::buildReport() const
{
    QString report = QStringLiteral("Veyra Premium Orvix PC Optimizer - PC Config Report\n");
    // The time of this call, not of the last refresh: the facts below it may be older.
    report += QStringLiteral("Generated: ") + QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\n');
    report += QLatin1Char('\n');
    for (const ReportSection &section : reportSections()) {
        // Each section is a bracketed title, one "key: value" line per row and a blank line, for
        // example "[RAM]" followed by "Total: 16.0 GB" among its rows.
        report += QLatin1Char('[') + section.title + QStringLiteral("]\n");
        for (const auto &[key, value] : section.rows)
            report += key + QStringLiteral(": ") + value + QLatin1Char('\n');
        report += QLatin1Char('\n');
    }
    return report;
}
