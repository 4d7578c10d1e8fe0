/*
 * Drives the real PCConfigPage widget and compares the text of its labels, its layout, its report
 * and the clipboard with expected tables. Most tests install a FakeInventory through
 * ScopedServiceOverride and only then build the page, because the page reads its facts while it is
 * constructed. The helpers find cards, rows and buttons by object name or visible text, so the
 * checks go through what a user sees. kFactRows, typicalAnswers and the expected lists share the
 * order of InventoryFact, and a change to that order has to be made in all of them.
 */
#include "pcconfig/pcconfigpage.h"

#include "platform/inventory.h"

#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTest>

#include <iterator>
#include <optional>

using platform::InventoryFact;

namespace {

// Where the page shows each fact.
struct Row
{
    const char *card;
    const char *key;
};
// Entry i is the row for the fact with value i, which lets pageShowsFacts compare by index. The
// GPU Resolution row and the Storage and Display cards are absent because their values do not come
// from the inventory answers.
const Row kFactRows[] = {
    {"OS", "Name"},          {"OS", "Version"},             {"OS", "Build"},       {"OS", "Kernel"},
    {"OS", "Machine"},
    {"CPU", "Name"},         {"CPU", "Manufacturer"},       {"CPU", "Cores"},      {"CPU", "Logical Processors"},
    {"CPU", "Max Clock (MHz)"}, {"GPU", "Name"},            {"GPU", "VRAM"},       {"GPU", "Driver"},
    {"RAM", "Total"},        {"RAM", "Available"},          {"RAM", "Speed"},      {"RAM", "Type"},
    {"Motherboard", "Manufacturer"}, {"Motherboard", "Product"}, {"Motherboard", "Serial"},
};

// Cards in display order with their rows top to bottom and grid cells.
struct ExpectedCard
{
    const char *title;
    QStringList keys;
    int row, column, rowSpan, columnSpan;
};
// The order is also the order in which the cards were added to the grid, since cardsRowsAndCells
// matches grid item i with entry i. Display is alone in the last row and spans both columns.
const ExpectedCard kCards[] = {
    {"OS", {"Name", "Version", "Build", "Kernel", "Machine"}, 0, 0, 1, 1},
    {"CPU", {"Name", "Manufacturer", "Cores", "Logical Processors", "Max Clock (MHz)"}, 0, 1, 1, 1},
    {"GPU", {"Name", "VRAM", "Driver", "Resolution"}, 1, 0, 1, 1},
    {"RAM", {"Total", "Available", "Speed", "Type"}, 1, 1, 1, 1},
    {"Storage", {"System Drive", "Total", "Free", "Filesystem"}, 2, 0, 1, 1},
    {"Motherboard", {"Manufacturer", "Product", "Serial"}, 2, 1, 1, 1},
    {"Display", {"Primary", "Resolution", "Refresh", "Scale"}, 3, 0, 1, 2},
};

// Report order of each section's rows.
const std::pair<const char *, QStringList> kReportRows[] = {
    {"OS", {"Build", "Kernel", "Machine", "Name", "Version"}},
    {"CPU", {"Cores", "Logical Processors", "Manufacturer", "Max Clock (MHz)", "Name"}},
    {"GPU", {"Driver", "Name", "Resolution", "VRAM"}},
    {"RAM", {"Available", "Speed", "Total", "Type"}},
    {"Storage", {"Filesystem", "Free", "System Drive", "Total"}},
    {"Motherboard", {"Manufacturer", "Product", "Serial"}},
    {"Display", {"Primary", "Refresh", "Resolution", "Scale"}},
};

// Answers as the test sets them; missing ones answer empty.
struct FakeInventory : platform::InventoryServices
{
    QStringList answers; // in InventoryFact order
    // Left unset, the fake display server gives no rate.
    std::optional<double> serverHz;
    // Records each request for a rate, so a test can prove that the server was not asked at all.
    QStringList askedScreens;
    // Counts whole-table reads: one for building the page and one more for each refresh.
    int reads = 0;

