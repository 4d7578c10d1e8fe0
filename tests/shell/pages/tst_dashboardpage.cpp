/*
 * Checks the Dashboard page from outside: the test fills the fake memory, disk, network and
 * look-up services, lets the page or a whole window run, and compares the label and bar texts.
 * Location and weather answers come by two routes, a loopback HTTP server in this process or a
 * shell script standing in for the system's command, and the same page code has to show the same
 * lines for both. init() puts the fakes and a new page in place before a test row and cleanup()
 * takes them down, so a row may change fakes, locale and look-up settings freely. The look-up
 * settings are global to the process, so they must be set before a refresh or before a window is
 * built. Look-ups run asynchronously, hence the many polling checks after an immediate check of
 * the "Resolving..." text.
 */
#include "shell/mainwindow_testkit.h"

#include "shell/appsettings.h"
#include "shell/maintenanceactions.h"
#include "shell/pages/dashboardpage.h"
#include "shell/pages/networkpage.h"
#include "shell/pages/settingspage.h"

#include "platform/lookup.h"
#include "shell/elidinglabel.h"
#include "support/fake_platform.h"
#include "support/offscreen_screens.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLayout>
#include <QLocale>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace {

// The unit is binary, while the expected texts call it GB: 10 * GiB reads "10.0 GB".
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// The system's look-up command as the test sets it: none (fetched in process),
// or the program, given the look-up's kind ("geo", "weather") and URL.
struct Lookups : platform::LookupServices
{
    // Unset sends the look-up down the in-process route. A set but empty string still counts as a
    // command, which commandMissing() relies on.
    std::optional<QString> program;

    std::optional<platform::LookupCommand> command(platform::LookupKind kind, const std::string &url) override
    {
        if (!program)
            return std::nullopt;
        // The script sees the kind as $1 and the URL as $2, and picks its files by the kind, so
        // these two words must match the names geo.* and weather.* that the tests write.
        return platform::LookupCommand{program->toStdString(),
                                       {kind == platform::LookupKind::Location ? "geo" : "weather", url}};
    }
};

// Answers the two look-ups on loopback: fixture JSON, a server error, text that
// is no JSON, or nothing at all.
class LoopbackServer : public QObject
{
public:
    // Silent takes the request and leaves the connection open, so the client has to end it. Bodies
    // sends what the test put in geoBody and weatherBody. NoFields is valid JSON that lacks the
    // wanted values, unlike Garbage, which does not parse.
    enum Mode { Fixture, ServerError, Garbage, NoFields, Silent, Bodies, Endless };

    Mode mode = Fixture;
    // The request targets in order of arrival. The two look-ups run side by side, so that order is
    // not fixed and a test sorts the list before comparing it.
    QStringList paths;
    // Bodies: these answers, with or without a Content-Length.
    QByteArray geoBody;
    QByteArray weatherBody;
    bool declareLength = true;
    // Endless: a body of this many bytes, sent as the client takes it.
    qint64 endlessBytes = 256ll << 20;
    // Summed over the connections of this server. How far a single connection has got is kept in
    // its socket's "sent" property.
    qint64 endlessSent = 0;
    // Also goes up when stream() has sent its full amount and hangs up itself, so a test has to
    // look at endlessSent too before it can say that the client gave up early.
    int endlessClosed = 0;
    // Connections the client closed, whatever the mode.
    int closed = 0;

    bool start()
    {
        // Port 0 lets the system choose a free port, so test programs can run side by side. base()
        // therefore gives a usable address only after start() has succeeded.
        connect(&server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // Started, and the answer to every later look-up.
    bool serveLookups()
    {
        if (!start())
            return false;
        // These settings belong to the whole process and outlive this server, so cleanup() sets
        // the look-ups offline again after the test.
        liveLookupSettings().geolocationBase = base();
        liveLookupSettings().weatherBase = base();
        return true;
    }

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so the queue is emptied until it
        // gives null.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // A pending socket starts as a child of the QTcpServer. As a child of this object it
            // lives until the QObject base is destroyed, which is after the server member has
            // gone.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // The signal also comes after this side's own disconnectFromHost(). In Silent mode
            // this side does not hang up, so there the count stands for connections the client
            // ended.
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
        }
    }

    void read(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so what has come so far is kept on the socket
        // itself. That keeps the two parallel connections apart without a table.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        // The blank line ends the request's header. The "answered" mark keeps later bytes on the
        // same connection from being recorded or answered a second time.
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The second word of the request line is the target: "GET /json HTTP/1.1" gives "/json".
        // value(1) gives an empty array if there is no second word.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        // Recorded before the mode is looked at, so unanswered requests count as well.
        // switchedOffWhileLookupsRun() waits for two entries here to know that both look-ups are
        // under way.
        paths << path;
        if (mode == Silent)
            return;
        if (mode == Endless) {
            stream(socket);
            return;
        }
        // A target that does not start with "/json", such as "/?format=j1", gets the weather
        // answer.
        socket->write(response(path.startsWith(QLatin1String("/json"))));
        // Qt sends what is still queued before it closes, so the answer is not cut. For an answer
        // without a Content-Length this close is what marks the end of the body.
        socket->disconnectFromHost();
    }

    // A JSON string without end, a chunk whenever the last one has gone out.
    void stream(QTcpSocket *socket)
    {
        // There is no Content-Length, so the client cannot turn the answer down by its declared
        // size and has to count the bytes as they come. The open string means that no prefix of
        // the body is complete JSON.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"city\":\"");
        auto more = [this, socket] {
            const qint64 sent = socket->property("sent").toLongLong();
            // The next chunk waits until the last one has left the queue, so no more than about
            // one chunk is held in memory and endlessSent stays close to what the client has
            // taken. With bytes still queued the call just returns; bytesWritten brings the next
            // try.
            if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            // 256 MiB in chunks of 64 KiB makes 4096 rounds before this side hangs up by itself.
            if (sent >= endlessBytes) {
                socket->disconnectFromHost();
                return;
            }
            const QByteArray chunk(64 * 1024, 'a');
            socket->write(chunk);
            socket->setProperty("sent", sent + chunk.size());
            endlessSent += chunk.size();
        };
        // bytesWritten keeps the stream going from here on. If the header is still queued when
        // more() is called below, that call returns at once and the signal takes over.
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++endlessClosed; });
        more();
    }

    // Builds a whole HTTP answer, header and body, for the modes that answer in one piece.
    QByteArray response(bool geolocation) const
    {
        QByteArray status = "200 OK";
        QByteArray body;
        switch (mode) {
        case Fixture:
            body = geolocation ? "{\"status\":\"success\",\"country\":\"Germany\",\"countryCode\":\"DE\","
                                 "\"regionName\":\"Land Berlin\",\"city\":\"Berlin\",\"lat\":52.52}"
                               : "{\"current_condition\":[{\"temp_C\":\"12\",\"FeelsLikeC\":\"10\","
                                 "\"weatherDesc\":[{\"value\":\"Partly cloudy\"}]}],\"weather\":[]}";
            break;
        case NoFields:
            body = geolocation ? "{}" : "{\"current_condition\":[]}";
            break;
        // The body holds a usable location on purpose: a page that parsed it without looking at
        // the status would show Berlin, and the "500" row would fail.
        case ServerError:
            status = "500 Internal Server Error";
            body = "{\"city\":\"Berlin\",\"regionName\":\"Land Berlin\",\"country\":\"Germany\"}";
            break;
        case Garbage:
            body = "<html>rate limited \x01\x02</html>";
            break;
        case Bodies:
            body = geolocation ? geoBody : weatherBody;
            break;
        // read() deals with these two modes before it asks for a response; the cases keep the
        // switch complete.
        case Silent:
        case Endless:
            break;
        }
        // With the header left out, the client learns the body's length from the closing
        // connection alone.
        const QByteArray length =
            declareLength ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray();
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + length
               + "Connection: close\r\n\r\n" + body;
    }

    QTcpServer server;
};

