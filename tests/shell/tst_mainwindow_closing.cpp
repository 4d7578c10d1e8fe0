// Closing or destroying the window while children it started are still at
// work: nothing they report may reach what the window has already deleted.
// Built with VEYRA_SANITIZE, a report that does shows up as a sanitizer error.

#include "mainwindow_testkit.h"

#include "platform/lookup.h"
#include "shell/pages/dashboardpage.h"
#include "support/fake_platform.h"

#include <QHostAddress>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace {

// No look-up command (fetched in process), or the given program.
struct Lookups : platform::LookupServices
{
    // It outlives a data row, so every run of closeWithChildRunning() sets or clears it before
    // building its window.
    std::optional<std::string> program;

    std::optional<platform::LookupCommand> command(platform::LookupKind, const std::string &url) override
    {
        if (!program)
            return std::nullopt;
        return platform::LookupCommand{*program, {url}};
    }
};

// Takes every request and never answers it.
class SilentServer : public QObject
{
public:
    // Counts a connection once, when the whole request header has arrived.
    int requests = 0;

    bool start()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // TCP may deliver a request in pieces, so the bytes are gathered in a property
                    // of the socket until the blank line that ends the header. The "counted" flag
                    // keeps later data on the same socket from raising the count again.
                    socket->setProperty("request", socket->property("request").toByteArray() + socket->readAll());
                    if (socket->property("request").toByteArray().contains("\r\n\r\n")
                        && !socket->property("counted").toBool()) {
                        socket->setProperty("counted", true);
                        ++requests;
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, so base() gives a usable address only after
        // this call has succeeded.
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    QTcpServer server;
};

// Notes its PID, then stays until it is killed.
const QByteArray kLingering = "echo $$ >> \"$(dirname \"$0\")/pids.txt\"\nexec sleep 30";

enum class Child { HttpLookup, CommandLookup, FlushDns, ResetWinsock };

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and just asks whether the PID exists. A child that has ended but
    // was not yet waited for still exists in this sense, so the test also demands that it was
    // reaped.
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

Q_DECLARE_METATYPE(Child)

class TestMainWindowClosing : public QObject, private fake::WindowMachine
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void closeWithChildRunning_data();
    void closeWithChildRunning();

private:
    QPushButton *button(const QString &text) const;

    // Members are destroyed in reverse order, so each guard goes before the object it was given.
    Lookups lookups;
    fake::Installed<platform::LookupServices> lookupGuard{lookups};
    // The stand-ins below are the commands Windows runs.
    fake::NetworkMaintenance network = fake::NetworkMaintenance::windowsCommands();
    fake::Installed<platform::NetworkMaintenanceServices> networkGuard{network};
    std::unique_ptr<testkit::AnsweringWindow> window;
};

void TestMainWindowClosing::initTestCase()
{
    // Test mode moves the writable standard locations to test folders, away from the user's own
    // files.
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}};
}

void TestMainWindowClosing::cleanup()
{
    // A failed QVERIFY leaves the test function early with the window still alive, so it is
    // destroyed here as well.
    window.reset();
    testkit::flushDeletions();
    testkit::keepLookupsOffline();
}

QPushButton *TestMainWindowClosing::button(const QString &text) const
{
    // Only direct children are searched, so a stack nested inside a page cannot be taken for the
    // one that holds the pages. The result is null when no button on page 1 has this text.
    auto *stack = window->findChild<QWidget *>(QStringLiteral("contentLayer"))
                      ->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    const auto buttons = stack->widget(1)->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

void TestMainWindowClosing::closeWithChildRunning_data()
{
    QTest::addColumn<Child>("child");
    QTest::addColumn<bool>("closeFirst");

    for (bool closeFirst : {true, false}) {
        const char *how = closeFirst ? "closed, then destroyed" : "destroyed";
        QTest::addRow("look-up in process, %s", how) << Child::HttpLookup << closeFirst;
        QTest::addRow("look-up through the system's command, %s", how) << Child::CommandLookup << closeFirst;
        QTest::addRow("Flush DNS, %s", how) << Child::FlushDns << closeFirst;
        QTest::addRow("Reset Winsock, %s", how) << Child::ResetWinsock << closeFirst;
    }
}

void TestMainWindowClosing::closeWithChildRunning()
{
    QFETCH(Child, child);
    QFETCH(bool, closeFirst);

    testkit::keepLookupsOffline();
    testkit::StandInTools tools;
    QVERIFY(tools.isValid());
    // The script replaces its shell by exec, so the PID it noted is that of the sleeping process
    // itself.
    for (const char *tool : {"lookup", "ipconfig", "netsh"})
        QVERIFY(tools.add(QString::fromLatin1(tool), kLingering));
    lookups.program.reset();
    if (child == Child::CommandLookup)
        lookups.program = tools.path(QStringLiteral("lookup")).toStdString();
    tools.putFirstOnPath();
    SilentServer server;
    QVERIFY(server.start());
    // One refresh asks both services, and both point here, hence the two requests awaited below.
    liveLookupSettings().geolocationBase = server.base();
    liveLookupSettings().weatherBase = server.base();

    window = std::make_unique<testkit::AnsweringWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The number of PID lines to wait for: one for a button's command, two for a refresh, which
    // looks up location and weather.
    int children = 1;
    switch (child) {
    case Child::HttpLookup:
    case Child::CommandLookup:
        window->dashboardPage()->refreshLiveLocationWeather();
        children = 2;
        break;
    case Child::FlushDns:
        QVERIFY(button(QStringLiteral("Flush DNS")));
        button(QStringLiteral("Flush DNS"))->click();
        break;
    case Child::ResetWinsock:
        QVERIFY(button(QStringLiteral("Reset Winsock")));
        button(QStringLiteral("Reset Winsock"))->click();
        break;
    }
    // Under way: the requests reached the server, or the children run.
    if (child == Child::HttpLookup)
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, 2, 5000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(tools.linesOf(QStringLiteral("pids.txt")).size(), children, 5000);
    // A PID line can appear before the window has handled the start of that process; these turns
    // of the event loop give it time to.
    QTest::qWait(50);

    if (closeFirst) {
        window->close();
        QCoreApplication::processEvents();
    }
    // The PIDs are checked right after this without polling, so tearing down the window has to end
    // its children before it returns.
    window.reset();
    testkit::flushDeletions();

    // The children went with the window, and no report of theirs showed up.
    for (const QString &pid : tools.linesOf(QStringLiteral("pids.txt")))
        QVERIFY2(processGone(pid.toLongLong()), qPrintable(pid));
    // Gives a late report time to arrive before the toasts are counted.
    QTest::qWait(100);
    QVERIFY(testkit::shownToasts().isEmpty());
}

QTEST_MAIN(TestMainWindowClosing)
#include "tst_mainwindow_closing.moc"
