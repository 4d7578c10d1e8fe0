#pragma once

#include <QHash>
#include <QRawFont>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws each cell as Qt's own delegate does, without shaping
// its text anew on every paint: Qt's delegate shapes each cell's text two or
// three times per paint, and a refresh repaints every visible cell. Texts are
// kept laid out, figures are drawn from the font's glyphs, and the focused
// cell is left to Qt's delegate whole.
class ProcessItemDelegate : public QStyledItemDelegate
{
public:
    explicit ProcessItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const QStaticText &laidOut(const QString &text, const QFont &font, int width) const;
    // Digits and a decimal point straight from the font's glyphs: nothing in
    // them needs shaping, and the figures are new texts on every refresh.
    // False when the text is no such figure or does not fit.
    bool drawFigure(QPainter *painter, const QString &text, const QRect &room, Qt::Alignment alignment) const;
    void useFont(const QFont &font) const;

    struct Key
    {
        QString text;
        int width = 0; // the room it was elided for; 0 when it was not cut
        bool operator==(const Key &other) const { return width == other.width && text == other.text; }
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept { return qHashMulti(seed, key.text, key.width); }

    mutable QHash<QString, QStaticText> m_texts;
    mutable QHash<Key, QStaticText> m_elided;
    mutable QFont m_font;
    mutable bool m_fontKnown = false;
    mutable QRawFont m_rawFont;
    mutable bool m_hasFigureGlyphs = false;
    mutable quint32 m_figureGlyphs[11] = {}; // '0' to '9', then '.'
    mutable qreal m_figureAdvances[11] = {};
    mutable qreal m_ascent = 0;
    mutable qreal m_height = 0;
};
