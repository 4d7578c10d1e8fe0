#include "mainwindow_testkit.h"

#include "platform/capabilities.h"
#include "support/fake_platform.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The 64-bit type carries over into products such as 400 * GiB, which would overflow a 32-bit
// integer.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

struct Capabilities : platform::CapabilityServices
{
    // init() sets this to false, so a test that wants the script sets it to true before calling
    // refresh().
    bool powerShell = false;
    bool hasPowerShell() override { return powerShell; }
};

// Answers the two look-ups on loopback: fixture JSON, a server error, text that
// is no JSON, or nothing at all.
class LoopbackServer : public QObject
{
public:
    enum Mode { Fixture, ServerError, Garbage, NoFields, Silent };

    Mode mode = Fixture;
    // Request targets in order of arrival, noted in Silent mode too, so a test can count requests
    // that got no answer.
    QStringList paths;

    bool start()
    {
        connect(&server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
        // Port 0 asks the system for a free port; base() reads it back, so it is of use only after
        // start().
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    void accept()
    {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // With this object as parent instead of the QTcpServer, the socket is cleaned up
            // together with the rest of this object's children.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        // A request may come in several pieces, so what has been read so far is kept on the
        // socket. Nothing is answered before the blank line that ends the header, and "answered"
        // stops further data from causing a second answer.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The second word of the request line is the target: "GET /json HTTP/1.1" gives "/json".
        // value() yields an empty array if there is no second word, where at() would assert.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        paths << path;
        if (mode == Silent)
            return;
        // Any target that does not start with /json gets the weather answer.
        socket->write(response(path.startsWith(QLatin1String("/json"))));
        // The socket closes only after the bytes still waiting have been written, so the answer is
        // not cut short.
        socket->disconnectFromHost();
    }

    QByteArray response(bool geolocation) const
    {
        QByteArray status = "200 OK";
        QByteArray body;
        switch (mode) {
        case Fixture:
            // The fixture holds fields that must not be shown, such as FeelsLikeC 10 beside temp_C
            // 12. Picking the wrong one would give "10C" where the tests expect "12C, Partly
            // cloudy".
            body = geolocation ? "{\"status\":\"success\",\"country\":\"Germany\",\"countryCode\":\"DE\","
                                 "\"regionName\":\"Land Berlin\",\"city\":\"Berlin\",\"lat\":52.52}"
                               : "{\"current_condition\":[{\"temp_C\":\"12\",\"FeelsLikeC\":\"10\","
                                 "\"weatherDesc\":[{\"value\":\"Partly cloudy\"}]}],\"weather\":[]}";
            break;
        case NoFields:
            // Both bodies are valid JSON, but the weather list is empty, so code that takes its
            // first element without looking has nothing to take.
            body = geolocation ? "{}" : "{\"current_condition\":[]}";
            break;
        case ServerError:
            status = "500 Internal Server Error";
            // A usable location comes with the error status, so the test fails if the body is read
            // without regard to the status.
            body = "{\"city\":\"Berlin\",\"regionName\":\"Land Berlin\",\"country\":\"Germany\"}";
            break;
        case Garbage:
            body = "<html>rate limited \x01\x02</html>";
            break;
        case Silent:
            // read() returns before asking for a response in this mode; the case just completes
            // the switch.
            break;
        }
        // The length is counted in bytes from the body itself, which lets the client tell a
        // complete answer from a connection that broke off.
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    QTcpServer server;
};

// Prints the file of its look-up (geo.txt or weather.txt) or, when a
// <kind>.hang file exists, never ends.
const QByteArray kPowerShellStandIn = "dir=$(dirname \"$0\")\n"
                                      "echo \"$1|$2|$3|$4\" >> \"$dir/args.txt\"\n"
                                      "printf '%s\\n' \"$5\" >> \"$dir/commands.txt\"\n"
                                      "case \"$5\" in\n"
                                      "  *\"/json'\"*) kind=geo ;;\n"
                                      "  *) kind=weather ;;\n"
                                      "esac\n"
                                      "[ -f \"$dir/$kind.hang\" ] && exec sleep 30\n"
                                      "cat \"$dir/$kind.txt\"";

// Replaces an existing file. Empty bytes also count as success, since 0 bytes written equals a
// size of 0; the .hang markers are made that way.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the direct parent of the title label, so it relies on the title sitting immediately
// inside its card. Null when no title matches.
QWidget *cardTitled(QWidget *root, const QString &title)
{
    const auto labels = root->findChildren<QLabel *>(QStringLiteral("cardTitle"));
    for (QLabel *label : labels)
        if (label->text() == title)
            return label->parentWidget();
    return nullptr;
}

// Matches the current text, so the label has to show its prefix already when the window has just
// been built. Null when none does.
QLabel *labelStartingWith(QWidget *root, const QString &prefix)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->text().startsWith(prefix))
            return label;
    return nullptr;
}

} // namespace