    platform::InventoryAnswers readAll() override
    {
        ++reads;
        platform::InventoryAnswers all;
        // QStringList::value gives an empty string past the end, so a short or empty answers list
        // needs no padding and reads as unknown facts.
        for (std::size_t i = 0; i < platform::kInventoryFactCount; ++i)
            all.texts[i] = answers.value(int(i)).toStdString();
        return all;
    }
    std::optional<double> displayServerRefreshRateHz(const std::string &screenName) override
    {
        askedScreens << QString::fromStdString(screenName);
        return serverHz;
    }
};

// All cards share one object name, so the title label is what tells them apart. The result is null
// when no title matches, which cardRows accepts.
QFrame *cardNamed(const QWidget &page, const QString &title)
{
    for (QFrame *card : page.findChildren<QFrame *>(QStringLiteral("glassCard"))) {
        const auto *label = card->findChild<QLabel *>(QStringLiteral("cardTitle"));
        if (label && label->text() == title)
            return card;
    }
    return nullptr;
}

// The keys (without ":") and value labels of a card, top to bottom.
QList<std::pair<QString, QLabel *>> cardRows(const QFrame *card)
{
    // A null card or one without a form layout yields an empty list, so callers see missing rows
    // instead of a crash.
    QList<std::pair<QString, QLabel *>> rows;
    const auto *form = card ? card->findChild<QFormLayout *>() : nullptr;
    if (!form)
        return rows;
    // Each form row must have an item in both the label and the field role, because the item
    // pointers are used without a check. A widget that is not a QLabel comes back as a null value
    // or an empty key.
    for (int i = 0; i < form->rowCount(); ++i) {
        const auto *key = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)->widget());
        auto *value = qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)->widget());
        QString keyText = key ? key->text() : QString();
        if (keyText.endsWith(QLatin1Char(':')))
            keyText.chop(1);
        rows.append({keyText, value});
    }
    return rows;
}

// The two bracketed markers cannot equal an expected value, so a missing row or label shows up as
// a readable mismatch in QCOMPARE. The first row with the key wins.
QString rowText(const QWidget &page, const QString &card, const QString &key)
{
    for (const auto &[rowKey, value] : cardRows(cardNamed(page, card)))
        if (rowKey == key)
            return value ? value->text() : QStringLiteral("<no label>");
    return QStringLiteral("<no row>");
}

// Matches the exact visible text and returns null when there is none, so callers verify the
// pointer before they click.
QPushButton *buttonNamed(const QWidget &page, const QString &text)
{
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A full table of answers as a Windows machine gives them.
QStringList typicalAnswers()
{
    // One entry for each fact, in InventoryFact order. A few are untidy: the CPU name ends in a
    // line break, the board product has spaces around it and the serial is empty, which covers
    // trimming and the Unknown text in the ordinary case.
    return {
        "Windows 11 Version 23H2",
        "Windows 10.0.22631",
        "10.0.22631",
        "winnt",
        "x86_64",
        "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz\r\n",
        "GenuineIntel",
        "8",
        "8",
        "3600",
        "NVIDIA GeForce RTX 3060",
        "4294967296",
        "31.0.15.3623",
        "17179869184",
        "0",
        "3200",
        "26",
        "ASUSTeK COMPUTER INC.",
        "  PRIME Z390-A \n",
        "",
    };
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row.
class PCConfigPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to separate test folders, so anything written there stays
    // away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void formatBytes_data();
    void formatBytes();
    void pageShowsFacts_data();
    void pageShowsFacts();
    void everyFactUnknownLeavesOnlyStorageAndDisplay();
    void refreshOverwritesEveryRow();
    void refreshRate_data();
    void refreshRate();
    void inventoryOnThisMachine();
    void cardsRowsAndCells();
    void setValueRules();
    void report_data();
    void report();
    void copyReportPutsReportOnClipboard();
};

void PCConfigPageTest::formatBytes_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    const quint64 kib = 1024, mib = kib * kib, gib = mib * kib, tib = gib * kib;
    QTest::newRow("zero") << quint64(0) << "0 B";
    QTest::newRow("1023 B") << quint64(1023) << "1023 B";
    QTest::newRow("1 KB") << kib << "1 KB";
    // 1536 / 1024 = 1.5, and KB values are rounded to whole numbers, so 2 is shown. One decimal
    // starts at MB.
    QTest::newRow("1.5 KB has no decimals") << quint64(1536) << "2 KB";
    // The unit is chosen from the byte count before rounding: 1048575 is below 1 MB, so it is
    // divided by 1024 only once, and 1023.999 rounds to 1024 KB.
    QTest::newRow("just under 1 MB stays KB") << mib - 1 << "1024 KB";
    QTest::newRow("1 MB") << mib << "1.0 MB";
    QTest::newRow("4 GiB") << 4 * gib << "4.0 GB";
    QTest::newRow("16 GiB") << 16 * gib << "16.0 GB";
    QTest::newRow("1 TB") << tib << "1.0 TB";
    // TB is the largest unit, so bigger values just grow in front of it.
    QTest::newRow("past TB stays TB") << 2048 * tib << "2048.0 TB";
    // 2^64 - 1 bytes over 2^40 is a hair below 2^24, which rounds to 16777216.0. The row shows
    // that the top of the range does not overflow.
    QTest::newRow("largest") << ~quint64(0) << "16777216.0 TB";
}