// A system look-up command: prints the file of its look-up ($1: geo or
// weather, so geo.txt or weather.txt) or, when a <kind>.hang file exists,
// notes its PID and never ends; with <kind>.stream it prints 256 MiB and
// then stays.
const QByteArray kLookupStandIn = "dir=$(dirname \"$0\")\n"
                                  "echo \"$1|$2|$#\" >> \"$dir/args.txt\"\n"
                                  "kind=$1\n"
                                  "if [ -f \"$dir/$kind.hang\" ]; then\n"
                                  "  echo $$ >> \"$dir/pids.txt\"\n"
                                  "  exec sleep 30\n"
                                  "fi\n"
                                  "if [ -f \"$dir/$kind.stream\" ]; then\n"
                                  "  head -c 268435456 /dev/zero\n"
                                  "  exec sleep 30\n"
                                  "fi\n"
                                  "cat \"$dir/$kind.txt\"";

// True only when the whole array was accepted. An empty array gives 0 == 0 and leaves an empty
// file, which is how the .hang and .stream marker files are made.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text padded with spaces to exactly the given size.
QByteArray paddedTo(QByteArray text, qint64 size)
{
    // The size must not be below the text's own length. Trailing spaces are legal after a JSON
    // value and are trimmed from a command's line, so the padding changes the size of an answer
    // and not its meaning.
    text.append(QByteArray(size - text.size(), ' '));
    return text;
}

const QByteArray kBerlinJson = "{\"city\":\"Berlin\",\"regionName\":\"Land Berlin\",\"country\":\"Germany\"}";
const QByteArray kWeatherJson = "{\"current_condition\":[{\"temp_C\":\"12\",\"weatherDesc\":[{\"value\":\"Partly cloudy\"}]}]}";
// One screen of 1280 x 800 at 96 dpi. windowStaysWithinItsScreen() depends on it: the window must
// fit at first, and widgets 5000 wide or 3000 tall must not.
const char kScreens[] = R"({ "screens": [
  { "name": "desk", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 }
] })";

const QString kThousand = QString(1000, QLatin1Char('a'));
// The cut form has 64 characters, the ellipsis included: 63 letters and U+2026.
const QString kCutThousand = QString(63, QLatin1Char('a')) + QChar(0x2026);

// Finds a card by the exact text of its title label and returns that label's parent, or null. The
// text has to decide, as the object name "cardTitle" is not unique: the date line in the Live Info
// card has it too.
QWidget *cardTitled(QWidget *root, const QString &title)
{
    const auto labels = root->findChildren<QLabel *>(QStringLiteral("cardTitle"));
    for (QLabel *label : labels)
        if (label->text() == title)
            return label->parentWidget();
    return nullptr;
}

// Id and name are both "eth0", the key under which onlineLookupsSwitch() files the traffic
// counters, so the two places have to change together.
platform::NetworkAdapter ethernetWithGateway()
{
    platform::NetworkAdapter adapter;
    adapter.id = "eth0";
    adapter.name = "eth0";
    adapter.kind = platform::AdapterKind::Ethernet;
    adapter.hasIpv4 = true;
    platform::IpAddress gateway;
    gateway.bytes[0] = 192;
    gateway.bytes[1] = 168;
    gateway.bytes[3] = 1;
    adapter.gateway = gateway;
    return adapter;
}

// Both ways a look-up goes.
void addLookupRoutes()
{
    QTest::addColumn<bool>("viaCommand");
    QTest::newRow("fetched in process") << false;
    QTest::newRow("through the system's command") << true;
}

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. Other errors, such as
    // EPERM, mean that it does. A killed child that its parent has not yet waited for still
    // exists, so true also means that it has been reaped.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Gives the first label whose text starts with the prefix, or null. Lines such as "Weather: ..."
// keep their prefix while the rest changes, so a label can be found whatever it shows at the
// moment.
QLabel *labelStartingWith(QWidget *root, const QString &prefix)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->text().startsWith(prefix))
            return label;
    return nullptr;
}

} // namespace

// QTest columns and QFETCH carry values by their meta type, so these types have to be declared.
// The macro specialises a Qt template and must stand at global scope, outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(std::optional<platform::MemoryStatus>)
Q_DECLARE_METATYPE(std::optional<platform::DiskSpace>)
Q_DECLARE_METATYPE(LoopbackServer::Mode)

class TestDashboardPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each row, and a slot ending in _data supplies the rows for the test of the same name. A slot
    // misspelt here is simply run as a test of its own.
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

    void commandLookups_data();
    void commandLookups();
    void commandMissing_data();
    void commandMissing();
    void commandNeverEnds();
    void httpLookups_data();
    void httpLookups();
    void fieldCleaning_data();
    void fieldCleaning();
    void answerSizeLimit_data();
    void answerSizeLimit();
    void endlessAnswerIsCutOff();
    void commandEndlessOutputIsCutOff();
    void windowStaysWithinItsScreen_data();
    void windowStaysWithinItsScreen();
    void firstLookupAfterConstruction();
    void onlineLookupsSwitch_data();
    void onlineLookupsSwitch();
    void switchedOffWhileLookupsRun_data();
    void switchedOffWhileLookupsRun();

private:
    // The page on its own, or the one a whole window built and started.
    void createPage();
    void createWindow();
    void findLines();
    void refresh() { page->refreshLiveLocationWeather(); }
    // Look-ups under way are QProcess or QNetworkReply objects somewhere below the page. Finished
    // ones may wait for the event loop to delete them, so after a normal end this is polled; after
    // the switch goes off it has to hold at once.
    bool lookupsGone() const
    {
        return page->findChildren<QProcess *>().isEmpty() && page->findChildren<QNetworkReply *>().isEmpty();
    }

    // Order matters: a fake stands before the guard that takes it, and members are destroyed in
    // reverse, so the guard goes first. The page and window further down go before both and do not
    // outlive the services.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    fake::MemoryDisk memoryDisk;
    fake::Installed<platform::MemoryDiskServices> memoryGuard{memoryDisk};
    Lookups lookups;
    fake::Installed<platform::LookupServices> lookupGuard{lookups};
    fake::Network network;
    fake::Installed<platform::NetworkServices> networkGuard{network};
    // Takes the default locale when the fixture is built, before a test changes it; cleanup() puts
    // it back.
    QLocale originalLocale;
    // Declared before ownPage because the page is given a plain pointer to it and has to be
    // destroyed first.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<DashboardPage> ownPage;
    std::unique_ptr<MainWindow> window;
    // Not owned: points at ownPage or at the page inside the window, whichever createPage() or
    // createWindow() made last. The label and bar pointers below belong to that page, are set by
    // findLines() and are valid only while it lives.
    DashboardPage *page = nullptr;
    QLabel *ramLabel = nullptr;
    QProgressBar *ramBar = nullptr;
    QLabel *diskLabel = nullptr;
    QProgressBar *diskBar = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *dateLabel = nullptr;
    QLabel *locationLabel = nullptr;
    QLabel *weatherLabel = nullptr;
};

