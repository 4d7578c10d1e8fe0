#include "shell/elidinglabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);
// A label asks for the width of at most this many characters: a figure or a
// date fits whole, a line of any length never asks for more.
constexpr int kAskedCharacters = 32;

} // namespace

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

// Where QLabel itself lays out plain text: inside the margin and the indent.
QRect ElidingLabel::textRect() const
{
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int inset = indent();
    if (inset < 0 && frameWidth() > 0)
        inset = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (inset > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + inset);
        else if (align & Qt::AlignRight)
            area.setRight(area.right() - inset);
    }
    return area;
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QString &full = text();
    if (full.size() <= kAskedCharacters)
        return whole;
    // Measured as QLabel measures its text, so the margins come out exact.
    const QFontMetrics metrics = fontMetrics();
    const int wholeText = metrics.size(Qt::TextSingleLine, full).width();
    const int asked = metrics.size(Qt::TextSingleLine, full.left(kAskedCharacters) + kEllipsis).width();
    return QSize(std::max(whole.width() - wholeText + asked, 0), whole.height());
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment()))
                      | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    style()->drawItemText(&painter, textRect(), flags, palette(), isEnabled(), shownText(), foregroundRole());
}