void PCConfigPageTest::formatBytes()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(PCConfigPage::formatBytes(bytes), text);
}

void PCConfigPageTest::pageShowsFacts_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown"); // in kFactRows order

    // Against typicalAnswers, text is trimmed, sizes go through formatBytes (4294967296 becomes
    // 4.0 GB), the speed gains its unit and the empty serial turns into Unknown. An available size
    // of 0 stays a bare 0, not 0 B, and the type code is shown as it is.
    const QStringList typicalShown = {"Windows 11 Version 23H2",
                                      "Windows 10.0.22631",
                                      "10.0.22631",
                                      "winnt",
                                      "x86_64",
                                      "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz",
                                      "GenuineIntel",
                                      "8",
                                      "8",
                                      "3600",
                                      "NVIDIA GeForce RTX 3060",
                                      "4.0 GB",
                                      "31.0.15.3623",
                                      "16.0 GB",
                                      "0",
                                      "3200 MHz",
                                      "26",
                                      "ASUSTeK COMPUTER INC.",
                                      "PRIME Z390-A",
                                      "Unknown"};
    QTest::newRow("typical") << typicalAnswers() << typicalShown;

    QStringList odd = typicalAnswers();
    QStringList oddShown = typicalShown;
    // Writes the answer and its expected text at the same index, so the two lists stay in step.
    // The rows below show that a size which does not parse as an unsigned 64-bit number appears as
    // trimmed text: 18446744073709551616 is 2^64, one more than fits.
    const auto set = [&](InventoryFact fact, const QString &answer, const QString &shown) {
        odd[int(fact)] = answer;
        oddShown[int(fact)] = shown;
    };
    set(InventoryFact::GpuAdapterRamBytes, " n/a \n", "n/a"); // not a number
    set(InventoryFact::RamTotalBytes, "-5", "-5");
    set(InventoryFact::RamAvailableBytes, "18446744073709551616", "18446744073709551616"); // past 64 bits
    set(InventoryFact::RamSpeedMhz, " \r\n", "Unknown"); // never a bare " MHz"
    set(InventoryFact::RamTypeCode, "", "Unknown");
    set(InventoryFact::OsVersion, "", "Unknown");
    set(InventoryFact::OsName, "Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)");
    set(InventoryFact::BoardManufacturer, QStringLiteral("Z\u00fcrich Instruments"), QStringLiteral("Z\u00fcrich Instruments"));
    QTest::newRow("odd answers") << odd << oddShown;
}

void PCConfigPageTest::pageShowsFacts()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);

    FakeInventory fake;
    fake.answers = answers;
    // The guard must exist before the page, whose constructor asks for the service. Locals die in
    // reverse order, so the page goes first, then the override, then the fake it refers to.
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);

    const PCConfigPage page;
    QCOMPARE(fake.reads, 1); // every fact in one call
    for (int i = 0; i < int(std::size(kFactRows)); ++i)
        QCOMPARE(rowText(page, kFactRows[i].card, kFactRows[i].key), shown.at(i));
}