void TestDashboardPage::initTestCase()
{
    // Points QStandardPaths at test folders, so that a run does not touch the user's own files
    // found that way.
    QStandardPaths::setTestModeEnabled(true);
    testkit::keepLookupsOffline();
    processes.table = {{1, "init"}};
}

void TestDashboardPage::init()
{
    // 16 GiB in all with 6 available leaves 10 used, and 10 / 16 is 62.5 %, given as 63. The share
    // is a field of its own, so changing the sizes does not change it.
    memoryDisk.memory = platform::MemoryStatus{16 * GiB, 6 * GiB, 63};
    memoryDisk.disk = platform::DiskSpace{100 * GiB, 400 * GiB, 100 * GiB, 75};
    lookups.program.reset();
    {
        // The fake's fields are changed under its mutex. The block ends before createPage(), so no
        // page code runs while the lock is held.
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter.reset();
        network.counters.clear();
        // An empty optional stands for an echo without a reply, so a test that wants a ping time
        // has to put its own function here.
        network.onEcho = [](const platform::IpAddress &) { return std::optional<std::chrono::microseconds>(); };
    }
    createPage();
}

void TestDashboardPage::createPage()
{
    // Window and page go before the settings are replaced, as the page holds a plain pointer to
    // the old object.
    window.reset();
    ownPage.reset();
    settings = std::make_unique<AppSettings>();
    ownPage = std::make_unique<DashboardPage>(settings.get(), nullptr);
    page = ownPage.get();
    findLines();
}

// For tests that need the page as the window sets it up, its own first update and first look-up
// included. It replaces the page init() made, so fakes and look-up settings have to be ready
// before the call.
void TestDashboardPage::createWindow()
{
    ownPage.reset();
    window = std::make_unique<MainWindow>();
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    // The search stops at direct children so that a stack nested deeper in some page is not taken
    // instead. The Dashboard is expected at index 0, and the comparison with dashboardPage() below
    // confirms it.
    QWidget *dashboard = content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)->widget(0);
    page = qobject_cast<DashboardPage *>(dashboard);
    QCOMPARE(page, window->dashboardPage());
    findLines();
}

void TestDashboardPage::findLines()
{
    QWidget *dashboard = page;
    QWidget *ram = cardTitled(dashboard, QStringLiteral("RAM"));
    QWidget *disk = cardTitled(dashboard, QStringLiteral("System Disk (%1)")
                                              .arg(QString::fromStdString(platform::desktop().vocabulary().systemDisk)));
    QWidget *live = cardTitled(dashboard, QStringLiteral("Live Info"));
    // A failed check leaves just this helper, not its caller. When init() is the caller, QtTest
    // sees the failure and does not run the test itself.
    QVERIFY(ram && disk && live);
    ramLabel = ram->findChild<QLabel *>(QStringLiteral("statValue"));
    ramBar = ram->findChild<QProgressBar *>();
    diskLabel = disk->findChild<QLabel *>(QStringLiteral("statValue"));
    diskBar = disk->findChild<QProgressBar *>();
    timeLabel = live->findChild<QLabel *>(QStringLiteral("statValue"));
    const auto titles = live->findChildren<QLabel *>(QStringLiteral("cardTitle"));
    // The Live Info card has two labels named "cardTitle", its title and then the date. Any other
    // number leaves this null and fails the check below.
    dateLabel = titles.size() == 2 ? titles.at(1) : nullptr;
    locationLabel = labelStartingWith(live, QStringLiteral("Location: "));
    weatherLabel = labelStartingWith(live, QStringLiteral("Weather: "));
    QVERIFY(ramLabel && ramBar && diskLabel && diskBar && timeLabel && dateLabel && locationLabel && weatherLabel);
    // The widgets were found by their place on the page; comparing them with the accessors shows
    // that both ways lead to the same ones.
    QCOMPARE(ramLabel, page->ramValueLabel());
    QCOMPARE(ramBar, page->ramBar());
    QCOMPARE(diskLabel, page->diskValueLabel());
    QCOMPARE(diskBar, page->diskBar());
    QCOMPARE(timeLabel, page->timeLabel());
    QCOMPARE(dateLabel, page->dateLabel());
    QCOMPARE(locationLabel, page->locationLabel());
    QCOMPARE(weatherLabel, page->weatherLabel());
}

// The widgets go first, while settings and fakes still stand; flushDeletions() then deals with
// deletions still waiting. After that the process-wide state goes back: locale, look-up addresses
// and time-out.
void TestDashboardPage::cleanup()
{
    window.reset();
    ownPage.reset();
    page = nullptr;
    testkit::flushDeletions();
    QLocale::setDefault(originalLocale);
    testkit::keepLookupsOffline();
    // A fresh settings object supplies the default, so a time-out of 300 or 1000 ms set by one
    // test does not reach the next.
    liveLookupSettings().timeoutMs = LiveLookupSettings().timeoutMs;
}

void TestDashboardPage::dashboardFigures_data()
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
    const Memory sixteen = platform::MemoryStatus{16 * GiB, 6 * GiB, 63};
    const Disk quarterFree = platform::DiskSpace{90 * GiB, 400 * GiB, 100 * GiB, 75};

    // The disk's used size is the total less the third figure: 400 - 100 = 300 GB. The first
    // figure, 90 here, is not the one to subtract, as that would give 310.
    QTest::newRow("16 GiB, 6 available") << sixteen << quarterFree << "10.0 GB / 16.0 GB (63%)" << 63 << "63% used"
                                         << "300.0 GB / 400.0 GB (75% used)" << 75 << "75% used";
    // Most of the free space kept back for the administrator: used over total
    // would be 7 %, the system's own tool says 21 %.
    QTest::newRow("share as the system gives it")
        << sixteen << Disk(platform::DiskSpace{75 * GiB, 252 * GiB, 232 * GiB, 21}) << "10.0 GB / 16.0 GB (63%)"
        << 63 << "63% used" << "20.0 GB / 252.0 GB (21% used)" << 21 << "21% used";
    // When one query fails, its card says so with the bar at 0 and the other card keeps its
    // figures. The next row checks the same the other way round.
    QTest::newRow("disk query fails") << sixteen << Disk() << "10.0 GB / 16.0 GB (63%)" << 63 << "63% used"
                                      << "Disk stats unavailable" << 0 << "Unavailable";
    QTest::newRow("memory query fails") << Memory() << quarterFree << "RAM stats unavailable" << 0 << "Unavailable"
                                        << "300.0 GB / 400.0 GB (75% used)" << 75 << "75% used";
    // A total of 0 must give 0 % and plain "0 B" texts.
    QTest::newRow("disk of size 0") << sixteen << Disk(platform::DiskSpace{0, 0, 0, 0}) << "10.0 GB / 16.0 GB (63%)"
                                    << 63 << "63% used" << "0 B / 0 B (0% used)" << 0 << "0% used";
    // A share of 250 is held to 100 in text and bar. The disk's used size is 3 GiB - (1 GiB + 1),
    // one byte short of 2 GiB, and still rounds to "2.0 GB".
    QTest::newRow("full, share out of range") << Memory(platform::MemoryStatus{1023, 0, 100})
                                              << Disk(platform::DiskSpace{0, 3 * GiB, GiB + 1, 250})
                                              << "1023 B / 1023 B (100%)" << 100 << "100% used"
                                              << "2.0 GB / 3.0 GB (100% used)" << 100 << "100% used";
}

