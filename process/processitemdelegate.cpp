/*
 * Paints a cell by the cheapest path that fits: a focused cell goes whole to the base class, a
 * plain figure is drawn glyph by glyph, and other text comes from a cache of laid-out texts. The
 * style is still asked for the background, with the text taken out first. The caches and glyph
 * tables belong to one font at a time, so useFont has to run before either text path.
 */
#include "processitemdelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>

#include <utility>

namespace {

// Figures change on every refresh; texts no longer shown are let go wholesale.
constexpr qsizetype maxKeptTexts = 4096;

// Where the style puts a line of this height: centred on whole pixels.
int centredTop(const QRect &room, qreal height)
{
    // With top 10, height 20 and a text height of 15.4, this gives 10 + (20 - 15) / 2 = 12.
    return room.top() + (room.height() - qRound(height)) / 2;
}

// Plain text format keeps a name holding angle brackets from being read as rich text.
QStaticText prepared(const QString &text, const QFont &font)
{
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return laid;
}

} // namespace

ProcessItemDelegate::ProcessItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ProcessItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style draws the current cell's focus over its text; that one cell
    // is left to it whole.
    if (option.state & QStyle::State_HasFocus) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Emptied in the copy, so drawControl paints the cell without its text and the text is not
    // drawn twice.
    const QString text = std::exchange(item.text, QString());
    const QWidget *widget = item.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Background, selection and hover as the style draws them, for the cells
    // that have any; the text below in the colour it would use.
    const QStyle::State marked = QStyle::State_Selected | QStyle::State_MouseOver;
    if ((item.state & marked) || item.backgroundBrush.style() != Qt::NoBrush
        || (item.features & (QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator
                             | QStyleOptionViewItem::HasDecoration)))
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    if (text.isEmpty())
        return;

    // Taken off both sides: a metric of 2 gives a margin of 3, so a cell 100 wide leaves 94 for
    // text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = item.rect.adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0)
        return;
    useFont(item.font);
    // Disabled wins over inactive: only an enabled cell is moved to the Inactive colours.
    QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QPen pen = painter->pen();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    // "Left" means the leading side, as the style reads it.
    const Qt::Alignment alignment = QStyle::visualAlignment(item.direction, item.displayAlignment);
    if (drawFigure(painter, text, room, alignment)) {
        painter->setPen(pen);
        return;
    }
    const QStaticText &laid = laidOut(text, item.font, room.width());
    const QSizeF size = laid.size();
    qreal x = room.left();
    // QRect::right() is left + width - 1, hence the + 1: a room from 0, 100 wide, puts text 30
    // wide at 70.
    if (alignment & Qt::AlignRight)
        x = room.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = room.left() + (room.width() - size.width()) / 2.0;
    painter->drawStaticText(QPointF(x, centredTop(room, size.height())), laid);
    painter->setPen(pen);
}

void ProcessItemDelegate::useFont(const QFont &font) const
{
    // The flag makes the first call go through even when the font equals a default-constructed
    // QFont.
    if (m_fontKnown && font == m_font)
        return;
    m_fontKnown = true;
    // The cache keys hold text and width but no font, so layouts made for the old font would
    // otherwise be found again.
    m_texts.clear();
    m_elided.clear();
    m_font = font;
    m_rawFont = QRawFont::fromFont(font);
    // Cleared before the early returns, so a font without usable digits cannot be drawn with the
    // previous font's glyphs.
    m_hasFigureGlyphs = false;
    if (!m_rawFont.isValid())
        return;
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(QStringLiteral("0123456789."));
    if (glyphs.size() != 11 || glyphs.contains(0u))
        return; // the font lacks a digit: everything goes through text layout
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(glyphs);
    for (int i = 0; i < 11; ++i) {
        m_figureGlyphs[i] = glyphs[i];
        m_figureAdvances[i] = advances[i].x();
    }
    const QFontMetricsF metrics(font);
    m_ascent = metrics.ascent();
    m_height = metrics.height();
    m_hasFigureGlyphs = true;
}

bool ProcessItemDelegate::drawFigure(QPainter *painter, const QString &text, const QRect &room,
                                     Qt::Alignment alignment) const
{
    // The limit matches the two stack arrays below; longer text goes through layout.
    if (!m_hasFigureGlyphs || text.size() > 32)
        return false;
    quint32 glyphs[32];
    QPointF positions[32];
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Index into the eleven-entry tables: "12.5" becomes 1, 2, 10, 5. A sign, space or percent
        // mark gives -1 and sends the whole text to layout, before anything is drawn.
        const int glyph = c >= u'0' && c <= u'9' ? c - u'0' : c == u'.' ? 10 : -1;
        if (glyph < 0)
            return false;
        glyphs[i] = m_figureGlyphs[glyph];
        positions[i] = QPointF(width, m_ascent); // from the line's top, as laid-out text is drawn
        width += m_figureAdvances[glyph];
    }
    if (width > room.width())
        return false; // cut off: the layout path elides
    qreal x = room.left();
    if (alignment & Qt::AlignRight)
        x = room.right() + 1 - width;
    else if (alignment & Qt::AlignHCenter)
        x = room.left() + (room.width() - width) / 2.0;
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    // The run refers to these arrays without copying them, so it must be drawn before this
    // function returns.
    run.setRawData(glyphs, positions, int(text.size()));
    painter->drawGlyphRun(QPointF(x, centredTop(room, m_height)), run);
    return true;
}

// The reference points into a cache and holds only until the next call here or a font change;
// paint uses it at once.
const QStaticText &ProcessItemDelegate::laidOut(const QString &text, const QFont &font, int width) const
{
    auto whole = m_texts.constFind(text);
    if (whole == m_texts.constEnd()) {
        // Emptied before the insert, never after, so the entry about to be returned survives.
        if (m_texts.size() >= maxKeptTexts)
            m_texts.clear();
        whole = m_texts.insert(text, prepared(text, font));
    }
    if (whole->size().width() <= width)
        return *whole;

    // The width is part of the key because each column width cuts the same text differently.
    const Key key{text, width};
    auto cut = m_elided.constFind(key);
    if (cut == m_elided.constEnd()) {
        if (m_elided.size() >= maxKeptTexts)
            m_elided.clear();
        cut = m_elided.insert(key, prepared(QFontMetrics(font).elidedText(text, Qt::ElideRight, width), font));
    }
    return *cut;
}