// The fake has no answers here, so whatever is still filled in must come from the toolkit's screen
// and storage information.
void PCConfigPageTest::everyFactUnknownLeavesOnlyStorageAndDisplay()
{
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;

    for (const Row &row : kFactRows)
        QCOMPARE(rowText(page, row.card, row.key), QStringLiteral("Unknown"));

    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QString resolution = QStringLiteral("%1 x %2").arg(screen->size().width()).arg(screen->size().height());
    QCOMPARE(rowText(page, "Display", "Primary"), screen->name().isEmpty() ? QStringLiteral("Unknown") : screen->name());
    QCOMPARE(rowText(page, "Display", "Resolution"), resolution);
    // The GPU card repeats the primary screen's size; it is no inventory fact.
    QCOMPARE(rowText(page, "GPU", "Resolution"), resolution);
    // The offscreen screen's 60 Hz is a fallback, not a reading.
    QCOMPARE(rowText(page, "Display", "Refresh"), QStringLiteral("Unknown"));
    // On a platform without a real display the page must not even ask the server for a rate.
    QVERIFY(fake.askedScreens.isEmpty());
    // Two decimals and an x, so a ratio of 1 reads 1.00x.
    QCOMPARE(rowText(page, "Display", "Scale"), QString::number(screen->devicePixelRatio(), 'f', 2) + "x");
    QCOMPARE(rowText(page, "Storage", "System Drive"), QStorageInfo::root().rootPath());
    // The disk size varies by machine, so only the form is checked: digits, at most one decimal
    // and a unit, as formatBytes writes them.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+(\\.\\d)? (B|KB|MB|GB|TB)$"))
                .match(rowText(page, "Storage", "Total"))
                .hasMatch());
    QVERIFY(rowText(page, "Storage", "Filesystem") != QStringLiteral("Unknown"));
}

void PCConfigPageTest::refreshOverwritesEveryRow()
{
    FakeInventory fake;
    fake.answers = typicalAnswers();
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;
    QCOMPARE(rowText(page, "CPU", "Cores"), QStringLiteral("8"));

    // A list of empty strings at full length, because the next line assigns by index and needs the
    // element to exist.
    fake.answers = QStringList(int(platform::kInventoryFactCount));
    fake.answers[int(InventoryFact::CpuName)] = "AMD Ryzen 7 5800X";
    QPushButton *refresh = buttonNamed(page, QStringLiteral("Refresh"));
    QVERIFY(refresh);
    // The page is const, but the button pointer found in it is not, so it can be clicked. The
    // click runs the refresh directly, and the labels can be read on the next lines.
    refresh->click();
    QCOMPARE(fake.reads, 2);
    QCOMPARE(rowText(page, "CPU", "Name"), QStringLiteral("AMD Ryzen 7 5800X"));
    // Both card and key are compared, so only the CPU name is skipped and the Name rows of the OS
    // and GPU cards are still checked. A value left over from the first read would fail here.
    for (const Row &row : kFactRows)
        if (QLatin1String(row.card) != QLatin1String("CPU") || QLatin1String(row.key) != QLatin1String("Name"))
            QCOMPARE(rowText(page, row.card, row.key), QStringLiteral("Unknown"));
}

void PCConfigPageTest::refreshRate_data()
{
    QTest::addColumn<QString>("displaySystem");
    QTest::addColumn<double>("toolkitHz");
    QTest::addColumn<double>("serverHz"); // < 0: the server gives none
    QTest::addColumn<QString>("shown");

    // X11: the toolkit's figure is 60 whenever RandR has no timings, so the
    // server's own figure counts, and nothing else.
    QTest::newRow("X11 with mode timings") << "xcb" << 60.0 << 59.951 << "60.0 Hz";
    // 143.856 rounds to 143.9. The toolkit's 144.0 would give 144.0 Hz, so this row tells which of
    // the two figures was used.
    QTest::newRow("X11, 144 Hz panel") << "xcb" << 144.0 << 143.856 << "143.9 Hz";
    QTest::newRow("X11 without timings (Xvfb)") << "xcb" << 60.0 << -1.0 << "";
    // Read from the display's current mode by the toolkit itself.
    QTest::newRow("Windows") << "windows" << 144.0 << -1.0 << "144.0 Hz";
    QTest::newRow("Wayland") << "wayland" << 165.0 << -1.0 << "165.0 Hz";
    // A rate of zero means not known and gives empty text rather than 0.0 Hz.
    QTest::newRow("Windows, no rate") << "windows" << 0.0 << -1.0 << "";
    // Platforms without a display behind their screens.
    for (const char *displayless : {"offscreen", "minimal", "vnc", "linuxfb"})
        QTest::addRow("%s", displayless) << displayless << 60.0 << -1.0 << "";
}

