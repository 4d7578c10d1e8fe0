/*
 * Checks a single toast on its own, without the manager that normally reacts to it. A test builds
 * a toast on the stack, mostly fills it through setPayload(), and then reads its child widgets by
 * object name or its geometry, opacity and pixels. Requests to close are caught by a signal spy;
 * nothing here answers them, so the toast stays alive for the checks that follow. The animation
 * tests first look at the state left by the call itself and then let the event loop run until the
 * end state is reached.
 */
#include "toast/desktop_toast.h"

#include "support/window_panel.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

// Returns null when every label has a name. A second unnamed label in the toast would make the
// result depend on child order, so new labels there need an object name.
QLabel *iconLabelOf(DesktopToast &toast)
{
    // The icon label is the only label without an object name.
    const auto labels = toast.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->objectName().isEmpty())
            return label;
    }
    return nullptr;
}

// Asks the widget's own style, because the same standard icon can look different under another
// style.
QImage standardIconImage(const QWidget &widget, QStyle::StandardPixmap which)
{
    return widget.style()->standardIcon(which).pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage();
}

// Far too long for one line in a toast 330 pixels wide, which forces the body label to wrap.
const QString kLongMessage = QStringLiteral(
    "The temporary folder held many files that were in use by running programs, so only part of it "
    "could be cleaned; close the programs and try again to free the rest of the space.");

} // namespace

class TestDesktopToast : public QObject
{
    Q_OBJECT

private slots:
    void windowSetUp();
    void payload_data();
    void payload();
    void longMessageWrapsAndGrows();
    void closeButtonRequestsClose();
    void animateShowSlidesAndFadesIn();
    void animateHideFadesFromCurrentOpacity();
    void paintsItsPanelWithRoundedCorners();
};

void TestDesktopToast::windowSetUp()
{
    DesktopToast toast;
    // Compares the whole flag word, so one window flag added or lost fails here, not just a wrong
    // window type.
    QCOMPARE(int(toast.windowFlags()), 0x4080B);
    QVERIFY(toast.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(toast.testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(toast.focusPolicy(), Qt::NoFocus);
    QCOMPARE(toast.objectName(), QStringLiteral("desktopToast"));
    QVERIFY(toast.isWindow());
    QVERIFY(!toast.isVisible());
    // Equal minimum and maximum pin the width, which leaves the height as the one dimension that
    // can follow the text.
    QCOMPARE(toast.minimumWidth(), 330);
    QCOMPARE(toast.maximumWidth(), 330);

    QVERIFY(toast.findChild<QLabel *>(QStringLiteral("toastTitle")));
    QVERIFY(toast.findChild<QLabel *>(QStringLiteral("toastText"))->wordWrap());
    QVERIFY(!toast.findChild<QLabel *>(QStringLiteral("toastTitle"))->wordWrap());
    QVERIFY(toast.findChild<QLabel *>(QStringLiteral("toastState")));
    auto *close = toast.findChild<QPushButton *>(QStringLiteral("toastClose"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("x"));
    QCOMPARE(close->size(), QSize(20, 20));
    QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);
    QLabel *icon = iconLabelOf(toast);
    QVERIFY(icon);
    QCOMPARE(icon->size(), QSize(18, 18));
}

// The rows differ in the success flag and in the icon and colour that must follow from it. The
// icon is carried as an int and cast back to the enum in payload().
void TestDesktopToast::payload_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("stateColour");

    QTest::newRow("success") << true << int(QStyle::SP_DialogApplyButton) << QColor(0x8f, 0xf8, 0xc0);
    QTest::newRow("failure") << false << int(QStyle::SP_MessageBoxWarning) << QColor(0xff, 0x9c, 0xa3);
}

void TestDesktopToast::payload()
{
    QFETCH(bool, success);
    QFETCH(int, icon);
    QFETCH(QColor, stateColour);

    DesktopToast toast;
    toast.setPayload(QStringLiteral("Flush DNS"), QStringLiteral("Running ipconfig /flushdns"),
                     QStringLiteral("Done [OK]"), success);
    // The toast is not shown in this test, and style-sheet colours reach a palette when a widget
    // is polished. Without this call and the one on the state label, the colour check could read
    // the unstyled palette.
    toast.ensurePolished();

    QCOMPARE(toast.findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), QStringLiteral("Flush DNS"));
    QCOMPARE(toast.findChild<QLabel *>(QStringLiteral("toastText"))->text(),
             QStringLiteral("Running ipconfig /flushdns"));
    auto *state = toast.findChild<QLabel *>(QStringLiteral("toastState"));
    QCOMPARE(state->text(), QStringLiteral("Done [OK]"));
    state->ensurePolished();
    QCOMPARE(state->palette().color(QPalette::WindowText), stateColour);

    const QPixmap shown = iconLabelOf(toast)->pixmap();
    QVERIFY(!shown.isNull());
    // Icons keep their aspect, so one side may come out a pixel short.
    QVERIFY(shown.width() <= 16 && shown.height() <= 16);
    const QImage expected = standardIconImage(toast, QStyle::StandardPixmap(icon));
    const QImage other = standardIconImage(
        toast, success ? QStyle::SP_MessageBoxWarning : QStyle::SP_DialogApplyButton);
    // Guards the next comparison: if the style drew both icons alike, a match would not tell
    // success from failure.
    QVERIFY(expected != other);
    // QImage equality also looks at the pixel format, so the shown icon is converted first;
    // otherwise equal pictures could compare as different.
    QCOMPARE(shown.toImage().convertToFormat(expected.format()), expected);

    QCOMPARE(toast.width(), 330);
}