// Lets these types serve as columns in the data tables and be fetched by the tests.
Q_DECLARE_METATYPE(std::optional<platform::MemoryStatus>)
Q_DECLARE_METATYPE(std::optional<platform::DiskSpace>)
Q_DECLARE_METATYPE(LoopbackServer::Mode)

class TestMainWindowLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dashboardFigures_data();
    void dashboardFigures();
    void firstFiguresWithinAFractionOfASecond();
    void clockIsEnglish_data();
    void clockIsEnglish();
    void byteFormat_data();
    void byteFormat();

    void powerShellLookups_data();
    void powerShellLookups();
    void powerShellMissing();
    void powerShellNeverEnds();
    void httpLookups_data();
    void httpLookups();
    void firstLookupAfterConstruction();

private:
    void createWindow();
    // The method is called by name, so it must stay known to the meta-object system. The result of
    // the call is dropped; a renamed method would show up as labels that never change to
    // "Resolving...".
    void refresh() { QMetaObject::invokeMethod(window.get(), "refreshLiveLocationWeather"); }
    // Searches the whole tree below the window, pages included. A finished process or reply may be
    // deleted a little later through the event loop, so the tests poll this instead of asking
    // once.
    bool lookupsGone() const
    {
        return window->findChildren<QProcess *>().isEmpty() && window->findChildren<QNetworkReply *>().isEmpty();
    }

    // Each fake stands before its guard, and all of them before the window, because members are
    // destroyed in reverse order: the window goes first, then each guard before its fake.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    fake::MemoryDisk memoryDisk;
    fake::Installed<platform::MemoryDiskServices> memoryGuard{memoryDisk};
    Capabilities capabilities;
    fake::Installed<platform::CapabilityServices> capabilityGuard{capabilities};
    // Takes the default locale when the test object is built, before any test changes it, so that
    // cleanup() can put it back.
    QLocale originalLocale;
    std::unique_ptr<MainWindow> window;
    // These pointers belong to the widgets of the current window. After window.reset() they dangle
    // until createWindow() has found the new ones.
    QLabel *ramLabel = nullptr;
    QProgressBar *ramBar = nullptr;
    QLabel *diskLabel = nullptr;
    QProgressBar *diskBar = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *dateLabel = nullptr;
    QLabel *locationLabel = nullptr;
    QLabel *weatherLabel = nullptr;
};

void TestMainWindowLive::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Done before the first window exists, because a window starts a look-up by itself some time
    // after it is built.
    testkit::keepLookupsOffline();
    processes.table = {{1, "init"}};
}

void TestMainWindowLive::init()
{
    // Total, available and share in use: (16 - 6) / 16 is 62.5 %, given as 63. Tests change these
    // fakes afterwards, so they are set again for each data row.
    memoryDisk.memory = platform::MemoryStatus{16 * GiB, 6 * GiB, 63};
    memoryDisk.disk = platform::DiskSpace{100 * GiB, 400 * GiB, 100 * GiB, 75};
    capabilities.powerShell = false;
    createWindow();
}

