/*
 * Runs runLaunch() as a blocking call and works on the dialog from inside its event loop. Each
 * test first arms a polling timer that waits for the dialog, then calls runLaunch() with a factory
 * standing in for the main window. The factory counts its calls and, in the full run, records the
 * state at that moment, so the checks made after the return can show what came before what. Quiet
 * must exist before the launch begins, since it supplies the sound fake and the empty folder.
 */
#include "app/launchscreen.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QWidget *topLevelNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Runs action on the launch dialog once exec() has shown it.
void whenLaunchDialogShows(std::function<void(QDialog *)> action)
{
    // The poll must be armed before runLaunch() blocks; only that call's event loop makes it tick.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto *dialog = qobject_cast<QDialog *>(topLevelNamed(QStringLiteral("loginWindow")));
        if (!dialog)
            return;
        // Stopped before action runs, so that events handled during a click cannot start action
        // again. Deletion is deferred because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

void clickSignIn(QDialog *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnSignIn")), Qt::LeftButton);
}

// The tests' sound goes to a fake; the current folder is an empty one.
struct Quiet
{
    // guard refers to sound, so sound is declared first and destroyed last. The destructor body
    // restores the current folder before emptyFolder removes its directory.
    fake::Sound sound;
    fake::Installed<platform::SoundServices> guard{sound};
    QTemporaryDir emptyFolder;
    QString savedCurrent = QDir::currentPath();

    Quiet() { QDir::setCurrent(emptyFolder.path()); }
    ~Quiet() { QDir::setCurrent(savedCurrent); }
};

} // namespace

class TestLaunchEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void rejectingNeverBuildsTheMainWindow_data();
    void rejectingNeverBuildsTheMainWindow();
    void fullSignInBuildsTheMainWindowOnce();
};

void TestLaunchEntry::rejectingNeverBuildsTheMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("duringSequence");
    // Exit has no "during" row: the button is disabled by then, which is how the test recognises a
    // running sequence.
    QTest::newRow("Exit before") << "exit" << false;
    QTest::newRow("x before") << "close" << false;
    QTest::newRow("Escape before") << "escape" << false;
    QTest::newRow("x during") << "close" << true;
    QTest::newRow("Escape during") << "escape" << true;
}

void TestLaunchEntry::rejectingNeverBuildsTheMainWindow()
{
    QFETCH(QString, how);
    QFETCH(bool, duringSequence);

    Quiet quiet;
    bool wasStarting = false;
    auto reject = [how, &wasStarting](QDialog *dialog) {
        // Read before the dialog is rejected. The result lands in a local of the test, which
        // outlives the blocking runLaunch() call.
        wasStarting = !dialog->findChild<QPushButton *>(QStringLiteral("btnExit"))->isEnabled();
        if (how == QLatin1String("exit")) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnExit")), Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("closeMini")), Qt::LeftButton);
        } else {
            QWidget *focus = dialog->focusWidget();
            QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
        }
    };
    whenLaunchDialogShows([&](QDialog *dialog) {
        if (!duringSequence) {
            reject(dialog);
            return;
        }
        clickSignIn(dialog);
        // 300 ms falls well inside the twelve-second sequence. With dialog as context, the call is
        // dropped if the dialog is destroyed first.
        QTimer::singleShot(300, dialog, [dialog, reject] { reject(dialog); });
    });

    int constructed = 0;
    const int code = runLaunch([&] {
        ++constructed;
        return std::make_unique<QWidget>();
    });
    QCOMPARE(code, 0);
    QCOMPARE(constructed, 0);
    QCOMPARE(wasStarting, duringSequence);
    // Only signing in makes a sound, and with no file to find it is one beep.
    QCOMPARE(quiet.sound.beeps, duringSequence ? 1 : 0);
    QTRY_VERIFY_WITH_TIMEOUT(!topLevelNamed(QStringLiteral("startupToast")), 1000);
}

// Waits the real twelve seconds.
void TestLaunchEntry::fullSignInBuildsTheMainWindowOnce()
{
    Quiet quiet;
    // Guarded pointers turn null once the dialog is deleted, so the factory can test them before
    // use.
    QPointer<QDialog> launchDialog;
    QPointer<QProgressBar> bar;
    QElapsedTimer sinceSignIn;
    bool popupAliveAt9s = false;
    QList<int> samples;

    whenLaunchDialogShows([&](QDialog *dialog) {
        launchDialog = dialog;
        bar = dialog->findChild<QProgressBar *>();
        clickSignIn(dialog);
        sinceSignIn.start();
        samples << bar->value();
        auto *sampler = new QTimer(dialog);
        QObject::connect(sampler, &QTimer::timeout, dialog, [&] { samples << bar->value(); });
        sampler->start(250);
        QTimer::singleShot(9000, Qt::PreciseTimer, dialog, [&] { popupAliveAt9s = topLevelNamed(QStringLiteral("startupToast")); });
    });

    int constructed = 0;
    bool acceptedFirst = false;
    bool waitCursorWhileBuilding = false;
    int barAtConstruction = -1;
    bool popupGoneAtConstruction = false;
    qint64 constructedAfterMs = 0;
    bool cursorRestoredWhenShown = false;
    bool windowShown = false;

    const int code = runLaunch([&] {
        ++constructed;
        // The clock starts just after the click that starts the launch, so the reading can fall
        // slightly short of 12000; the check allows 100 ms.
        constructedAfterMs = sinceSignIn.elapsed();
        acceptedFirst = launchDialog && launchDialog->result() == QDialog::Accepted && launchDialog->isHidden();
        barAtConstruction = bar ? bar->value() : -1;
        popupGoneAtConstruction = !topLevelNamed(QStringLiteral("startupToast"));
        const QCursor *cursor = QGuiApplication::overrideCursor();
        waitCursorWhileBuilding = cursor && cursor->shape() == Qt::WaitCursor;

        auto window = std::make_unique<QWidget>();
        QWidget *shownWindow = window.get();
        // Runs once control is back in an event loop, after the factory has returned. shownWindow
        // is copied because it is the factory's local. Code 7 tells the loop's result from the 0
        // of a rejected launch.
        QTimer::singleShot(0, qApp, [&, shownWindow] {
            cursorRestoredWhenShown = QGuiApplication::overrideCursor() == nullptr;
            windowShown = shownWindow->isVisible();
            qApp->exit(7);
        });
        return window;
    });

    QCOMPARE(code, 7); // the event loop's result
    QCOMPARE(constructed, 1);
    QVERIFY(acceptedFirst);
    QCOMPARE(barAtConstruction, 100);
    QVERIFY(waitCursorWhileBuilding);
    QVERIFY(cursorRestoredWhenShown);
    QVERIFY(windowShown);
    QVERIFY(popupAliveAt9s);
    QVERIFY(popupGoneAtConstruction);
    QVERIFY2(constructedAfterMs >= 11900, qPrintable(QString::number(constructedAfterMs)));
    QCOMPARE(quiet.sound.beeps, 1);

    // One sample every 250 ms for twelve seconds gives about 48, so 30 leaves room for a slow
    // machine.
    QVERIFY(samples.size() > 30);
    QCOMPARE(samples.first(), 0);
    for (int i = 1; i < samples.size(); ++i)
        QVERIFY(samples[i] >= samples[i - 1]);
    QVERIFY(samples.last() >= 99);
}

// Supplies main(), so this test is a program of its own. The .moc include is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLaunchEntry)
#include "tst_launchentry.moc"