void PCConfigPageTest::refreshRate()
{
    QFETCH(QString, displaySystem);
    QFETCH(double, toolkitHz);
    QFETCH(double, serverHz);
    QFETCH(QString, shown);
    // The table column holds a plain double, so a negative value stands for no answer and is
    // turned into nullopt here.
    const std::optional<double> server = serverHz < 0 ? std::nullopt : std::optional<double>(serverHz);
    QCOMPARE(PCConfigPage::refreshRateText(displaySystem, toolkitHz, server), shown);
}

// A smoke check of this machine's own inventory: what the toolkit's system
// information says of the same system, in the same words.
void PCConfigPageTest::inventoryOnThisMachine()
{
    // No override is installed, so this page reads the machine's real inventory service.
    const PCConfigPage page;
    QCOMPARE(rowText(page, "OS", "Build"), QSysInfo::kernelVersion());
    QCOMPARE(rowText(page, "OS", "Machine"), QSysInfo::currentCpuArchitecture());
    // Only the letters matter here; the page may write the kernel type with different capitals
    // than the toolkit does.
    QCOMPARE(rowText(page, "OS", "Kernel").toLower(), QSysInfo::kernelType().toLower());
    QCOMPARE(rowText(page, "OS", "Name"), QSysInfo::prettyProductName());
}

void PCConfigPageTest::cardsRowsAndCells()
{
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;

    const auto *scroll = page.findChild<QScrollArea *>();
    QVERIFY(scroll && scroll->widgetResizable());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    auto *grid = qobject_cast<QGridLayout *>(scroll->widget()->layout());
    QVERIFY(grid);
    // This count has to match before the loop, which uses the grid index to look into kCards.
    QCOMPARE(grid->count(), int(std::size(kCards)));
    QCOMPARE(grid->columnStretch(0), 1);
    QCOMPARE(grid->columnStretch(1), 1);

    for (int i = 0; i < grid->count(); ++i) {
        const ExpectedCard &expected = kCards[i];
        auto *card = qobject_cast<QFrame *>(grid->itemAt(i)->widget());
        QVERIFY(card);
        QCOMPARE(card->objectName(), QStringLiteral("glassCard"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QString::fromLatin1(expected.title));
        const auto *accent = card->findChild<QFrame *>(QStringLiteral("cardAccentLine"));
        QVERIFY(accent);
        QCOMPARE(accent->maximumHeight(), 2);

        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // Putting the four numbers in lists checks the cell and its spans in one comparison.
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}),
                 QList<int>({expected.row, expected.column, expected.rowSpan, expected.columnSpan}));

        QStringList keys;
        for (const auto &[key, value] : cardRows(card)) {
            keys << key;
            QVERIFY(value);
            // An exact match, so selection by keyboard or clickable links would fail as well as
            // editing.
            QCOMPARE(value->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
            QVERIFY(!(value->textInteractionFlags() & Qt::TextEditable));
        }
        QCOMPARE(keys, expected.keys);
    }

    const QList<QPushButton *> buttons = page.findChildren<QPushButton *>();
    // The buttons are searched for in the whole page, so a button added inside a card would break
    // this count too.
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Refresh"));
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Copy Report"));
}