void TestDashboardPage::dashboardFigures()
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
    // The page may have set the clock already; with the placeholder back, a matching time can come
    // only from the update called next.
    timeLabel->setText(QStringLiteral("--"));
    page->updateSystemStats();

    QCOMPARE(ramLabel->text(), ramText);
    QCOMPARE(ramBar->value(), ramValue);
    QCOMPARE(ramBar->text(), ramFormat);
    QCOMPARE(diskLabel->text(), diskText);
    QCOMPARE(diskBar->value(), diskValue);
    QCOMPARE(diskBar->text(), diskFormat);
    // The current time cannot be known beforehand, so its form is checked: a 12-hour clock from 01
    // to 12 with a leading zero and AM or PM. Exact values are left to clockIsEnglish().
    QVERIFY2(QRegularExpression(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d (AM|PM)$"))
                 .match(timeLabel->text()).hasMatch(),
             qPrintable(timeLabel->text()));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day, (January|February|March|"
                                               "April|May|June|July|August|September|October|November|December) "
                                               "[1-9]\\d?, \\d{4}$"))
                 .match(dateLabel->text()).hasMatch(),
             qPrintable(dateLabel->text()));
}

// The window starts the live figures as the last step of building itself.
void TestDashboardPage::firstFiguresWithinAFractionOfASecond()
{
    // Set before the window exists, since the window starts the figures by itself: 8 - 2 = 6 GB
    // used, which is 75 %.
    memoryDisk.memory = platform::MemoryStatus{8 * GiB, 2 * GiB, 75};
    createWindow();
    QElapsedTimer clock;
    clock.start();
    // Still the placeholder: the first update waits for the event loop and does not run while the
    // window is being built.
    QCOMPARE(ramLabel->text(), QStringLiteral("--"));
    // The repeating tick comes after a second; the first figures must not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(ramLabel->text(), QStringLiteral("6.0 GB / 8.0 GB (75%)"), 900);
    // The polling above can overrun its limit on a busy machine, so the time passed is checked by
    // itself.
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(diskLabel->text() != QLatin1String("--"));
    QVERIFY(timeLabel->text() != QLatin1String("--"));
}

void TestDashboardPage::clockIsEnglish_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("clock");

    // Arabic and Chinese are here because such locales can bring their own digits or day-half
    // words, and German has its own day and month names; none of these may show.
    const QStringList locales{QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("ar_EG"),
                              QStringLiteral("zh_CN")};
    for (const QString &name : locales) {
        QTest::addRow("13:00:00 %s", qPrintable(name)) << name << QTime(13, 0, 0) << "01:00:00 PM";
        // Midnight's hour is 12 on a 12-hour clock, so 00:30 reads 12:30 AM, while 12:00:59 stays
        // 12 and turns PM.
        QTest::addRow("00:30:00 %s", qPrintable(name)) << name << QTime(0, 30, 0) << "12:30:00 AM";
        QTest::addRow("12:00:59 %s", qPrintable(name)) << name << QTime(12, 0, 59) << "12:00:59 PM";
        QTest::addRow("14:05:09 %s", qPrintable(name)) << name << QTime(14, 5, 9) << "02:05:09 PM";
    }
}

void TestDashboardPage::clockIsEnglish()
{
    QFETCH(QString, localeName);
    QFETCH(QTime, time);
    QFETCH(QString, clock);

    QLocale::setDefault(QLocale(localeName));
    const QDateTime when(QDate(2025, 3, 4), time);
    QCOMPARE(liveinfo::clockText(when), clock);
    QCOMPARE(liveinfo::dateText(when), QStringLiteral("Tuesday, March 4, 2025"));
    QCOMPARE(liveinfo::dateText(QDateTime(QDate(2024, 12, 25), time)), QStringLiteral("Wednesday, December 25, 2024"));
}

// KB is shown without decimals, larger units with one. 1536 bytes are 1.5 KiB and round up to "2
// KB". TB is the last unit, so 1024 TiB does not move on to a larger one.
void TestDashboardPage::byteFormat_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << quint64(0) << "0 B";
    QTest::newRow("1023") << quint64(1023) << "1023 B";
    QTest::newRow("1024") << quint64(1024) << "1 KB";
    QTest::newRow("1.5 KiB rounds") << quint64(1536) << "2 KB";
    QTest::newRow("1 MiB") << quint64(1024 * 1024) << "1.0 MB";
    QTest::newRow("15.9 GiB") << quint64(15.9 * GiB) << "15.9 GB";
    QTest::newRow("1 TiB") << quint64(1024) * GiB << "1.0 TB";
    QTest::newRow("1024 TiB stays TB") << quint64(1024) * 1024 * GiB << "1024.0 TB";
    // 2^64 - 1 bytes over 2^40 is a hair under 2^24, which rounds to 16777216.0. The row also
    // shows that the top of the range does not wrap.
    QTest::newRow("largest") << ~quint64(0) << "16777216.0 TB";
}

void TestDashboardPage::byteFormat()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(liveinfo::formatBytesULongLong(bytes), text);
}

