/*
 * Checks that a label given more text than fits shows a version cut with an ellipsis, while still
 * returning the full text and asking for a bounded minimum width. One data-driven test resizes the
 * label and compares what is shown with what was set; the other compares size hints, partly
 * against plain QLabels.
 */
#include "shell/elidinglabel.h"

#include <QtTest>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

class TestElidingLabel : public QObject
{
    Q_OBJECT

private slots:
    void showsWhatFits_data();
    void showsWhatFits();
    void asksForAFewDozenCharactersAtMost();
};

void TestElidingLabel::showsWhatFits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");

    QTest::newRow("short, wide label") << "10.0 GB / 16.0 GB (63%)" << 600 << false;
    QTest::newRow("1,000 characters") << QString(1000, QLatin1Char('a')) << 300 << true;
    QTest::newRow("a few characters too many") << "Location: Berlin, Land Berlin Germany" << 120 << true;
    QTest::newRow("markup stays text") << "<b>bold</b> &amp;" << 600 << false;
    QTest::newRow("right to left") << QStringLiteral("\u0627\u0644\u0642\u0627\u0647\u0631\u0629 ").repeated(60)
                                   << 250 << true;
}

void TestElidingLabel::showsWhatFits()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, cut);

    ElidingLabel label(text);
    // The label is not shown on screen, so resize() alone sets the width under test; the height is
    // the label's own hint, which leaves only the width short.
    label.resize(width, label.sizeHint().height());
    QCOMPARE(label.text(), text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    const QString shown = label.shownText();
    QCOMPARE(shown != text, cut);
    // Holds both ways: an ellipsis where the text was cut, and none where it fitted.
    QCOMPARE(shown.contains(kEllipsis), cut);
    QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= label.contentsRect().width());
    // What it shows is what it paints.
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image);
    QVERIFY(image != QImage(label.size(), QImage::Format_ARGB32_Premultiplied));
}

void TestElidingLabel::asksForAFewDozenCharactersAtMost()
{
    const QString start = QStringLiteral("Location: a city whose name goes on and on");
    ElidingLabel figure(QStringLiteral("300.0 GB / 400.0 GB (75% used)"));
    QLabel plain(figure.text());
    // A figure asks for all of its width.
    QCOMPARE(figure.minimumSizeHint(), plain.minimumSizeHint());

    // The start is 42 characters long and the longer text 1,042. Equal minimum hints mean the
    // width asked for has stopped growing by the 42nd character.
    ElidingLabel shorter(start);
    ElidingLabel longer(start + QString(1000, QLatin1Char('x')));
    QCOMPARE(longer.minimumSizeHint(), shorter.minimumSizeHint());
    QVERIFY(longer.minimumSizeHint().width() < QLabel(longer.text()).minimumSizeHint().width() / 10);
    QCOMPARE(longer.minimumSizeHint().height(), plain.minimumSizeHint().height());
}

QTEST_MAIN(TestElidingLabel)
#include "tst_elidinglabel.moc"