// Also called by tests that need a window built under their own settings. A failed QVERIFY leaves
// just this function; when init() is the caller, Qt Test then does not run the test body.
void TestMainWindowLive::createWindow()
{
    window = std::make_unique<MainWindow>();
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    // The dashboard is page 0 of the stack that is a direct child of the content layer; moving the
    // page breaks this lookup.
    QWidget *dashboard = content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)->widget(0);
    QWidget *ram = cardTitled(dashboard, QStringLiteral("RAM"));
    QWidget *disk = cardTitled(dashboard, QStringLiteral("System Disk (C:)"));
    QWidget *live = cardTitled(dashboard, QStringLiteral("Live Info"));
    QVERIFY(ram && disk && live);
    ramLabel = ram->findChild<QLabel *>(QStringLiteral("statValue"));
    ramBar = ram->findChild<QProgressBar *>();
    diskLabel = disk->findChild<QLabel *>(QStringLiteral("statValue"));
    diskBar = disk->findChild<QProgressBar *>();
    timeLabel = live->findChild<QLabel *>(QStringLiteral("statValue"));
    const auto titles = live->findChildren<QLabel *>(QStringLiteral("cardTitle"));
    // The date label shares its object name with the card's title and is told apart by order:
    // title first, date second. Any other count gives null, which the check below reports.
    dateLabel = titles.size() == 2 ? titles.at(1) : nullptr;
    locationLabel = labelStartingWith(live, QStringLiteral("Location: "));
    weatherLabel = labelStartingWith(live, QStringLiteral("Weather: "));
    QVERIFY(ramLabel && ramBar && diskLabel && diskBar && timeLabel && dateLabel && locationLabel && weatherLabel);
}

void TestMainWindowLive::cleanup()
{
    // The window goes before the settings are put back, so none of its look-ups is still running
    // when they change.
    window.reset();
    testkit::flushDeletions();
    QLocale::setDefault(originalLocale);
    testkit::keepLookupsOffline();
    // A default-constructed settings object supplies the normal timeout, which some tests shorten
    // to 300 ms.
    liveLookupSettings().timeoutMs = LiveLookupSettings().timeoutMs;
}

void TestMainWindowLive::dashboardFigures_data()
{
    QTest::addColumn<std::optional<platform::MemoryStatus>>("memory");
    QTest::addColumn<std::optional<platform::DiskSpace>>("disk");
    QTest::addColumn<QString>("ramText");
    QTest::addColumn<int>("ramValue");
    QTest::addColumn<QString>("ramFormat");
    QTest::addColumn<QString>("diskText");
    QTest::addColumn<int>("diskValue");
    QTest::addColumn<QString>("diskFormat");

    using Memory = std::optional<platform::MemoryStatus>;
    using Disk = std::optional<platform::DiskSpace>;
    // Used space is total minus the last size: 400 - 100 = 300 GB. The first size, 90, differs on
    // purpose: taking it as the free space would give 310.0 GB and fail the row.
    const Memory sixteen = platform::MemoryStatus{16 * GiB, 6 * GiB, 63};
    const Disk quarterFree = platform::DiskSpace{90 * GiB, 400 * GiB, 100 * GiB, 75};

    // Used memory is total minus available, 16 - 6 = 10.0 GB. The share in the text and on the bar
    // is the one handed in, not one worked out from the rounded sizes.
    QTest::newRow("16 GiB, 6 available") << sixteen << quarterFree << "10.0 GB / 16.0 GB (63%)" << 63 << "63% used"
                                         << "300.0 GB / 400.0 GB (75% used)" << 75 << "75% used";
    // Most of the free space kept back for the administrator: used over total
    // would be 7 %, the system's own tool says 21 %.
    QTest::newRow("share as the system gives it")
        << sixteen << Disk(platform::DiskSpace{75 * GiB, 252 * GiB, 232 * GiB, 21}) << "10.0 GB / 16.0 GB (63%)"
        << 63 << "63% used" << "20.0 GB / 252.0 GB (21% used)" << 21 << "21% used";
    // An empty optional stands for a failed query. That card alone falls back, with its bar at 0,
    // while the other keeps its figures.
    QTest::newRow("disk query fails") << sixteen << Disk() << "10.0 GB / 16.0 GB (63%)" << 63 << "63% used"
                                      << "Disk stats unavailable" << 0 << "Unavailable";
    QTest::newRow("memory query fails") << Memory() << quarterFree << "RAM stats unavailable" << 0 << "Unavailable"
                                        << "300.0 GB / 400.0 GB (75% used)" << 75 << "75% used";
    // A total of 0 must give plain zeros, with no division by the size.
    QTest::newRow("disk of size 0") << sixteen << Disk(platform::DiskSpace{0, 0, 0, 0}) << "10.0 GB / 16.0 GB (63%)"
                                    << 63 << "63% used" << "0 B / 0 B (0% used)" << 0 << "0% used";
    // The memory row stays in bytes, since 1023 is one short of a kilobyte. The disk row uses 3
    // GiB - (1 GiB + 1) = 2 GiB less one byte, which rounds to 2.0 GB, and its share of 250 is cut
    // to 100 in the text and on the bar alike.
    QTest::newRow("full, share out of range") << Memory(platform::MemoryStatus{1023, 0, 100})
                                              << Disk(platform::DiskSpace{0, 3 * GiB, GiB + 1, 250})
                                              << "1023 B / 1023 B (100%)" << 100 << "100% used"
                                              << "2.0 GB / 3.0 GB (100% used)" << 100 << "100% used";
}