// The geo command prints city|region|country, the weather command one finished line. An empty
// city, the city "Unknown" or fewer than three parts gives "Location: Unknown"; a fourth part is
// ignored. A missing region and country leave "Berlin," with no trailing space.
void TestDashboardPage::commandLookups_data()
{
    QTest::addColumn<QByteArray>("geoOutput");
    QTest::addColumn<QByteArray>("weatherOutput");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("weather");

    QTest::newRow("full answer") << QByteArray("Berlin|Land Berlin|Germany\r\n") << QByteArray("12C, Partly cloudy\r\n")
                                 << "Location: Berlin, Land Berlin Germany" << "Weather: 12C, Partly cloudy";
    QTest::newRow("no region, no country") << QByteArray("Berlin||\n") << QByteArray("12C, Sunny\n")
                                           << "Location: Berlin," << "Weather: 12C, Sunny";
    QTest::newRow("empty city") << QByteArray("|Bavaria|Germany\n") << QByteArray("") << "Location: Unknown"
                                << "Weather: Unavailable";
    QTest::newRow("two parts") << QByteArray("Berlin|Germany\n") << QByteArray("   \n") << "Location: Unknown"
                               << "Weather: Unavailable";
    QTest::newRow("four parts") << QByteArray("A|B|C|D\n") << QByteArray("  7C, Light rain  \n")
                                << "Location: A, B C" << "Weather: 7C, Light rain";
    QTest::newRow("parts padded") << QByteArray("  Paris | Ile-de-France |  France \n") << QByteArray("C, \n")
                                  << "Location: Paris, Ile-de-France France" << "Weather: C,";
    QTest::newRow("city Unknown") << QByteArray("Unknown|X|Y\n") << QByteArray("3C, Fog") << "Location: Unknown"
                                  << "Weather: 3C, Fog";
    // Tags must show as typed, and the "%1" in the country must survive, which it would not if the
    // finished text went through another arg() call.
    QTest::newRow("markup stays text") << QByteArray("<b>Bold</b>|<i>R</i>|%1\n") << QByteArray("<img src=x>\n")
                                       << "Location: <b>Bold</b>, <i>R</i> %1" << "Weather: <img src=x>";
    QTest::newRow("nothing printed") << QByteArray() << QByteArray() << "Location: Unknown" << "Weather: Unavailable";
    // The limit includes its own value: 65536 bytes are taken, and one more makes the whole answer
    // void, although the useful text stands at its very start.
    QTest::newRow("64 KiB") << paddedTo("Berlin|Land Berlin|Germany", 64 * 1024)
                            << paddedTo("12C, Partly cloudy", 64 * 1024) << "Location: Berlin, Land Berlin Germany"
                            << "Weather: 12C, Partly cloudy";
    QTest::newRow("64 KiB + 1") << paddedTo("Berlin|Land Berlin|Germany", 64 * 1024 + 1)
                                << paddedTo("12C, Partly cloudy", 64 * 1024 + 1) << "Location: Unknown"
                                << "Weather: Unavailable";
    QTest::newRow("100 KiB") << paddedTo("Berlin|Land Berlin|Germany", 100 * 1024)
                             << paddedTo("12C, Partly cloudy", 100 * 1024) << "Location: Unknown"
                             << "Weather: Unavailable";
    // The command's weather line is cut as one field of 64: "12C, " takes 5, then 58 letters and
    // the ellipsis. In the location line the city is cut by itself, so region and country stay
    // whole.
    QTest::newRow("1,000-character city") << kThousand.toLatin1() + "|Bavaria|Germany\n"
                                          << "12C, " + kThousand.toLatin1() + "\n"
                                          << "Location: " + kCutThousand + ", Bavaria Germany"
                                          << "Weather: 12C, " + QString(58, QLatin1Char('a')) + QChar(0x2026);
    QTest::newRow("40 line breaks") << "Berlin" + QByteArray(40, '\n') + "|Land\r\nBerlin|Germany\n"
                                    << QByteArray("12C,\n\n\nPartly cloudy\n") << "Location: Berlin, Land Berlin Germany"
                                    << "Weather: 12C, Partly cloudy";
    // The command prints UTF-8, whatever the system's 8-bit encoding.
    QTest::newRow("UTF-8") << QByteArray("Z\xc3\xbcrich|Kanton Z\xc3\xbcrich|Schweiz\r\n")
                           << QByteArray("\xef\xbb\xbf" "12C, Bew\xc3\xb6lkt\r\n")
                           << QStringLiteral("Location: Z\u00fcrich, Kanton Z\u00fcrich Schweiz")
                           << QStringLiteral("Weather: 12C, Bew\u00f6lkt");
    // The literals are split after \x07 because a hex escape takes in all hex digits that follow,
    // and "3C" would become part of it. The byte order mark in the row above is split off for the
    // same reason.
    QTest::newRow("control characters") << QByteArray("Ber\x01lin\x1b|X\x7f|Y\n") << QByteArray("\x07" "3C, Fog\x08")
                                        << "Location: Berlin, X Y" << "Weather: 3C, Fog";
}

void TestDashboardPage::commandLookups()
{
    QFETCH(QByteArray, geoOutput);
    QFETCH(QByteArray, weatherOutput);
    QFETCH(QString, location);
    QFETCH(QString, weather);

    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("lookup"), kLookupStandIn));
    lookups.program = tools.path(QStringLiteral("lookup"));
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.txt")), geoOutput));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.txt")), weatherOutput));
    // The .invalid domain is reserved and does not resolve. The script just writes the URL down,
    // so nothing has to be reachable.
    liveLookupSettings().geolocationBase = QStringLiteral("http://geo.invalid");
    liveLookupSettings().weatherBase = QStringLiteral("https://weather.invalid");

    // Twice: the second refresh starts from the first one's results.
    for (int round = 0; round < 2; ++round) {
        refresh();
        // Checked without waiting: refresh() itself has to set both lines before the event loop
        // runs again.
        QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
        QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
        QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), location, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), weather, 5000);
        // Waiting until both processes are gone keeps the next round's look-ups apart from these.
        QTRY_VERIFY(lookupsGone());
    }
    QCOMPARE(locationLabel->textFormat(), Qt::PlainText);
    QCOMPARE(weatherLabel->textFormat(), Qt::PlainText);

    // The program and arguments the platform gave, nothing more.
    QStringList args = tools.linesOf(QStringLiteral("args.txt"));
    // The two scripts append in no fixed order, hence the sorting. Two rounds of two look-ups make
    // four lines, and the closing 2 is the script's argument count, so an extra argument would
    // show.
    args.sort();
    QCOMPARE(args, (QStringList{"geo|http://geo.invalid/json|2", "geo|http://geo.invalid/json|2",
                                "weather|https://weather.invalid?format=j1|2",
                                "weather|https://weather.invalid?format=j1|2"}));
}

void TestDashboardPage::commandMissing_data()
{
    QTest::addColumn<bool>("emptyProgram");
    QTest::newRow("program not there") << false;
    QTest::newRow("the system has none (empty)") << true;
}

void TestDashboardPage::commandMissing()
{
    QFETCH(bool, emptyProgram);
    testkit::StandInTools tools;
    // Even a null QString fills the optional, so this is a command without a program and not the
    // in-process route. In the other case the path is well formed but no tool was added there.
    lookups.program = emptyProgram ? QString() : tools.path(QStringLiteral("lookup"));

    refresh();
    QTRY_COMPARE(locationLabel->text(), QStringLiteral("Location: Unknown"));
    QTRY_COMPARE(weatherLabel->text(), QStringLiteral("Weather: Unavailable"));
    QTRY_VERIFY(lookupsGone());
}

void TestDashboardPage::commandNeverEnds()
{
    // Far shorter than the script's 30 s sleep and the 5 s polling limit, so just the time-out can
    // end these look-ups in time. The 100 ms wait below falls well inside it, while both processes
    // must still be running.
    liveLookupSettings().timeoutMs = 300;
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("lookup"), kLookupStandIn));
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.hang")), QByteArray()));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.hang")), QByteArray()));
    lookups.program = tools.path(QStringLiteral("lookup"));

    QElapsedTimer clock;
    clock.start();
    refresh();
    QTest::qWait(100);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
    QCOMPARE(page->findChildren<QProcess *>().size(), 2);

    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Unknown"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: Unavailable"), 5000);
    // Guards against giving up too early: the fallback texts may not come before the time-out has
    // passed.
    QVERIFY(clock.elapsed() >= 300);
    QTRY_VERIFY(lookupsGone());
}

void TestDashboardPage::httpLookups_data()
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

void TestDashboardPage::httpLookups()
{
    QFETCH(LoopbackServer::Mode, mode);
    QFETCH(QString, location);
    QFETCH(QString, weather);

    LoopbackServer server;
    server.mode = mode;
    QVERIFY(server.serveLookups());
    // Matters for the Silent mode, where the time-out alone brings the fallback texts; the other
    // modes answer over loopback.
    liveLookupSettings().timeoutMs = 300;

    refresh();
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), location, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), weather, 5000);
    QTRY_VERIFY(lookupsGone());
    server.paths.sort();
    // Exactly one request for each look-up: the page does not try again after an error, garbage or
    // a time-out.
    QCOMPARE(server.paths, (QStringList{QStringLiteral("/?format=j1"), QStringLiteral("/json")}));
}