// Neither toast is shown before its height is read, so setPayload() itself has to lay out and
// resize the toast. The long one must be taller by more than a full text line, which rules out a
// difference of a few pixels in padding.
void TestDesktopToast::longMessageWrapsAndGrows()
{
    DesktopToast shortToast;
    shortToast.setPayload(QStringLiteral("Clean Temp"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true);

    DesktopToast longToast;
    longToast.setPayload(QStringLiteral("Clean Temp"), kLongMessage, QStringLiteral("Failed [X]"), false);

    QCOMPARE(shortToast.width(), 330);
    QCOMPARE(longToast.width(), 330);
    auto *body = longToast.findChild<QLabel *>(QStringLiteral("toastText"));
    // right() is the last column inside the label, so 329 still passes and 330 does not.
    QVERIFY(body->geometry().right() < 330);
    QVERIFY2(longToast.height() > shortToast.height() + body->fontMetrics().height(),
             qPrintable(QStringLiteral("%1 vs %2").arg(longToast.height()).arg(shortToast.height())));
}

// The click only asks: the signal carries the toast's own address, by which a receiver with
// several toasts can tell which one to close. The spy has to exist before the click to record it.
void TestDesktopToast::closeButtonRequestsClose()
{
    DesktopToast toast;
    QSignalSpy spy(&toast, &DesktopToast::closeRequested);
    QTest::mouseClick(toast.findChild<QPushButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<DesktopToast *>(), &toast);
    QVERIFY(!toast.isVisible());
}

void TestDesktopToast::animateShowSlidesAndFadesIn()
{
    DesktopToast toast;
    toast.setPayload(QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("s"), true);
    toast.animateShow(QPoint(300, 178), QPoint(300, 200));

    // No event loop has run yet, so these values must be set by animateShow() itself. A toast
    // shown first and moved or made transparent afterwards could flash at the wrong place.
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.pos(), QPoint(300, 178));
    QCOMPARE(toast.windowOpacity(), 0.0);

    QTRY_COMPARE_WITH_TIMEOUT(toast.pos(), QPoint(300, 200), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(toast.windowOpacity(), 1.0, 1000);
    // Both animations are owned by the toast and gone once they stop.
    QTRY_VERIFY_WITH_TIMEOUT(toast.findChildren<QAbstractAnimation *>().isEmpty(), 1000);
}

// A hide can arrive while the toast is still fading in, so the fade must start from the opacity it
// has, and the request to close must wait for the fade's end.
void TestDesktopToast::animateHideFadesFromCurrentOpacity()
{
    DesktopToast toast;
    toast.setPayload(QStringLiteral("T"), QStringLiteral("x"), QStringLiteral("s"), true);
    QSignalSpy spy(&toast, &DesktopToast::closeRequested);

    toast.move(10, 32);
    toast.show();
    toast.setWindowOpacity(0.6); // as if the fade-in were half way
    toast.animateHide();
    // A fade that restarted from full opacity would read 1.0 here; values strictly between 0.59
    // and 0.61 pass.
    QVERIFY(qAbs(toast.windowOpacity() - 0.6) < 0.01);
    QCOMPARE(spy.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 1000);
    QCOMPARE(spy.at(0).at(0).value<DesktopToast *>(), &toast);
    QCOMPARE(toast.windowOpacity(), 0.0);
    QVERIFY(toast.isVisible()); // hiding and deleting are the receiver's business
    QCOMPARE(toast.pos(), QPoint(10, 32));

    // A click after the fade asks once more; the receiver must cope.
    QTest::mouseClick(toast.findChild<QPushButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
}

// A translucent window paints no style-sheet background of its own; the toast
// does, so its text never floats over whatever is behind it.
void TestDesktopToast::paintsItsPanelWithRoundedCorners()
{
    DesktopToast toast;
    toast.setPayload(QStringLiteral("Flush DNS"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true);
    toast.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toast));
    QCOMPARE(toast.title(), QStringLiteral("Flush DNS"));

    const QImage picture = windowPicture(&toast);
    const int w = picture.width();
    const int h = picture.height();
    // Samples the middle column four pixels above the bottom edge. near() allows 3 per channel, so
    // an alpha from 222 to 228 passes for the wanted 225.
    QVERIFY2(near(picture.pixelColor(w / 2, h - 4), QColor(7, 16, 32, 225)),
             qPrintable(picture.pixelColor(w / 2, h - 4).name(QColor::HexArgb)));
    const QColor edge = picture.pixelColor(0, h / 2); // the 1-pixel border
    QVERIFY2(edge.alpha() > 200 && edge.blue() > 200, qPrintable(edge.name(QColor::HexArgb)));
    // The corners must be fully clear, with no tolerance: any alpha above 0 would show as a square
    // corner on the desktop.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(picture.pixelColor(corner).alpha(), 0);
}

// QTEST_MAIN supplies the application object that widgets need. The include after it brings in the
// meta-object code for the Q_OBJECT class declared in this .cpp; without it the test would not
// link.
QTEST_MAIN(TestDesktopToast)
#include "tst_desktop_toast.moc"
