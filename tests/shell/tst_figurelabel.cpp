/*
 * Checks that figurelabel::setText() leaves a label looking exactly as QLabel::setText() would,
 * but causes no layout request when the new text has the same size hints. Two identical cards
 * start with the same text; one is changed the plain way, the other through the helper, and once
 * events are processed their geometry and pixels are compared.
 */
#include "shell/figurelabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {

// Counts the layout requests a widget receives.
class LayoutRequestCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // False lets the event go on to the widget, so counting does not keep the layout from
        // running.
        return false;
    }
};

// A card as the Dashboard builds them: the figure label beside a neighbour
// that moves when the label's width changes.
struct Card
{
    QWidget window;
    QWidget *row = nullptr;
    QLabel *label = nullptr;
    QPushButton *neighbour = nullptr;

    // The window owns the widgets through Qt's parent links, so the raw pointers last as long as
    // the card. Showing it and processing events here gets the first layout over before a counter
    // is attached.
    explicit Card(const QString &text)
    {
        auto *outer = new QVBoxLayout(&window);
        row = new QWidget(&window);
        auto *rowLayout = new QHBoxLayout(row);
        label = new QLabel(text, row);
        neighbour = new QPushButton(QStringLiteral("Next"), row);
        rowLayout->addWidget(label);
        rowLayout->addWidget(neighbour);
        rowLayout->addStretch(1);
        outer->addWidget(row);
        outer->addWidget(new QLabel(QStringLiteral("A longer caption that wraps when the card is narrow"), &window));
        window.resize(420, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
};

} // namespace

class TstFigureLabel : public QObject
{
    Q_OBJECT

private slots:
    void looksAsPlainSetText_data();
    void looksAsPlainSetText();
};

void TstFigureLabel::looksAsPlainSetText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("sameHints");

    // The digits 1 to 4 and a colon in another order add up to the same width, so no request may
    // be sent.
    QTest::newRow("same glyphs, new order") << QStringLiteral("12:34") << QStringLiteral("43:21") << true;
    QTest::newRow("same text") << QStringLiteral("7.8 GB") << QStringLiteral("7.8 GB") << true;
    QTest::newRow("grows") << QStringLiteral("1 ms") << QStringLiteral("Unavailable right now") << false;
    QTest::newRow("shrinks") << QStringLiteral("Disk stats unavailable") << QStringLiteral("--") << false;
}

void TstFigureLabel::looksAsPlainSetText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, sameHints);

    Card plain(before);
    Card figure(before);
    LayoutRequestCounter requests;
    // A label's changed hint is announced to its parent, so the filter sits on the row and not on
    // the label.
    figure.row->installEventFilter(&requests);

    plain.label->setText(after);
    figurelabel::setText(figure.label, after);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QCOMPARE(figure.label->text(), after);
    QCOMPARE(figure.label->geometry(), plain.label->geometry());
    QCOMPARE(figure.neighbour->geometry(), plain.neighbour->geometry());
    QCOMPARE(figure.window.grab().toImage(), plain.window.grab().toImage());
    if (sameHints)
        QCOMPARE(requests.count, 0);
    else
        QVERIFY(requests.count > 0);
    QVERIFY(!figure.label->isHidden());
    QVERIFY(figure.label->isVisible());
}

QTEST_MAIN(TstFigureLabel)
#include "tst_figurelabel.moc"