// What the rows pin down: a run of white space becomes one space, the ends are trimmed, other
// control characters vanish, and a text of more than 64 characters keeps 63 and gains an ellipsis.
void TestDashboardPage::fieldCleaning_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");

    // One character outside the basic plane, held by QString as two units. 64 of them are 128
    // units and must still fit, while 70 are cut between characters and not inside a pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("plain") << "Berlin" << "Berlin";
    QTest::newRow("padded") << "  Berlin \t" << "Berlin";
    QTest::newRow("line break") << "Ber\nlin" << "Ber lin";
    QTest::newRow("40 line breaks") << "Berlin" + QString(40, QLatin1Char('\n')) + "Mitte" << "Berlin Mitte";
    QTest::newRow("CR LF, tab, vertical tab, form feed") << "a\r\n\tb\vc\fd" << "a b c d";
    // U+0085 lies in the C1 range, yet it counts as a line break and becomes a space, while its
    // neighbours in the "C1 controls" row just vanish.
    QTest::newRow("next line, line and paragraph separators")
        << QStringLiteral("a\u0085b\u2028c\u2029d") << "a b c d";
    // Only the escape character goes; the "[31m" after it is ordinary text and stays.
    QTest::newRow("C0 controls and DEL") << "a\x01\x02\x1b[31mb\x7f" << "a[31mb";
    QTest::newRow("C1 controls") << QStringLiteral("a\u0080\u009fb") << "ab";
    // The length of 3 is given because a plain C string would end at the NUL.
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << "ab";
    QTest::newRow("only controls") << "\x01\x02\x03" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not Latin") << QStringLiteral("Z\u00fcrich \u0627\u0644\u0642\u0627\u0647\u0631\u0629")
                               << QStringLiteral("Z\u00fcrich \u0627\u0644\u0642\u0627\u0647\u0631\u0629");
    QTest::newRow("64 characters") << QString(64, QLatin1Char('x')) << QString(64, QLatin1Char('x'));
    QTest::newRow("65 characters") << QString(65, QLatin1Char('x')) << QString(63, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("1,000 characters") << kThousand << kCutThousand;
    // The limit applies after cleaning: 66 characters come in, 64 are left, and nothing is cut.
    QTest::newRow("64 after the controls go") << "\x01" + QString(64, QLatin1Char('x')) + "\x02"
                                              << QString(64, QLatin1Char('x'));
    QTest::newRow("surrogate pairs count once, never split") << emoji.repeated(70) << emoji.repeated(63) + QChar(0x2026);
    QTest::newRow("64 surrogate pairs") << emoji.repeated(64) << emoji.repeated(64);
    // 62 letters and the space make up the 63 kept characters; the space is then dropped before
    // the ellipsis, so the result is 63 long and not 64.
    QTest::newRow("no space before the ellipsis")
        << QString(62, QLatin1Char('a')) + " " + QString(10, QLatin1Char('b')) << QString(62, QLatin1Char('a')) + QChar(0x2026);
}

void TestDashboardPage::fieldCleaning()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QCOMPARE(liveinfo::cleanField(field), shown);
}

void TestDashboardPage::answerSizeLimit_data()
{
    QTest::addColumn<QByteArray>("geoBody");
    QTest::addColumn<QByteArray>("weatherBody");
    QTest::addColumn<bool>("declareLength");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("weather");

    const QString berlin = QStringLiteral("Location: Berlin, Land Berlin Germany");
    const QString cloudy = QStringLiteral("Weather: 12C, Partly cloudy");
    const QString unknown = QStringLiteral("Location: Unknown");
    const QString unavailable = QStringLiteral("Weather: Unavailable");
    // With a Content-Length the size is known before the body comes, without one it has to be
    // counted on the way. Both must draw the line at the same byte.
    for (bool declared : {true, false}) {
        const char *how = declared ? "with its length" : "without a length";
        QTest::addRow("64 KiB, %s", how) << paddedTo(kBerlinJson, 64 * 1024) << paddedTo(kWeatherJson, 64 * 1024)
                                         << declared << berlin << cloudy;
        QTest::addRow("64 KiB + 1, %s", how) << paddedTo(kBerlinJson, 64 * 1024 + 1)
                                             << paddedTo(kWeatherJson, 64 * 1024 + 1) << declared << unknown
                                             << unavailable;
        QTest::addRow("100 KiB, %s", how) << paddedTo(kBerlinJson, 100 * 1024) << paddedTo(kWeatherJson, 100 * 1024)
                                          << declared << unknown << unavailable;
    }
    // Over HTTP the weather text is put together from two JSON values, yet its limit matches the
    // command's: "12C, ", 58 letters and the ellipsis make 64.
    QTest::newRow("1,000-character city")
        << ("{\"city\":\"" + kThousand.toLatin1() + "\",\"regionName\":\"Land Berlin\",\"country\":\"Germany\"}")
        << ("{\"current_condition\":[{\"temp_C\":\"12\",\"weatherDesc\":[{\"value\":\"" + kThousand.toLatin1()
            + "\"}]}]}")
        << true << "Location: " + kCutThousand + ", Land Berlin Germany"
        << "Weather: 12C, " + QString(58, QLatin1Char('a')) + QChar(0x2026);
    // The breaks and controls are JSON escapes and turn into real characters only when parsed, so
    // the row fails if cleaning is done before parsing and not after.
    QTest::newRow("line breaks and control characters")
        << QByteArray("{\"city\":\"Ber\\nlin\",\"regionName\":\"Land" + QByteArray("\\n").repeated(40)
                      + "Berlin\",\"country\":\"Ger\\u0001many\\u001b\"}")
        << QByteArray("{\"current_condition\":[{\"temp_C\":\"12\",\"weatherDesc\":[{\"value\":"
                      "\"Partly\\r\\ncloudy\\t\\u2028\"}]}]}")
        << true << "Location: Ber lin, Land Berlin Germany" << cloudy;
}

void TestDashboardPage::answerSizeLimit()
{
    QFETCH(QByteArray, geoBody);
    QFETCH(QByteArray, weatherBody);
    QFETCH(bool, declareLength);
    QFETCH(QString, location);
    QFETCH(QString, weather);

    LoopbackServer server;
    server.mode = LoopbackServer::Bodies;
    server.geoBody = geoBody;
    server.weatherBody = weatherBody;
    server.declareLength = declareLength;
    QVERIFY(server.serveLookups());

    refresh();
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), location, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), weather, 5000);
    QTRY_VERIFY(lookupsGone());
}