void TestMainWindowLive::dashboardFigures()
{
    QFETCH(std::optional<platform::MemoryStatus>, memory);
    QFETCH(std::optional<platform::DiskSpace>, disk);
    QFETCH(QString, ramText);
    QFETCH(int, ramValue);
    QFETCH(QString, ramFormat);
    QFETCH(QString, diskText);
    QFETCH(int, diskValue);
    QFETCH(QString, diskFormat);

    // The clock keeps English names whatever the default locale says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    memoryDisk.memory = memory;
    memoryDisk.disk = disk;
    // Puts back the placeholder, so the pattern below can match only if this update wrote the
    // time.
    timeLabel->setText(QStringLiteral("--"));
    // Called in the window's own thread, the method runs at once, so the labels can be read
    // without waiting.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "updateSystemStats"));

    QCOMPARE(ramLabel->text(), ramText);
    QCOMPARE(ramBar->value(), ramValue);
    // QProgressBar::text() gives the format with its placeholders filled in, that is, what the
    // user sees on the bar.
    QCOMPARE(ramBar->text(), ramFormat);
    QCOMPARE(diskLabel->text(), diskText);
    QCOMPARE(diskBar->value(), diskValue);
    QCOMPARE(diskBar->text(), diskFormat);
    // The hour has two digits from 01 to 12, so neither "00" nor "13" passes.
    QVERIFY2(QRegularExpression(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$"))
                 .match(timeLabel->text()).hasMatch(),
             qPrintable(timeLabel->text()));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day, (January|February|March|"
                                               "April|May|June|July|August|September|October|November|December) "
                                               "[1-9]\\d?, \\d{4}$"))
                 .match(dateLabel->text()).hasMatch(),
             qPrintable(dateLabel->text()));
}

void TestMainWindowLive::firstFiguresWithinAFractionOfASecond()
{
    // The window from init() is replaced by one that starts with other figures, 8 - 2 = 6.0 GB, so
    // the expected text cannot stem from the earlier set-up.
    window.reset();
    memoryDisk.memory = platform::MemoryStatus{8 * GiB, 2 * GiB, 75};
    createWindow();
    QElapsedTimer clock;
    clock.start();
    // The constructor leaves the placeholder in place; the first figures come later, through the
    // event loop.
    QCOMPARE(ramLabel->text(), QStringLiteral("--"));
    // The repeating tick comes after a second; the first figures must not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(ramLabel->text(), QStringLiteral("6.0 GB / 8.0 GB (75%)"), 900);
    // The polling macro alone may notice the text slightly late, so the limit is checked against
    // the clock as well.
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(diskLabel->text() != QLatin1String("--"));
    QVERIFY(timeLabel->text() != QLatin1String("--"));
}

