/*
 * Checks the window returned by showStartupPopup(): its flags and texts, its place on the screen,
 * the two ways it closes and its painted pixels. The popup has no parent and deletes itself on
 * closing, so the tests hold it in a QPointer, which turns null at that moment. cleanup() closes
 * whatever a test leaves open. Placement depends on a known screen layout, which main() sets up
 * before the application object exists.
 */
#include "app/startuppopup.h"
#include "support/offscreen_screens.h"

#include "support/window_panel.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Two offscreen screens side by side; the second one's available area does
// not start at y = 0.
const char kScreens[] = R"({ "screens": [
  { "name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
  { "name": "right", "x": 800, "y": 100, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 }
] })";

} // namespace

class TestStartupPopup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void builtAsAQuietTopLevel();
    void placedAtTheTopRightOfTheCursorsScreen_data();
    void placedAtTheTopRightOfTheCursorsScreen();
    void closesAtItsButtonAndItsTimer();
    void paintsItsPanelWithRoundedCorners();
};

// Qt Test calls this after each test function and each data row, also after a failed check.
// Closing deletes the popup later, from the event loop, so the list being walked stays valid.
void TestStartupPopup::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("startupToast"))
            w->close();
}

void TestStartupPopup::builtAsAQuietTopLevel()
{
    QPointer<QWidget> popup = showStartupPopup();
    QVERIFY(popup);
    QVERIFY(!popup->parentWidget());
    QCOMPARE(popup->objectName(), QStringLiteral("startupToast"));
    const Qt::WindowFlags flags = popup->windowFlags();
    // Window types share bits: Qt::Tool contains all the bits of Qt::Dialog, so testing single
    // flags could accept the wrong type. Masking first compares the type as a whole.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(popup->focusPolicy(), Qt::NoFocus);
    QCOMPARE(popup->size(), QSize(340, 96));
    QVERIFY(popup->isVisible());

    auto *title = popup->findChild<QLabel *>(QStringLiteral("toastTitle"));
    auto *text = popup->findChild<QLabel *>(QStringLiteral("toastText"));
    auto *close = popup->findChild<QToolButton *>(QStringLiteral("toastClose"));
    QVERIFY(title && text && close);
    QCOMPARE(title->text(), QStringLiteral("Starting Veyra Premium Optimizer"));
    QCOMPARE(text->text(), QStringLiteral("Please wait 10-15 seconds. EXE launch depends on your PC config."));
    QVERIFY(text->wordWrap());
    QCOMPARE(close->text(), QStringLiteral("x"));
    QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
    // Header row above the text, title left of the close button.
    QVERIFY(title->geometry().bottom() < text->geometry().top());
    QVERIFY(title->geometry().right() < close->geometry().left());
}

void TestStartupPopup::placedAtTheTopRightOfTheCursorsScreen_data()
{
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("expected");
    // right() is the last pixel column: 799 and 800 + 1023.
    QTest::newRow("left screen") << QPoint(400, 300) << QPoint(799 - 340 - 16, 16);
    // The popup is 340 wide and keeps a margin of 16: x = 1823 - 340 - 16 = 1467 here and 443 on
    // the left screen. The top is the screen's own top plus the margin, 100 + 16 = 116.
    QTest::newRow("right screen") << QPoint(1200, 500) << QPoint(1823 - 340 - 16, 116);
    QTest::newRow("off every screen: primary") << QPoint(-500, -500) << QPoint(799 - 340 - 16, 16);
}

void TestStartupPopup::placedAtTheTopRightOfTheCursorsScreen()
{
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, expected);
    if (QGuiApplication::screens().size() != 2)
        QSKIP("needs the two offscreen screens of this test's configuration");

    QCursor::setPos(cursor);
    // Placement follows the cursor, so a platform that ignored setPos() is caught here and not
    // mistaken for a wrong position.
    QCOMPARE(QCursor::pos(), cursor);
    QPointer<QWidget> popup = showStartupPopup();
    QVERIFY(popup);
    QCOMPARE(popup->pos(), expected);
}

void TestStartupPopup::closesAtItsButtonAndItsTimer()
{
    QPointer<QWidget> clicked = showStartupPopup();
    QVERIFY(QTest::qWaitForWindowExposed(clicked));
    QTest::mouseClick(clicked->findChild<QToolButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    // The object goes away only when the event loop handles the deferred deletion, so the check is
    // repeated while events run.
    QTRY_VERIFY_WITH_TIMEOUT(!clicked, 1000); // closed and deleted

    QPointer<QWidget> timed = showStartupPopup();
    QTimer *lifetime = timed->findChild<QTimer *>(QStringLiteral("startupToastLifetime"));
    QVERIFY(lifetime);
    QVERIFY(lifetime->isSingleShot());
    QVERIFY(lifetime->isActive());
    QCOMPARE(lifetime->interval(), 10000);
    QTest::qWait(100);
    QVERIFY(timed); // not before its time
    // Restarts the same single-shot timer with a new interval. Its connection is kept, so this
    // still tests the popup's own way of closing.
    lifetime->start(1); // the rest of the ten seconds, shortened
    QTRY_VERIFY_WITH_TIMEOUT(!timed, 1000);
}

void TestStartupPopup::paintsItsPanelWithRoundedCorners()
{
    QPointer<QWidget> popup = showStartupPopup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QImage picture = windowPicture(popup);
    const int w = picture.width();
    const int h = picture.height();
    // Between the gradient's two stops, rgba(14,22,40,232) and rgba(10,16,30,228).
    const QColor inside = picture.pixelColor(w / 2, h - 4);
    // The sample lies near the bottom edge, below the text. The limits are a little wider than the
    // two stops to allow for rounding in blending and premultiplied alpha.
    QVERIFY2(inside.alpha() >= 226 && inside.alpha() <= 234 && inside.blue() >= 26 && inside.blue() <= 42,
             qPrintable(inside.name(QColor::HexArgb)));
    // The middle of the left edge is painted, so the clear corners below come from the rounding
    // and not from an empty border.
    QVERIFY(picture.pixelColor(0, h / 2).alpha() > 200);
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(picture.pixelColor(corner).alpha(), 0);
    popup->close();
}

// Written out because QTEST_MAIN would create the application before the screens could be
// configured. The folder is declared before the application and so outlives it.
int main(int argc, char *argv[])
{
    QTemporaryDir config;
    useOffscreenScreens(config, kScreens);
    QApplication app(argc, argv);
    TestStartupPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startuppopup.moc"
