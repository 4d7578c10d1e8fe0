/*
 * Feeds one ActivityLog into two views and checks that both show the same stamped lines. append()
 * puts the time before the message, emits the finished line, and the views add it at once, so the
 * tests read them right after the call. The views are also checked for showing messages as plain
 * text and for scrolling along only when already at the end.
 */
#include "shell/activitylog.h"
#include "shell/pages/activitylogview.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

namespace {

// Group 1 is the time, group 2 the whole message. The option lets the dot match line breaks too.
const QRegularExpression kLinePattern(QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d)\\] (.*)$"),
                                      QRegularExpression::DotMatchesEverythingOption);

QStringList linesOf(QTextEdit *view)
{
    // Each block of the view becomes one line. An empty view gives a list with one empty string,
    // not an empty list.
    return view->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

// One log, the two views the Cleaner and Logs pages show.
class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineCarriesTheTime_data();
    void lineCarriesTheTime();
    void linesOfOneSecondKeepTheirOrder();
    void viewsHoldTheSameLines();
    void messagesArePlainText_data();
    void messagesArePlainText();
    void viewFollowsTheEndOnlyWhenAtIt();

private:
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<ActivityLogView> activityLog;
    std::unique_ptr<ActivityLogView> logsView;
};

void TestActivityLog::init()
{
    log = std::make_unique<ActivityLog>();
    // Both views are made before anything is appended, so they receive the same lines from the
    // first one on.
    activityLog = std::make_unique<ActivityLogView>(log.get(), nullptr);
    logsView = std::make_unique<ActivityLogView>(log.get(), nullptr);
    QVERIFY(activityLog->isReadOnly());
    QVERIFY(logsView->isReadOnly());
    QVERIFY(activityLog->toPlainText().isEmpty());
}

void TestActivityLog::cleanup()
{
    // The views were given a raw pointer to the log, so the log goes last.
    activityLog.reset();
    logsView.reset();
    log.reset();
}

void TestActivityLog::lineCarriesTheTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("line");
    QTest::newRow("afternoon, 24-hour") << QTime(14, 3, 27) << "[14:03:27] Ready.";
    QTest::newRow("two digits each") << QTime(0, 0, 5) << "[00:00:05] Ready.";
    // The 999 milliseconds are cut off, not rounded up into the next minute.
    QTest::newRow("last second") << QTime(23, 59, 59, 999) << "[23:59:59] Ready.";
}

void TestActivityLog::lineCarriesTheTime()
{
    QFETCH(QTime, time);
    QFETCH(QString, line);
    // The time is passed in, so the format can be checked without the clock.
    QCOMPARE(ActivityLog::lineFor(time, QStringLiteral("Ready.")), line);
}

void TestActivityLog::linesOfOneSecondKeepTheirOrder()
{
    QSignalSpy spy(log.get(), &ActivityLog::lineAppended);
    // Leave room before the next second starts.
    QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().msec() < 500, 1500);
    // Read once, for both lines. About half a second remains at this point, so the two stamps
    // should fall in the same second.
    const QString before = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    log->append(QStringLiteral("first"));
    log->append(QStringLiteral("second"));

    const QStringList lines = linesOf(logsView.get());
    QCOMPARE(lines.size(), 2);
    const auto first = kLinePattern.match(lines.at(0));
    const auto second = kLinePattern.match(lines.at(1));
    QVERIFY(first.hasMatch());
    QVERIFY(second.hasMatch());
    QCOMPARE(first.captured(2), QStringLiteral("first"));
    QCOMPARE(second.captured(2), QStringLiteral("second"));
    QCOMPARE(first.captured(1), before);
    QCOMPARE(second.captured(1), before);
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
    QCOMPARE(spy.count(), 2);
    // The signal carries the complete line, stamp included, not the bare message.
    QCOMPARE(spy.at(0).at(0).toString(), lines.at(0));
}

void TestActivityLog::viewsHoldTheSameLines()
{
    for (int i = 0; i < 300; ++i)
        log->append(QStringLiteral("line %1").arg(i));

    // One block per message; at 300 lines nothing has been dropped from the top.
    QCOMPARE(activityLog->document()->blockCount(), 300);
    QCOMPARE(logsView->document()->blockCount(), 300);
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
    const QStringList lines = linesOf(logsView.get());
    // The bracket in the suffix pins where the message begins, so the number is compared in full
    // and in order.
    for (int i = 0; i < 300; ++i)
        QVERIFY(lines.at(i).endsWith(QStringLiteral("] line %1").arg(i)));
}

void TestActivityLog::messagesArePlainText_data()
{
    QTest::addColumn<QString>("message");
    // Each of these would lose or change characters if the view read it as rich text: tags would
    // vanish and entities would be decoded.
    QTest::newRow("tags") << "End Task: <b>evil</b>.exe";
    QTest::newRow("entity") << "Logs exported: C:/a&amp;b/&lt;x&gt;.txt";
    QTest::newRow("document") << "<html><body><p>Process</p></body></html>";
    QTest::newRow("qt tag") << "<qt>name";
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße aus Zürich \u2713");
}

void TestActivityLog::messagesArePlainText()
{
    QFETCH(QString, message);
    // An ordinary line comes first, so the test also sees that the message leaves the line before
    // it in place and adds just one.
    log->append(QStringLiteral("Ready."));
    log->append(message);

    for (ActivityLogView *view : {activityLog.get(), logsView.get()}) {
        const QStringList lines = linesOf(view);
        QCOMPARE(lines.size(), 2);
        const auto match = kLinePattern.match(lines.at(1));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(2), message);
    }
}

void TestActivityLog::viewFollowsTheEndOnlyWhenAtIt()
{
    // Small enough that a hundred lines cannot fit, which gives the scroll bar a range.
    logsView->resize(300, 120);
    logsView->show();
    QVERIFY(QTest::qWaitForWindowExposed(logsView.get()));
    for (int i = 0; i < 100; ++i)
        log->append(QStringLiteral("line %1").arg(i));
    QScrollBar *bar = logsView->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // Stands for a reader who has scrolled up; the next line must not pull the view away from
    // there.
    bar->setValue(0);
    log->append(QStringLiteral("one more"));
    QCOMPARE(bar->value(), 0);
}

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