void TestMainWindowLive::clockIsEnglish_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("clock");

    // Arabic as used in Egypt has its own digits and Chinese its own words for AM and PM, so text
    // formatted by the default locale would differ from the English one.
    const QStringList locales{QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("ar_EG"),
                              QStringLiteral("zh_CN")};
    for (const QString &name : locales) {
        // The rows cover the turns of the 12-hour clock: 13 becomes 01 PM, half past midnight is
        // 12:30 AM, and the hour after noon stays 12 PM.
        QTest::addRow("13:00:00 %s", qPrintable(name)) << name << QTime(13, 0, 0) << "01:00:00 PM";
        QTest::addRow("00:30:00 %s", qPrintable(name)) << name << QTime(0, 30, 0) << "12:30:00 AM";
        QTest::addRow("12:00:59 %s", qPrintable(name)) << name << QTime(12, 0, 59) << "12:00:59 PM";
        QTest::addRow("14:05:09 %s", qPrintable(name)) << name << QTime(14, 5, 9) << "02:05:09 PM";
    }
}

void TestMainWindowLive::clockIsEnglish()
{
    QFETCH(QString, localeName);
    QFETCH(QTime, time);
    QFETCH(QString, clock);

    QLocale::setDefault(QLocale(localeName));
    // The 4th shows that the day has no leading zero.
    const QDateTime when(QDate(2025, 3, 4), time);
    QCOMPARE(liveinfo::clockText(when), clock);
    QCOMPARE(liveinfo::dateText(when), QStringLiteral("Tuesday, March 4, 2025"));
    QCOMPARE(liveinfo::dateText(QDateTime(QDate(2024, 12, 25), time)), QStringLiteral("Wednesday, December 25, 2024"));
}

void TestMainWindowLive::byteFormat_data()
{
    // The rows cast to quint64 because a data column takes exactly its declared type, and
    // std::uint64_t, the type of GiB, may be a different one of the same width.
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << quint64(0) << "0 B";
    QTest::newRow("1023") << quint64(1023) << "1023 B";
    QTest::newRow("1024") << quint64(1024) << "1 KB";
    // Kilobytes have no decimals, so 1536 / 1024 = 1.5 shows as 2. From megabytes on there is one
    // decimal.
    QTest::newRow("1.5 KiB rounds") << quint64(1536) << "2 KB";
    QTest::newRow("1 MiB") << quint64(1024 * 1024) << "1.0 MB";
    QTest::newRow("15.9 GiB") << quint64(15.9 * GiB) << "15.9 GB";
    QTest::newRow("1 TiB") << quint64(1024) * GiB << "1.0 TB";
    // TB is the largest unit, so the number grows past 1024 instead of changing unit.
    QTest::newRow("1024 TiB stays TB") << quint64(1024) * 1024 * GiB << "1024.0 TB";
    // The value is 2^64 - 1; divided by 2^40 it rounds to 2^24 = 16777216.0.
    QTest::newRow("largest") << ~quint64(0) << "16777216.0 TB";
}

void TestMainWindowLive::byteFormat()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(liveinfo::formatBytesULongLong(bytes), text);
}