void TestDashboardPage::endlessAnswerIsCutOff()
{
    LoopbackServer server;
    server.mode = LoopbackServer::Endless;
    QVERIFY(server.serveLookups());

    refresh();
    // Long before the time-out, and long before the server is done.
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Unknown"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: Unavailable"), 10000);
    // Both clients have to close the connection themselves; showing the fallback text while the
    // download goes on would not be enough.
    QTRY_COMPARE_WITH_TIMEOUT(server.endlessClosed, 2, 10000);
    // The bound is 2 * 256 / 8 = 64 MiB for both connections together. That is far above the 64
    // KiB limit, to leave room for socket buffers, and far below the 512 MiB of two full streams.
    QVERIFY2(server.endlessSent < 2 * server.endlessBytes / 8, qPrintable(QString::number(server.endlessSent)));
    QTRY_VERIFY(lookupsGone());
}

void TestDashboardPage::commandEndlessOutputIsCutOff()
{
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("lookup"), kLookupStandIn));
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.stream")), QByteArray()));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.stream")), QByteArray()));
    lookups.program = tools.path(QStringLiteral("lookup"));

    // The stand-in prints 256 MiB and stays for 30 s; the answer is given up
    // as soon as it passes 64 KiB, not at the end or the time-out.
    refresh();
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Unknown"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: Unavailable"), 10000);
    // The script would stay for 30 s after its output, so processes gone within the polling limit
    // were ended by the page.
    QTRY_VERIFY(lookupsGone());
}

void TestDashboardPage::windowStaysWithinItsScreen_data()
{
    QTest::addColumn<QByteArray>("geoBody");
    QTest::addColumn<QByteArray>("weatherBody");
    // A default QSize is invalid and means that no such widget is added. The first two rows use it
    // to test the look-up lines alone.
    QTest::addColumn<QSize>("foreignContent"); // a widget of this minimum size on the Dashboard

    const QByteArray thousand = kThousand.toLatin1();
    const QByteArray breaks = QByteArray("\\n").repeated(40);
    QTest::newRow("1,000-character city, region and country")
        << QByteArray("{\"city\":\"" + thousand + "\",\"regionName\":\"" + thousand + "\",\"country\":\"" + thousand
                      + "\"}")
        << QByteArray("{\"current_condition\":[{\"temp_C\":\"" + thousand + "\",\"weatherDesc\":[{\"value\":\""
                      + thousand + "\"}]}]}")
        << QSize();
    QTest::newRow("40 line breaks in every field")
        << QByteArray("{\"city\":\"Berlin" + breaks + "\",\"regionName\":\"" + breaks + "Land Berlin"
                      + "\",\"country\":\"" + breaks + "Germany" + breaks + "\"}")
        << QByteArray("{\"current_condition\":[{\"temp_C\":\"" + breaks + "12\",\"weatherDesc\":[{\"value\":\""
                      + breaks + "Partly cloudy" + breaks + "\"}]}]}")
        << QSize();
    // 5000 and 3000 are beyond the 1280 x 800 screen in one direction each, with harmless look-up
    // answers, so width and height are tested apart.
    QTest::newRow("content wider than the screen") << kBerlinJson << kWeatherJson << QSize(5000, 10);
    QTest::newRow("content taller than the screen") << kBerlinJson << kWeatherJson << QSize(10, 3000);
}

void TestDashboardPage::windowStaysWithinItsScreen()
{
    QFETCH(QByteArray, geoBody);
    QFETCH(QByteArray, weatherBody);
    QFETCH(QSize, foreignContent);

    LoopbackServer server;
    server.mode = LoopbackServer::Bodies;
    server.geoBody = geoBody;
    server.weatherBody = weatherBody;
    QVERIFY(server.serveLookups());

    // Built after the server is set up because the window starts a look-up of its own.
    createWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = window->screen()->availableGeometry();
    const QSize given = window->size();
    // Makes sure of the starting point: if the window did not fit before the look-up, the checks
    // after it would prove nothing.
    QVERIFY2(given.width() <= available.width() && given.height() <= available.height(),
             "the screen of this test has room for the whole window");

    if (foreignContent.isValid()) {
        // Placed in the Live Info card's own layout, so that its minimum size has to work its way
        // up through the page to the window.
        auto *content = new QWidget(locationLabel->parentWidget());
        content->setMinimumSize(foreignContent);
        locationLabel->parentWidget()->layout()->addWidget(content);
    }
    refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!locationLabel->text().endsWith(QLatin1String("Resolving...")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!weatherLabel->text().endsWith(QLatin1String("Resolving...")), 5000);
    // A failed look-up would show a short fallback text and let the size checks pass without
    // having tested a long line.
    QVERIFY(locationLabel->text() != QLatin1String("Location: Unknown"));
    QVERIFY(weatherLabel->text() != QLatin1String("Weather: Unavailable"));
    // A change travels up one layout per posted request; the tree is far
    // less deep than this.
    for (int level = 0; level < 32; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The window's minimum has to follow what its content now asks for, also after the content has
    // grown.
    QCOMPARE(window->minimumSize(), window->centralWidget()->minimumSizeHint());

    // Lines from a look-up never resize the window; anything else may make
    // it grow, up to the available area.
    if (!foreignContent.isValid())
        QCOMPARE(window->size(), given);
    QVERIFY2(window->width() <= available.width() && window->height() <= available.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));
    // Each Dashboard line is one line within its card, cut short to fit.
    for (QLabel *label : {ramLabel, diskLabel, timeLabel, dateLabel, locationLabel, weatherLabel}) {
        // text() keeps the full line, while shownText() is what is drawn after cutting to the
        // width. The checks below need both.
        const auto *line = qobject_cast<ElidingLabel *>(label);
        QVERIFY(line);
        QVERIFY(!label->text().contains(QLatin1Char('\n')));
        const QRect card = label->parentWidget()->contentsRect();
        QVERIFY2(card.contains(label->geometry()), qPrintable(label->text()));
        QVERIFY(label->fontMetrics().horizontalAdvance(line->shownText()) <= label->contentsRect().width());
        QCOMPARE(label->height(), label->sizeHint().height());
    }
    // The figures and the date are short enough to show whole.
    for (QLabel *label : {ramLabel, diskLabel, timeLabel, dateLabel})
        QCOMPARE(static_cast<ElidingLabel *>(label)->shownText(), label->text());
    // Whether the cut text is still too wide depends on font and card width, so the ellipsis is
    // asked for only when the full line does not fit.
    if (locationLabel->fontMetrics().horizontalAdvance(locationLabel->text()) > locationLabel->width())
        QVERIFY(static_cast<ElidingLabel *>(locationLabel)->shownText().endsWith(QChar(0x2026)));
}