void PCConfigPageTest::setValueRules()
{
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    PCConfigPage page;
    PCConfigPage::Section section;
    // createSectionCard fills the section passed to it with one label for each key, and setValue
    // later finds the labels there. The keys go in as Beta, Alpha but come out of the map sorted,
    // which is also why the report lists rows alphabetically while the cards do not.
    auto *card = qobject_cast<QFrame *>(page.createSectionCard("Test", section, {"Beta", "Alpha"}));
    QVERIFY(card);
    QCOMPARE(section.labels.keys(), QStringList({"Alpha", "Beta"}));
    QCOMPARE(section.labels.value("Beta")->text(), QStringLiteral("Unknown"));

    // A key the section does not have is ignored: no label or row is added, and the existing
    // values stay as they were.
    page.setValue(section, "Gamma", "value");
    QCOMPARE(section.labels.size(), 2);
    QCOMPARE(cardRows(card).size(), 2);
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("Unknown"));

    page.setValue(section, "Alpha", "  spaced \r\n");
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("spaced"));
    // Text of nothing but white space counts as empty and replaces the earlier value, so spaced
    // must not survive.
    page.setValue(section, "Alpha", " \t");
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("Unknown"));
    QCOMPARE(page.valueOrUnknown(QString()), QStringLiteral("Unknown"));
}

void PCConfigPageTest::report_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    // With no answers the report keeps all its sections and rows and shows Unknown in them.
    QTest::newRow("every query failed") << false;
}

void PCConfigPageTest::report()
{
    QFETCH(bool, answered);
    FakeInventory fake;
    if (answered)
        fake.answers = typicalAnswers();
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;

    const QString report = page.buildReport();
    QStringList lines = report.split(QLatin1Char('\n'));
    QVERIFY(!report.contains(QLatin1Char('\r')));
    QCOMPARE(lines.value(0), QStringLiteral("Veyra Premium Orvix PC Optimizer - PC Config Report"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Generated: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                 .match(lines.value(1))
                 .hasMatch(),
             qPrintable(lines.value(1)));

    // The first two lines are taken from the report itself, because they were checked above and
    // the time cannot be known in advance. The empty string is the blank line before the first
    // section.
    QStringList expected = {lines.value(0), lines.value(1), QString()};
    for (const auto &[title, keys] : kReportRows) {
        expected << QStringLiteral("[%1]").arg(QLatin1String(title));
        // The expected value is read from the page's label, so the report and the screen have to
        // agree word for word.
        for (const QString &key : keys)
            expected << key + QStringLiteral(": ") + rowText(page, title, key);
        expected << QString();
    }
    // The report ends in two line feeds, and split gives an empty string for the blank line and
    // another for what follows the last feed.
    expected << QString(); // after the final line feed
    QCOMPARE(lines, expected);
    QVERIFY(report.endsWith(QStringLiteral("Scale: ") + rowText(page, "Display", "Scale") + "\n\n"));

    // The values are the labels' own texts.
    QVERIFY(report.contains(answered ? QStringLiteral("\nTotal: 16.0 GB\n") : QStringLiteral("\nTotal: Unknown\n")));
    QVERIFY(report.contains(answered ? QStringLiteral("\n[Motherboard]\nManufacturer: ASUSTeK COMPUTER INC.\n"
                                                      "Product: PRIME Z390-A\nSerial: Unknown\n\n")
                                     : QStringLiteral("\n[Motherboard]\nManufacturer: Unknown\n"
                                                      "Product: Unknown\nSerial: Unknown\n\n")));
}

void PCConfigPageTest::copyReportPutsReportOnClipboard()
{
    FakeInventory fake;
    fake.answers = typicalAnswers();
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Known text goes in first, so a click that copies nothing leaves it there and fails the
    // comparison below.
    clipboard->setText(QStringLiteral("before"));

    QPushButton *copy = buttonNamed(page, QStringLiteral("Copy Report"));
    QVERIFY(copy);
    // The report carries a time in whole seconds, so it is built once on each side of the click.
    const QString before = page.buildReport();
    copy->click();
    const QString after = page.buildReport();
    const QString copied = clipboard->text(QClipboard::Clipboard);
    // The clock may tick between the builds; the copy matches one of them.
    QVERIFY2(copied == before || copied == after, qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("\nName: Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz\n")));
}

// Supplies main with the application object that widgets, screens and the clipboard need. The moc
// file is included below because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(PCConfigPageTest)
#include "tst_pcconfig_page.moc"