void TestMainWindowLive::powerShellLookups_data()
{
    QTest::addColumn<QByteArray>("geoOutput");
    QTest::addColumn<QByteArray>("weatherOutput");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("weather");

    // The location comes as city|region|country and is shown as "city, region country". The line
    // ending must be trimmed off.
    QTest::newRow("full answer") << QByteArray("Berlin|Land Berlin|Germany\r\n") << QByteArray("12C, Partly cloudy\r\n")
                                 << "Location: Berlin, Land Berlin Germany" << "Weather: 12C, Partly cloudy";
    // With region and country empty only the comma stays behind the city, as the blanks after it
    // are trimmed.
    QTest::newRow("no region, no country") << QByteArray("Berlin||\n") << QByteArray("12C, Sunny\n")
                                           << "Location: Berlin," << "Weather: 12C, Sunny";
    QTest::newRow("empty city") << QByteArray("|Bavaria|Germany\n") << QByteArray("") << "Location: Unknown"
                                << "Weather: Unavailable";
    // Fewer than three parts make the location unknown, even with a city in the first. An output
    // of blanks alone counts as no weather.
    QTest::newRow("two parts") << QByteArray("Berlin|Germany\n") << QByteArray("   \n") << "Location: Unknown"
                               << "Weather: Unavailable";
    // Only the first three parts are used; a fourth is dropped.
    QTest::newRow("four parts") << QByteArray("A|B|C|D\n") << QByteArray("  7C, Light rain  \n")
                                << "Location: A, B C" << "Weather: 7C, Light rain";
    // "C, " is what the weather command prints when both of its fields are empty; it is shown
    // trimmed, not treated as a failure.
    QTest::newRow("parts padded") << QByteArray("  Paris | Ile-de-France |  France \n") << QByteArray("C, \n")
                                  << "Location: Paris, Ile-de-France France" << "Weather: C,";
    // A city called "Unknown" counts as no answer, so its region and country are not shown.
    QTest::newRow("city Unknown") << QByteArray("Unknown|X|Y\n") << QByteArray("3C, Fog") << "Location: Unknown"
                                  << "Weather: 3C, Fog";
    // Markup must reach the label unchanged. The %1 would be replaced if the text were put
    // together by chained QString::arg() calls that fill in one value after the other.
    QTest::newRow("markup stays text") << QByteArray("<b>Bold</b>|<i>R</i>|%1\n") << QByteArray("<img src=x>\n")
                                       << "Location: <b>Bold</b>, <i>R</i> %1" << "Weather: <img src=x>";
    QTest::newRow("nothing printed") << QByteArray() << QByteArray() << "Location: Unknown" << "Weather: Unavailable";
}

void TestMainWindowLive::powerShellLookups()
{
    QFETCH(QByteArray, geoOutput);
    QFETCH(QByteArray, weatherOutput);
    QFETCH(QString, location);
    QFETCH(QString, weather);

    capabilities.powerShell = true;
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("powershell"), kPowerShellStandIn));
    // The script picks this file when the command, its fifth argument, contains /json' and
    // weather.txt otherwise.
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.txt")), geoOutput));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.txt")), weatherOutput));
    tools.putFirstOnPath();
    liveLookupSettings().geolocationBase = QStringLiteral("http://geo.invalid");
    liveLookupSettings().weatherBase = QStringLiteral("https://weather.invalid");

    // Twice: the second refresh starts from the first one's results.
    for (int round = 0; round < 2; ++round) {
        refresh();
        // refresh() sets both labels before it returns. In the second round this shows that the
        // old result is cleared at once.
        QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
        QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
        QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), location, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), weather, 5000);
        // Without this wait the second refresh could start while processes of the first are still
        // there.
        QTRY_VERIFY(lookupsGone());
    }
    QCOMPARE(locationLabel->textFormat(), Qt::PlainText);
    QCOMPARE(weatherLabel->textFormat(), Qt::PlainText);

    const QStringList args = tools.linesOf(QStringLiteral("args.txt"));
    // Two rounds of two look-ups start the script four times, and each start adds one line to each
    // of the two files.
    QCOMPARE(args.size(), 4);
    for (const QString &line : args)
        QCOMPARE(line, QStringLiteral("-NoProfile|-ExecutionPolicy|Bypass|-Command"));
    const QStringList commands = tools.linesOf(QStringLiteral("commands.txt"));
    QCOMPARE(commands.size(), 4);
    // Both processes run side by side and may write in either order, so the commands are searched
    // for rather than compared by position.
    QVERIFY(commands.contains(QStringLiteral("$i=Invoke-RestMethod 'http://geo.invalid/json'; "
                                             "\"$($i.city)|$($i.regionName)|$($i.country)\"")));
    QVERIFY(commands.contains(QStringLiteral("$w=Invoke-RestMethod 'https://weather.invalid?format=j1'; "
                                             "$c=$w.current_condition[0]; "
                                             "\"$($c.temp_C)C, $($c.weatherDesc[0].value)\"")));
}