void TestDashboardPage::firstLookupAfterConstruction()
{
    LoopbackServer server;
    // Before createWindow(), since the window's own first look-up reads these addresses. This test
    // does not call refresh().
    QVERIFY(server.serveLookups());

    createWindow();
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Berlin, Land Berlin Germany"), 5000);
    // The first look-up has to come with a delay after the window is built. The clock starts after
    // createWindow(), so it can measure a little less than the full delay.
    QVERIFY2(clock.elapsed() >= 1150, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(weatherLabel->text(), QStringLiteral("Weather: 12C, Partly cloudy"));
    // One request for each look-up: starting up must not set off a second round.
    QCOMPARE(server.paths.size(), 2);
}

void TestDashboardPage::onlineLookupsSwitch_data()
{
    addLookupRoutes();
}

// Off: nothing leaves the machine, the three online lines say so, and the
// local network figures go on. On again: everything resumes at once.
void TestDashboardPage::onlineLookupsSwitch()
{
    QFETCH(bool, viaCommand);
    LoopbackServer server;
    // The server runs on the command route as well, so a request sent past the command would be
    // counted.
    QVERIFY(server.serveLookups());
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("lookup"), kLookupStandIn));
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.txt")), "Berlin|Land Berlin|Germany\n"));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.txt")), "12C, Partly cloudy\n"));
    if (viaCommand)
        lookups.program = tools.path(QStringLiteral("lookup"));
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter = ethernetWithGateway();
        // Starting values for the adapter's two counters; the later step raises the first of them
        // and leaves the second alone.
        network.counters["eth0"] = {1'000'000, 1'000'000};
        network.onEcho = [](const platform::IpAddress &) {
            return std::optional<std::chrono::microseconds>(std::chrono::milliseconds(7));
        };
    }
    // Adds HTTP requests and script starts, so the same numbers hold for both routes: 2 after the
    // first refresh, still 2 while off, 4 after switching on again.
    const auto requestsAndStarts = [&] { return server.paths.size() + tools.linesOf(QStringLiteral("args.txt")).size(); };

    // The switch on the Settings page reaches the Network page's ping too.
    MaintenanceActions actions([](const QString &, const QString &) { return false; }, nullptr);
    // Shares the settings object with the Dashboard and the Settings page, which is how one check
    // box reaches them all.
    NetworkPage networkPage(settings.get(), &actions, nullptr);
    SettingsPage settingsPage(settings.get(), nullptr);
    QLabel *ping = labelStartingWith(&networkPage, QStringLiteral("Ping: "));
    QLabel *throughput = labelStartingWith(&networkPage, QStringLiteral("Download/Upload: "));
    QLabel *adapter = labelStartingWith(&networkPage, QStringLiteral("Adapter: "));
    QCheckBox *check = settingsPage.onlineLookupsCheck();
    QVERIFY(ping && throughput && adapter && check);
    QVERIFY(check->isChecked());
    refresh();
    QTRY_COMPARE_WITH_TIMEOUT(ping->text(), QStringLiteral("Ping: 7 ms"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Berlin, Land Berlin Germany"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: 12C, Partly cloudy"), 5000);
    QTRY_VERIFY(lookupsGone());
    QCOMPARE(requestsAndStarts(), 2);

    // The three lines are compared without waiting, so the change must pass from the check box
    // through the settings to both pages within this call.
    check->setChecked(false);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Off"));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Off"));
    QCOMPARE(ping->text(), QStringLiteral("Ping: Off"));
    // Taken once the switch is off. The throughput checks below take some time, and the count must
    // not have moved by their end.
    const std::size_t echoes = network.echoCount();

    // A refresh, as the 15-minute timer gives one, starts nothing.
    refresh();
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Off"));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Off"));
    QVERIFY(lookupsGone());
    // Throughput is still measured every second: traffic shows.
    QTRY_COMPARE_WITH_TIMEOUT(throughput->text(), QStringLiteral("Download/Upload: 0.0 Mbps / 0.0 Mbps"), 5000);
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        // The first counter jumps by 2,500,000. The rate shown depends on the time between two
        // measurements, so the check below asks just that the first figure leaves 0.0.
        network.counters["eth0"] = {1'000'000 + 2'500'000, 1'000'000};
    }
    QTRY_VERIFY_WITH_TIMEOUT(throughput->text().startsWith(QLatin1String("Download/Upload: ")) &&
                                 !throughput->text().startsWith(QLatin1String("Download/Upload: 0.0 Mbps")),
                             5000);
    QCOMPARE(adapter->text(), QStringLiteral("Adapter: Ethernet / IPv4"));
    QCOMPARE(ping->text(), QStringLiteral("Ping: Off"));
    QCOMPARE(network.echoCount(), echoes);
    QCOMPARE(requestsAndStarts(), 2);

    check->setChecked(true);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Resolving..."));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Resolving..."));
    QTRY_COMPARE_WITH_TIMEOUT(locationLabel->text(), QStringLiteral("Location: Berlin, Land Berlin Germany"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(weatherLabel->text(), QStringLiteral("Weather: 12C, Partly cloudy"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ping->text(), QStringLiteral("Ping: 7 ms"), 5000);
    QVERIFY(network.echoCount() > echoes);
    // Switching on starts one new pair of look-ups by itself, without a refresh() from the test.
    QTRY_COMPARE(requestsAndStarts(), 4);
    // Shows that the intended route was used: with a command the server saw nothing, without one
    // it got all four requests.
    QCOMPARE(server.paths.size(), viaCommand ? 0 : 4);
}

void TestDashboardPage::switchedOffWhileLookupsRun_data()
{
    addLookupRoutes();
}

// What runs when the switch goes off is ended at once, and its answer
// never shows.
void TestDashboardPage::switchedOffWhileLookupsRun()
{
    QFETCH(bool, viaCommand);
    // Long enough for both look-ups to be caught running, and shorter than the 1300 ms wait at the
    // end, so a late time-out would still show up in this test.
    liveLookupSettings().timeoutMs = 1000;
    LoopbackServer server;
    server.mode = LoopbackServer::Silent;
    QVERIFY(server.serveLookups());
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("lookup"), kLookupStandIn));
    QVERIFY(writeFile(tools.path(QStringLiteral("geo.hang")), QByteArray()));
    QVERIFY(writeFile(tools.path(QStringLiteral("weather.hang")), QByteArray()));
    if (viaCommand)
        lookups.program = tools.path(QStringLiteral("lookup"));

    refresh();
    // The switch may go off only once both look-ups have really begun, shown by two PIDs noted or
    // two requests received; otherwise there would be nothing to end.
    if (viaCommand)
        QTRY_COMPARE_WITH_TIMEOUT(tools.linesOf(QStringLiteral("pids.txt")).size(), 2, 5000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(server.paths.size(), 2, 5000);

    settings->setOnlineLookups(false);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Off"));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Off"));
    // Checked without polling: setOnlineLookups() must have ended and deleted the look-ups by the
    // time it returns.
    QVERIFY(lookupsGone());
    if (viaCommand) {
        // The script notes its PID and then becomes sleep through exec, so the PID is that of the
        // process the page started and no child is left behind when it is killed.
        for (const QString &pid : tools.linesOf(QStringLiteral("pids.txt")))
            QVERIFY2(processGone(pid.toLongLong()), qPrintable(pid));
    } else {
        // Polled, unlike the processes, because the server learns of the closed connection only
        // when its event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(server.closed, 2, 5000);
    }
    // Past the time-out nothing of theirs arrives either.
    QTest::qWait(1300);
    QCOMPARE(locationLabel->text(), QStringLiteral("Location: Off"));
    QCOMPARE(weatherLabel->text(), QStringLiteral("Weather: Off"));
}

// Written out in place of QTEST_MAIN because the screens have to be set up before the application
// object exists.
int main(int argc, char *argv[])
{
    // One offscreen screen with room for the whole window, so that staying
    // within its available area is something the window can get wrong.
    QTemporaryDir config;
    // The platform plugin is chosen and started when QApplication is built, so this cannot come
    // later. The folder is declared before the application and so is removed after it.
    useOffscreenScreens(config, kScreens);
    QApplication application(argc, argv);
    // Built after the application and destroyed before it, as the fixture holds widgets.
    TestDashboardPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dashboardpage.moc"
