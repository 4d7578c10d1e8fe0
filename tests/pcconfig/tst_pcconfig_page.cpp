#include "pcconfig/pcconfigpage.h"

#include "platform/inventory.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <map>
#include <memory>

using platform::InventoryFact;

namespace {

// The fifteen CIM queries exactly as the page must send them.
const QStringList kCommands = {
    "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Name)",
    "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Manufacturer)",
    "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfCores)",
    "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfLogicalProcessors)",
    "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty MaxClockSpeed)",
    "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty Name)",
    "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty AdapterRAM)",
    "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty DriverVersion)",
    "(Get-CimInstance Win32_ComputerSystem | Select-Object -First 1 -ExpandProperty TotalPhysicalMemory)",
    "[int64](Get-CimInstance Win32_OperatingSystem | Select-Object -First 1 -ExpandProperty FreePhysicalMemory) * 1024",
    "(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty Speed)",
    "(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty SMBIOSMemoryType)",
    "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Manufacturer)",
    "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Product)",
    "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty SerialNumber)",
};

// Where the page shows each fact.
struct Row
{
    const char *card;
    const char *key;
};
const Row kFactRows[] = {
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

// Stands in for the platform's choice of inventory source.
struct FakeInventory : platform::InventoryServices
{
    platform::InventorySource kind = platform::InventorySource::NativeReader;
    QStringList answers; // in InventoryFact order; missing ones answer empty

    platform::InventorySource source() override { return kind; }
    std::string answer(InventoryFact fact) override { return answers.value(int(fact)).toStdString(); }
};

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A `powershell` shell script first on PATH, answering each command from a
// table. A command not in the table prints an error and nothing else.
class StandInPowerShell
{
public:
    static constexpr const char *kHang = "\x01hang";

    explicit StandInPowerShell(const std::map<QString, QString> &replies,
                               const QString &otherwise = QStringLiteral("echo 'no such query' >&2; exit 1"))
        : m_oldPath(qgetenv("PATH"))
    {
        QString script = QStringLiteral(
            "#!/bin/sh\n"
            "[ \"$#\" -eq 5 ] && [ \"$1\" = -NoProfile ] && [ \"$2\" = -ExecutionPolicy ] && [ \"$3\" = Bypass ] &&"
            " [ \"$4\" = -Command ] || { echo 'bad arguments' >&2; exit 64; }\n"
            "case \"$5\" in\n");
        for (const auto &[command, reply] : replies) {
            script += shellQuoted(command) + QStringLiteral(")\n");
            if (reply == QLatin1String(kHang))
                script += QStringLiteral("  echo $$ >> %1\n  exec sleep 10\n  ;;\n").arg(shellQuoted(pidFile()));
            else
                script += QStringLiteral("  printf '%s' ") + shellQuoted(reply) + QStringLiteral("\n  ;;\n");
        }
        script += QStringLiteral("*)\n  ") + otherwise + QStringLiteral("\n  ;;\nesac\n");

        QFile file(m_dir.filePath(QStringLiteral("powershell")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script.toUtf8());
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", (m_dir.path() + QLatin1Char(':')).toLocal8Bit() + m_oldPath);
    }
    ~StandInPowerShell() { qputenv("PATH", m_oldPath); }

    bool ok() const { return m_dir.isValid() && QFileInfo(m_dir.filePath(QStringLiteral("powershell"))).isExecutable(); }
    QString pidFile() const { return m_dir.filePath(QStringLiteral("pids")); }

    QStringList hungPids() const
    {
        QFile file(pidFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// PATH holding only an empty folder: no powershell anywhere.
class NoPowerShell
{
public:
    NoPowerShell() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit()); }
    ~NoPowerShell() { qputenv("PATH", m_oldPath); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

std::map<QString, QString> replyTable(const QStringList &answers)
{
    std::map<QString, QString> table;
    for (int i = 0; i < kCommands.size(); ++i)
        table[kCommands.at(i)] = answers.value(i);
    return table;
}

// kill -0 succeeds while the process exists, zombies included: a child that
// was killed but not reaped still counts as alive.
bool processAlive(const QString &pid)
{
    QProcess probe;
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral("kill"), {QStringLiteral("-0"), pid});
    return probe.waitForFinished(2000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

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
    QList<std::pair<QString, QLabel *>> rows;
    const auto *form = card ? card->findChild<QFormLayout *>() : nullptr;
    if (!form)
        return rows;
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

QString rowText(const QWidget &page, const QString &card, const QString &key)
{
    for (const auto &[rowKey, value] : cardRows(cardNamed(page, card)))
        if (rowKey == key)
            return value ? value->text() : QStringLiteral("<no label>");
    return QStringLiteral("<no row>");
}

QPushButton *buttonNamed(const QWidget &page, const QString &text)
{
    for (QPushButton *button : page.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A full table of answers as a Windows machine would print them.
QStringList typicalAnswers()
{
    return {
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

class PCConfigPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void formatBytes_data();
    void formatBytes();
    void runPowerShellAnswers_data();
    void runPowerShellAnswers();
    void runPowerShellKillsSlowCommand();
    void runPowerShellWithoutProgram();
    void pageShowsFacts_data();
    void pageShowsFacts();
    void everyQuerySlowCostsOneTimeOut();
    void withoutPowerShellOnlyToolkitRowsFilled();
    void refreshOverwritesEveryRow();
    void nativeReaderOnThisMachine();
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
    QTest::newRow("1.5 KB has no decimals") << quint64(1536) << "2 KB";
    QTest::newRow("just under 1 MB stays KB") << mib - 1 << "1024 KB";
    QTest::newRow("1 MB") << mib << "1.0 MB";
    QTest::newRow("4 GiB") << 4 * gib << "4.0 GB";
    QTest::newRow("16 GiB") << 16 * gib << "16.0 GB";
    QTest::newRow("1 TB") << tib << "1.0 TB";
    QTest::newRow("past TB stays TB") << 2048 * tib << "2048.0 TB";
    QTest::newRow("largest") << ~quint64(0) << "16777216.0 TB";
}

void PCConfigPageTest::formatBytes()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(PCConfigPage::formatBytes(bytes), text);
}

void PCConfigPageTest::runPowerShellAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing line breaks trimmed") << kCommands.at(0) << "  Intel(R) Xeon\r\n\r\n" << "Intel(R) Xeon";
    QTest::newRow("inner spacing kept") << kCommands.at(13) << "PRIME  Z390-A\n" << "PRIME  Z390-A";
    QTest::newRow("prints nothing") << kCommands.at(10) << "" << "";
    QTest::newRow("unknown command, errors only") << "Get-Nothing" << QString() << "";
}

void PCConfigPageTest::runPowerShellAnswers()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    std::map<QString, QString> table;
    if (!reply.isNull())
        table[command] = reply;
    StandInPowerShell standIn(table);
    QVERIFY(standIn.ok());
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;
    QCOMPARE(page.runPowerShell(command), expected);
}

void PCConfigPageTest::runPowerShellKillsSlowCommand()
{
    // Any other command echoes itself back, which proves it arrives as one argument.
    StandInPowerShell standIn({{kCommands.at(0), StandInPowerShell::kHang}}, QStringLiteral("printf '%s' \"$5\""));
    QVERIFY(standIn.ok());
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;
    QCOMPARE(page.runPowerShell(kCommands.at(9)), kCommands.at(9));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(page.runPowerShell(kCommands.at(0)), QString());
    QVERIFY2(clock.elapsed() >= 2400 && clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    const QStringList pids = standIn.hungPids();
    QCOMPARE(pids.size(), 1);
    QVERIFY(!processAlive(pids.first()));
}

void PCConfigPageTest::runPowerShellWithoutProgram()
{
    NoPowerShell none;
    FakeInventory fake;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(page.runPowerShell(kCommands.at(0)), QString());
    QVERIFY(clock.elapsed() < 1000);
}

void PCConfigPageTest::pageShowsFacts_data()
{
    QTest::addColumn<bool>("viaPowerShell");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("shown"); // in kFactRows order

    QStringList odd = typicalAnswers();
    odd[6] = " n/a \n";      // VRAM not a number
    odd[8] = "-5";           // negative total
    odd[9] = "18446744073709551616"; // past 64 bits
    odd[10] = " \r\n";       // speed only white space
    odd[11] = "";
    const QStringList typicalShown = {"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz",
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
    QStringList oddShown = typicalShown;
    oddShown[6] = "n/a";
    oddShown[8] = "-5";
    oddShown[9] = "18446744073709551616";
    oddShown[10] = "Unknown";
    oddShown[11] = "Unknown";

    for (const bool viaPowerShell : {true, false}) {
        const char *source = viaPowerShell ? "PowerShell stand-in" : "native reader";
        QTest::addRow("%s, typical", source) << viaPowerShell << typicalAnswers() << typicalShown;
        QTest::addRow("%s, odd answers", source) << viaPowerShell << odd << oddShown;
    }
}

void PCConfigPageTest::pageShowsFacts()
{
    QFETCH(bool, viaPowerShell);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);

    StandInPowerShell standIn(replyTable(answers));
    QVERIFY(standIn.ok());
    FakeInventory fake;
    if (viaPowerShell)
        fake.kind = platform::InventorySource::PowerShell;
    else
        fake.answers = answers;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);

    const PCConfigPage page;
    for (int i = 0; i < int(std::size(kFactRows)); ++i)
        QCOMPARE(rowText(page, kFactRows[i].card, kFactRows[i].key), shown.at(i));
}

void PCConfigPageTest::everyQuerySlowCostsOneTimeOut()
{
    std::map<QString, QString> table;
    for (const QString &command : kCommands)
        table[command] = StandInPowerShell::kHang;
    StandInPowerShell standIn(table);
    QVERIFY(standIn.ok());
    FakeInventory fake;
    fake.kind = platform::InventorySource::PowerShell;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);

    QElapsedTimer clock;
    clock.start();
    const PCConfigPage page;
    const qint64 elapsed = clock.elapsed();
    // One 2.5 s time-out; in sequence it would be fifteen of them.
    QVERIFY2(elapsed >= 2400 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    for (const Row &row : kFactRows)
        QCOMPARE(rowText(page, row.card, row.key), QStringLiteral("Unknown"));
    const QStringList pids = standIn.hungPids();
    QCOMPARE(pids.size(), kCommands.size());
    for (const QString &pid : pids)
        QVERIFY2(!processAlive(pid), qPrintable(pid));
}

void PCConfigPageTest::withoutPowerShellOnlyToolkitRowsFilled()
{
    NoPowerShell none;
    FakeInventory fake;
    fake.kind = platform::InventorySource::PowerShell;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(fake);
    const PCConfigPage page;

    for (const Row &row : kFactRows)
        QCOMPARE(rowText(page, row.card, row.key), QStringLiteral("Unknown"));

    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QString resolution = QStringLiteral("%1 x %2").arg(screen->size().width()).arg(screen->size().height());
    QCOMPARE(rowText(page, "Display", "Resolution"), resolution);
    QCOMPARE(rowText(page, "GPU", "Resolution"), resolution);
    QCOMPARE(rowText(page, "Display", "Refresh"), QString::number(screen->refreshRate(), 'f', 1) + " Hz");
    QCOMPARE(rowText(page, "Display", "Scale"), QString::number(screen->devicePixelRatio(), 'f', 2) + "x");
    QCOMPARE(rowText(page, "OS", "Kernel"), QSysInfo::kernelType());
    QCOMPARE(rowText(page, "OS", "Machine"), QSysInfo::currentCpuArchitecture());
    QCOMPARE(rowText(page, "OS", "Build"), QSysInfo::kernelVersion());
    // A version the toolkit does not know (-1 segments) is left out, never shown as "-1".
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    const QString version = rowText(page, "OS", "Version");
    if (os.majorVersion() < 0)
        QCOMPARE(version, os.name().isEmpty() ? QStringLiteral("Unknown") : os.name());
    else
        QVERIFY2(version.startsWith(os.name()) && version.contains(QString::number(os.majorVersion())) &&
                     !version.contains(QStringLiteral("-1")),
                 qPrintable(version));
    QCOMPARE(rowText(page, "Storage", "System Drive"), QStorageInfo::root().rootPath());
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

    fake.answers.clear();
    fake.answers << "AMD Ryzen 7 5800X";
    QPushButton *refresh = buttonNamed(page, QStringLiteral("Refresh"));
    QVERIFY(refresh);
    refresh->click();
    QCOMPARE(rowText(page, "CPU", "Name"), QStringLiteral("AMD Ryzen 7 5800X"));
    for (const Row &row : kFactRows)
        if (QLatin1String(row.card) != QLatin1String("CPU") || QLatin1String(row.key) != QLatin1String("Name"))
            QCOMPARE(rowText(page, row.card, row.key), QStringLiteral("Unknown"));
}

void PCConfigPageTest::nativeReaderOnThisMachine()
{
    if (platform::inventory().source() != platform::InventorySource::NativeReader)
        QSKIP("this backend's inventory is PowerShell");
    QElapsedTimer clock;
    clock.start();
    const PCConfigPage page;
    QVERIFY(clock.elapsed() < 2000); // no process is started on this path

    bool ok = false;
    QVERIFY(rowText(page, "CPU", "Logical Processors").toInt(&ok) >= 1 && ok);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d (MB|GB|TB)$")).match(rowText(page, "RAM", "Total")).hasMatch());
    QCOMPARE(rowText(page, "RAM", "Speed"), QStringLiteral("Unknown"));
    QCOMPARE(rowText(page, "RAM", "Type"), QStringLiteral("Unknown"));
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
        QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}),
                 QList<int>({expected.row, expected.column, expected.rowSpan, expected.columnSpan}));

        QStringList keys;
        for (const auto &[key, value] : cardRows(card)) {
            keys << key;
            QVERIFY(value);
            QCOMPARE(value->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
            QVERIFY(!(value->textInteractionFlags() & Qt::TextEditable));
        }
        QCOMPARE(keys, expected.keys);
    }

    const QList<QPushButton *> buttons = page.findChildren<QPushButton *>();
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
    auto *card = qobject_cast<QFrame *>(page.createSectionCard("Test", section, {"Beta", "Alpha"}));
    QVERIFY(card);
    QCOMPARE(section.labels.keys(), QStringList({"Alpha", "Beta"}));
    QCOMPARE(section.labels.value("Beta")->text(), QStringLiteral("Unknown"));

    page.setValue(section, "Gamma", "value");
    QCOMPARE(section.labels.size(), 2);
    QCOMPARE(cardRows(card).size(), 2);
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("Unknown"));

    page.setValue(section, "Alpha", "  spaced \r\n");
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("spaced"));
    page.setValue(section, "Alpha", " \t");
    QCOMPARE(section.labels.value("Alpha")->text(), QStringLiteral("Unknown"));
    QCOMPARE(page.valueOrUnknown(QString()), QStringLiteral("Unknown"));
}

void PCConfigPageTest::report_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("every query failed") << false;
}

void PCConfigPageTest::report()
{
    QFETCH(bool, answered);
    std::unique_ptr<StandInPowerShell> standIn;
    std::unique_ptr<NoPowerShell> none;
    if (answered)
        standIn = std::make_unique<StandInPowerShell>(replyTable(typicalAnswers()));
    else
        none = std::make_unique<NoPowerShell>();
    FakeInventory fake;
    fake.kind = platform::InventorySource::PowerShell;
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

    QStringList expected = {lines.value(0), lines.value(1), QString()};
    for (const auto &[title, keys] : kReportRows) {
        expected << QStringLiteral("[%1]").arg(QLatin1String(title));
        for (const QString &key : keys)
            expected << key + QStringLiteral(": ") + rowText(page, title, key);
        expected << QString();
    }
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
    clipboard->setText(QStringLiteral("before"));

    QPushButton *copy = buttonNamed(page, QStringLiteral("Copy Report"));
    QVERIFY(copy);
    const QString before = page.buildReport();
    copy->click();
    const QString after = page.buildReport();
    const QString copied = clipboard->text(QClipboard::Clipboard);
    // The clock may tick between the builds; the copy matches one of them.
    QVERIFY2(copied == before || copied == after, qPrintable(copied));
    QVERIFY(copied.contains(QStringLiteral("\nName: Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz\n")));
}

QTEST_MAIN(PCConfigPageTest)
#include "tst_pcconfig_page.moc"