void TestMainWindowLive::powerShellMissing()
{
    capabilities.powerShell = true;
    testkit::StandInTools tools;
    // No tool was added, so the program cannot start. QProcess emits no finished() in that case;
    // the labels have to leave "Resolving..." through the start error.
    tools.makeOnlyOnPath();

    refresh();
    QTRY_COMPARE(locationLabel->text(), QStringLiteral("Location: Unknown"));
    QTRY_COMPARE(weatherLabel->text(), QStringLiteral("Weather: Unavailable"));
    QTRY_VERIFY(lookupsGone());
}

void TestMainWindowLive::powerShellNeverEnds()
{
    capabilities.powerShell = true;
    liveLookupSettings().timeoutMs = 300;
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("powershell"), kPowerShellStandIn));
    // The hang files make the script sleep for 30 s, far beyond the waits below, so only the
    // timeout can end it.
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.hang")), QByteArray()));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.hang")), QByteArray()));
    tools.putFirstOnPath();

    QElapsedTimer clock;
    clock.start();
    refresh();
    // After 100 of the 300 ms nothing may have been given up yet: both labels are still waiting
    // and both processes still exist.
    QTest::qWait(100);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
    QCOMPARE(window->findChildren<QProcess *>().size(), 2);

    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Unknown"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: Unavailable"), 5000);
    // Shows that the look-ups ended through the timeout and not through an earlier failure.
    QVERIFY(clock.elapsed() >= 300);
    // Changing the labels is not enough: the timed-out processes must be gone from the window too.
    QTRY_VERIFY(lookupsGone());
}

void TestMainWindowLive::httpLookups_data()
{
    QTest::addColumn<LoopbackServer::Mode>("mode");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("weather");

    QTest::newRow("fixture json") << LoopbackServer::Fixture << "Location: Berlin, Land Berlin Germany"
                                  << "Weather: 12C, Partly cloudy";
    QTest::newRow("json without the fields") << LoopbackServer::NoFields << "Location: Unknown"
                                             << "Weather: Unavailable";
    QTest::newRow("500") << LoopbackServer::ServerError << "Location: Unknown" << "Weather: Unavailable";
    QTest::newRow("garbage") << LoopbackServer::Garbage << "Location: Unknown" << "Weather: Unavailable";
    QTest::newRow("never answers") << LoopbackServer::Silent << "Location: Unknown" << "Weather: Unavailable";
}

void TestMainWindowLive::httpLookups()
{
    QFETCH(LoopbackServer::Mode, mode);
    QFETCH(QString, location);
    QFETCH(QString, weather);

    // The server is local to the test, so it goes before the window; the wait for lookupsGone()
    // makes sure that no reply is still using it.
    LoopbackServer server;
    server.mode = mode;
    QVERIFY(server.start());
    liveLookupSettings().geolocationBase = server.base();
    liveLookupSettings().weatherBase = server.base();
    // Keeps the row that never gets an answer short, as it ends only when this time is up.
    liveLookupSettings().timeoutMs = 300;

    refresh();
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), location, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), weather, 5000);
    QTRY_VERIFY(lookupsGone());
    // The requests arrive in either order, so they are sorted; "?" comes before "j". The exact
    // list also shows that a failed look-up is not tried again.
    server.paths.sort();
    QCOMPARE(server.paths, (QStringList{QStringLiteral("/?format=j1"), QStringLiteral("/json")}));
}

void TestMainWindowLive::firstLookupAfterConstruction()
{
    LoopbackServer server;
    QVERIFY(server.start());
    liveLookupSettings().geolocationBase = server.base();
    liveLookupSettings().weatherBase = server.base();

    // The window from init() was built before the settings named this server, so a new one is
    // needed. refresh() is not called: the window has to start the look-up by itself.
    window.reset();
    createWindow();
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Berlin, Land Berlin Germany"), 5000);
    // The clock starts once construction is over. The lower bound shows that the look-up waits a
    // while instead of starting along with the window.
    QVERIFY2(clock.elapsed() >= 1150, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(weatherLabel->text(), QStringLiteral("Weather: 12C, Partly cloudy"));
    // One request for each of the two look-ups, so the start did not trigger them twice.
    QCOMPARE(server.paths.size(), 2);
}

QTEST_MAIN(TestMainWindowLive)
#include "tst_mainwindow_live.moc"
