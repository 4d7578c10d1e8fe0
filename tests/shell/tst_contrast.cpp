// Every text a person sees, measured as it is rendered. Each window is drawn
// twice over a desktop: once as it is and once with its texts blanked. The
// pixels that differ are the glyphs; the blank picture is what lies behind
// them. A text's colour, as its palette resolved it, must reach 4.5:1 (3:1 for
// 18 pt, or 14 pt bold, and up) against every one of those pixels.
//
// Translucent windows are put over two desktops: the dark one the README
// pictures use and plain white, the worst for light text.

#include "app/animatedbutton.h"
#include "app/launchscreen.h"
#include "app/loginparticles.h"
#include "effects/particlecanvas.h"
#include "effects/theme.h"
#include "shell/mainwindow.h"
#include "shell/sidebarnav.h"
#include "toast/desktop_toast.h"

#include "support/fake_platform.h"
#include "support/offscreen_screens.h"
#include "support/sample_inventory.h"

#include "mainwindow_testkit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// An opaque colour: onDesktop() fills an RGB32 picture with it before the window's translucent
// pixels go on top.
const QColor kDarkDesktop(18, 24, 38); // the README pictures' desktop
const QColor kLightDesktop(255, 255, 255);

// Slider positions that setAccent() applies to the running window; the name goes into the test
// row's tag.
struct Accent
{
    const char *name;
    int hue;
    int saturation;
    int value;
};

// Blue at the lowest brightness and full saturation is the darkest colour the
// three sliders reach; yellow at full brightness and the lowest saturation is
// the lightest.
const Accent kAccents[] = {
    {"default accent", 205, 133, 255},
    {"darkest accent", 240, 255, 90},
    {"lightest accent", 60, 20, 255},
};

// The launch dialog's slider moves the hue only: blue and yellow are the
// darkest and lightest hues at any saturation and brightness.
const int kLaunchHues[] = {212, 240, 60};

// Undoes the sRGB gamma of one 0 to 255 channel and gives linear light from 0 to 1. For 128, s is
// 0.502 and the power branch gives about 0.216, so a middle grey value is only a fifth of white's
// light.
double channel(int c)
{
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Green counts most and blue least,
// which is why a pure blue is so dark and a yellow so light.
double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The order of the arguments does not matter, as the lighter one is moved to the top of the
// fraction. Equal colours give 1, black and white give 1.05 / 0.05 = 21, and nothing falls outside
// that range.
double contrast(QRgb a, QRgb b)
{
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// A colour with alpha as it lands on an opaque pixel.
QRgb over(const QColor &colour, QRgb below)
{
    const double a = colour.alphaF();
    // Plain alpha blending for one channel, rounded to the nearest step. Alpha 0.4 with 255 over
    // 18 gives 102 + 10.8, so 113. An opaque colour comes back unchanged.
    const auto mix = [a](int top, int bottom) { return int(std::lround(a * top + (1.0 - a) * bottom)); };
    return qRgb(mix(colour.red(), qRed(below)), mix(colour.green(), qGreen(below)), mix(colour.blue(), qBlue(below)));
}

// The largest change in any single channel, from 0 to 255. A text that differs from its background
// in blue alone thus counts as strongly as one that differs in all three channels.
int difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The window as the desktop shows it: its translucent pixels over the desktop.
QImage onDesktop(QWidget *window, const QColor &desktop)
{
    const QImage grabbed = window->grab().toImage();
    QImage picture(grabbed.size(), QImage::Format_RGB32);
    // The ratio has to be set before the painter starts. On a display with ratio 2 the grab would
    // otherwise be drawn at half its size, and the pixel positions in measure() would miss the
    // glyphs.
    picture.setDevicePixelRatio(grabbed.devicePixelRatio());
    picture.fill(desktop);
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), grabbed);
    return picture;
}

// The palette group a widget draws with. Disabled is tested first because it wins over the
// window's active state.
QPalette::ColorGroup groupOf(const QWidget *widget)
{
    if (!widget->isEnabled())
        return QPalette::Disabled;
    return widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

// Decides between the 3:1 and the 4.5:1 limit. QFontInfo is asked because it describes the font
// actually in use and has a point size even where the font was set in pixels. 14 pt bold is large,
// 14 pt normal is not.
bool isLarge(const QFont &font)
{
    const QFontInfo info(font);
    return info.pointSizeF() >= 18.0 || (info.pointSizeF() >= 14.0 && info.weight() >= QFont::Bold);
}

// Draws every item as it would be drawn, without its text.
class BlankTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills in everything first, so only the text goes missing. Selection,
        // background and icon stay in the option, and they must, or they would show up as ink when
        // the two pictures are compared.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
    }
};

// One text as it was found before anything was blanked. The area is in device-independent pixels;
// measure() scales it to the picture's own.
struct Text
{
    QString name;
    QRect area;    // in the window's pixels
    QColor colour; // invalid: the widget paints its own, read from its ink
    bool large = false;
};

// The outcome for one text. It passes when the ratio is at least what is needed, which is 3 for
// large texts and 4.5 for the rest.
struct Measured
{
    QString name;
    double ratio = 0.0;
    double needed = 4.5;
};

// One window's texts, and how to blank and bring them back.
class TextScene
{
public:
    // The delegate is a child of the window but is deleted with the scene, which also takes it off
    // the window's list of children. restore() has to run before that, so that no view is left
    // drawing with it.
    explicit TextScene(QWidget *window) : m_window(window), m_blank(new BlankTextDelegate(window)) {}
    ~TextScene() { delete m_blank; }

    // Fills the list of texts and the list of switches in one pass. It has to run while the texts
    // are still there, since each switch keeps the value it will later put back.
    void collect()
    {
        QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
        // findChildren() gives descendants only, and a tooltip or a menu is itself the widget that
        // carries the text.
        widgets.prepend(m_window);
        for (QWidget *widget : std::as_const(widgets)) {
            // Children that are windows of their own, such as an open dialog, are not part of this
            // window's picture and would be measured against the wrong pixels.
            if (widget != m_window && (widget->isWindow() || !widget->isVisibleTo(m_window)))
                continue;
            // A scroll area's texts are on its viewport, which may cover it whole.
            auto *area = qobject_cast<QAbstractScrollArea *>(widget);
            if ((area ? area->viewport() : widget)->visibleRegion().isEmpty())
                continue;
            collectOne(widget);
        }
    }

    const QList<Text> &texts() const { return m_texts; }

    // Runs the first half of each switch. The texts' areas were fixed by collect(), so nothing is
    // looked up again here.
    void blank()
    {
        for (const auto &[off, on] : std::as_const(m_switches))
            off();
    }

    // Runs the second half of each switch with the values kept by collect(), leaving the window as
    // it was for the next test row.
    void restore()
    {
        for (const auto &[off, on] : std::as_const(m_switches))
            on();
    }

private:
    // Cuts the rectangle down to what can be seen of the widget, then moves it into the window's
    // coordinates. A label half scrolled out is measured on its visible half only; one fully
    // outside gives an empty rectangle.
    QRect inWindow(QWidget *widget, const QRect &rect) const
    {
        const QRect visible = widget->visibleRegion().boundingRect() & rect;
        return QRect(widget->mapTo(m_window, visible.topLeft()), visible.size());
    }

    // Texts with no visible area are dropped without a word. The name is the widget's class and
    // the first 40 characters of the text, which is enough to find it from a failure message while
    // keeping long log texts short.
    void add(QWidget *widget, const QString &what, const QRect &rect, const QColor &colour, const QFont &font)
    {
        const QRect area = inWindow(widget, rect);
        if (area.isEmpty())
            return;
        const QString name = QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()),
                                                          what.left(40));
        m_texts.append({name, area, colour, isLarge(font)});
    }

    // Stores an off and on pair. Wrapping both in std::function lets lambdas with different
    // captures share one list.
    template <class Off, class On>
    void onBlank(Off off, On on)
    {
        m_switches.append({std::function<void()>(off), std::function<void()>(on)});
    }

    // The order of the casts matters, because the first match wins. AnimatedButton has to come
    // before the general QAbstractButton branch, and QHeaderView before QAbstractItemView, or they
    // would be read with the wrong colours and blanked the wrong way. A widget that matches no
    // branch adds nothing.
    void collectOne(QWidget *widget)
    {
        const QPalette palette = widget->palette();
        const QPalette::ColorGroup group = groupOf(widget);
        const auto colour = [&](QPalette::ColorRole role) { return palette.color(group, role); };

        if (auto *nav = qobject_cast<NavButton *>(widget)) {
            // A label faded out this far leaves no ink, and measure() would score it 1 and fail
            // the test.
            if (nav->textOpacity() <= 0.01 || nav->text().isEmpty())
                return;
            // The invalid colour tells measure() to take the colour from the strongest glyph
            // pixel.
            add(widget, nav->text(), widget->rect(), QColor(), widget->font());
            const double opacity = nav->textOpacity();
            onBlank([nav] { nav->setTextOpacity(0.0); }, [nav, opacity] { nav->setTextOpacity(opacity); });
        } else if (auto *button = qobject_cast<AnimatedButton *>(widget)) {
            // The text colour comes from the button's own look for its present state, hover and
            // press included, and not from the palette.
            const AnimatedButton::Look look = AnimatedButton::lookFor(button->isEnabled(), button->isPrimary(),
                                                                      button->hue, button->hover(), button->press());
            // The font only decides which limit applies. At 11 pt even bold stays under the 14 pt
            // bound, so these buttons need the full 4.5:1.
            QFont font = button->font();
            font.setWeight(QFont::Bold);
            font.setPointSize(11);
            addButtonText(button, look.text, font);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            const QString text = label->text();
            if (text.isEmpty())
                return;
            add(widget, text, label->contentsRect(), colour(QPalette::WindowText), label->font());
            onBlank([label] { label->setText(QString()); }, [label, text] { label->setText(text); });
        } else if (auto *plainButton = qobject_cast<QAbstractButton *>(widget)) {
            auto *tool = qobject_cast<QToolButton *>(widget);
            // An icon-only tool button can still have a text that is never drawn. Without an icon
            // Qt falls back to drawing the text, so that case is kept.
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            // The label of a check box or radio button stands on the window's background and uses
            // its text role; other buttons write on their own face.
            const bool box = qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget);
            addButtonText(plainButton, colour(box ? QPalette::WindowText : QPalette::ButtonText),
                          plainButton->font());
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            const QString text = edit->text();
            const QString placeholder = edit->placeholderText();
            // A line edit shows its text or, when that is empty, its placeholder. Whichever is on
            // show is measured with the palette role that belongs to it.
            if (!text.isEmpty())
                add(widget, text, edit->rect(), colour(QPalette::Text), edit->font());
            else if (!placeholder.isEmpty())
                add(widget, placeholder, edit->rect(), colour(QPalette::PlaceholderText), edit->font());
            else
                return;
            // Both have to be cleared. With the text alone gone the placeholder would appear in
            // the blank picture and be taken for background.
            onBlank([edit] { edit->setText(QString()); edit->setPlaceholderText(QString()); },
                    [edit, text, placeholder] { edit->setText(text); edit->setPlaceholderText(placeholder); });
        } else if (auto *document = qobject_cast<QTextEdit *>(widget)) {
            collectDocument(document, colour(QPalette::Text));
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            collectDocument(plain, colour(QPalette::Text));
        } else if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
            if (!bar->isTextVisible() || bar->text().isEmpty())
                return;
            add(widget, bar->text(), bar->rect(), colour(QPalette::Text), bar->font());
            // Only the label is switched off. The value stays, so the filled part is the same in
            // both pictures and the label is judged against it.
            onBlank([bar] { bar->setTextVisible(false); }, [bar] { bar->setTextVisible(true); });
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            const int index = combo->currentIndex();
            const QString text = combo->currentText();
            // An editable combo box shows its text in a line edit of its own, which is among the
            // window's children and is collected there.
            if (index < 0 || text.isEmpty() || combo->isEditable())
                return;
            add(widget, text, combo->rect(), colour(QPalette::ButtonText), combo->font());
            // The current item's text is emptied instead of changing the index, so an item's icon
            // stays in both pictures.
            onBlank([combo, index] { combo->setItemText(index, QString()); },
                    [combo, index, text] { combo->setItemText(index, text); });
        } else if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            collectHeader(header, colour(QPalette::ButtonText));
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            collectCells(view);
        } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
            collectMenu(menu);
        }
    }

    // The texts shown here are plain: log lines.
    template <class Edit>
    void collectDocument(Edit *edit, const QColor &colour)
    {
        // A document with nothing but white space has no ink to measure. The whole viewport counts
        // as one text, so a single result covers all visible lines, and setPlainText() brings them
        // back without any formatting.
        const QString text = edit->toPlainText();
        if (text.trimmed().isEmpty())
            return;
        QWidget *viewport = edit->viewport();
        add(viewport, text, viewport->rect(), colour, edit->font());
        onBlank([edit] { edit->setPlainText(QString()); }, [edit, text] { edit->setPlainText(text); });
    }

    void addButtonText(QAbstractButton *button, const QColor &colour, const QFont &font)
    {
        // Shared by the animated and the ordinary buttons, which differ only in where colour and
        // font come from.
        const QString text = button->text();
        if (text.isEmpty())
            return;
        add(button, text, button->rect(), colour, font);
        onBlank([button] { button->setText(QString()); }, [button, text] { button->setText(text); });
    }

    // Measures each visible cell as a text of its own but blanks the view once, by swapping
    // delegates, so the model is never written to. Only rows directly under the view's root index
    // are visited.
    void collectCells(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        QWidget *viewport = view->viewport();
        const QPalette palette = view->palette();
        const QPalette::ColorGroup group = groupOf(view);
        bool any = false;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                // Cells scrolled out of the viewport come out empty here and are skipped.
                const QRect rect = view->visualRect(index) & viewport->rect();
                if (text.isEmpty() || rect.isEmpty())
                    continue;
                QColor colour = palette.color(group, QPalette::Text);
                const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
                // Selection beats the model's colour, and the model's colour beats the palette's
                // text colour. A red cell in a selected row is therefore judged by the highlighted
                // text colour.
                if (selected)
                    colour = palette.color(group, QPalette::HighlightedText);
                const QVariant foreground = index.data(Qt::ForegroundRole);
                if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush && !selected)
                    colour = foreground.value<QBrush>().color();
                QFont font = view->font();
                const QVariant itemFont = index.data(Qt::FontRole);
                // A font from the model can move a cell across the large text limit, so it
                // replaces the view's font for that cell.
                if (itemFont.canConvert<QFont>())
                    font = itemFont.value<QFont>();
                add(viewport, text, rect, colour, font);
                any = true;
            }
        }
        // With no text in sight the view's delegates are left alone.
        if (!any)
            return;
        // A delegate set for a column wins over the view's general one. Those columns are noted so
        // that they can be blanked as well and get their own delegate back.
        QList<QPair<int, QAbstractItemDelegate *>> columns;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
            if (QAbstractItemDelegate *own = view->itemDelegateForColumn(column))
                columns.append({column, own});
        QAbstractItemDelegate *previous = view->itemDelegate();
        BlankTextDelegate *blank = m_blank;
        // The original delegates are held as plain pointers. The view does not own or delete a
        // delegate that is replaced, so they are still there to be put back.
        onBlank(
            [view, blank, columns] {
                view->setItemDelegate(blank);
                for (const auto &[column, own] : columns)
                    view->setItemDelegateForColumn(column, blank);
            },
            [view, previous, columns] {
                view->setItemDelegate(previous);
                for (const auto &[column, own] : columns)
                    view->setItemDelegateForColumn(column, own);
            });
    }

    // A header draws its sections through the style, not a delegate: its
    // labels are blanked by a colour rule of its own.
    void collectHeader(QHeaderView *header, const QColor &colour)
    {
        QAbstractItemModel *model = header->model();
        if (!model)
            return;
        QWidget *viewport = header->viewport();
        const int count = header->count();
        bool any = false;
        for (int section = 0; section < count; ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
            // The position already takes scrolling into account and may be negative for a section
            // that is partly scrolled out; the cut with the viewport keeps the visible part.
            const int position = header->sectionViewportPosition(section);
            const int size = header->sectionSize(section);
            // A section spans the header's full height when horizontal and its full width when
            // vertical. One at 120 with size 80 in a horizontal header 24 high gives x 120, y 0,
            // 80 by 24.
            const QRect rect = (header->orientation() == Qt::Horizontal
                                    ? QRect(position, 0, size, viewport->height())
                                    : QRect(0, position, viewport->width(), size))
                               & viewport->rect();
            if (text.isEmpty() || rect.isEmpty())
                continue;
            add(viewport, text, rect, colour, header->font());
            any = true;
        }
        if (!any)
            return;
        // One rule blanks all sections, so it is added once after the loop.
        blankWithRule(header, QStringLiteral("QHeaderView::section{color:transparent;}"));
    }

    // Menu items are drawn by the style from its own rules: their colour is
    // read from the ink, and the items are blanked by a colour rule.
    void collectMenu(QMenu *menu)
    {
        bool any = false;
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            // Separators, hidden actions and actions without text have no glyphs to judge.
            if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
                continue;
            add(menu, action->text(), menu->actionGeometry(action), QColor(), menu->font());
            any = true;
        }
        if (!any)
            return;
        blankWithRule(menu, QStringLiteral("QMenu::item{color:transparent;}"));
    }

    // The rule goes at the end of the widget's own sheet, where it wins over earlier rules of
    // equal weight, and a widget's own sheet wins over those of its parents. Restoring sets the
    // old sheet back, which may be empty.
    void blankWithRule(QWidget *widget, const QString &rule)
    {
        const QString sheet = widget->styleSheet();
        onBlank([widget, sheet, rule] { widget->setStyleSheet(sheet + rule); },
                [widget, sheet] { widget->setStyleSheet(sheet); });
    }

    // Not owned; it has to outlive the scene, as do the widgets held by the switches.
    QWidget *m_window;
    // One delegate serves all the item views of the window.
    BlankTextDelegate *m_blank;
    QList<Text> m_texts;
    // For each entry, first what hides a text and second what brings it back.
    QList<QPair<std::function<void()>, std::function<void()>>> m_switches;
};

// Whether a glyph pixel is the colour laid over what was behind it: the
// change it shows points the colour's way and covers at least half of it.
bool drawnIn(const QColor &colour, QRgb glyph, QRgb behind)
{
    // The pixel that full coverage would give. The step from the background to it is the direction
    // the glyph's change is compared with.
    const QRgb full = over(colour, behind);
    const double towards[] = {double(qRed(full) - qRed(behind)), double(qGreen(full) - qGreen(behind)),
                              double(qBlue(full) - qBlue(behind))};
    const double seen[] = {double(qRed(glyph) - qRed(behind)), double(qGreen(glyph) - qGreen(behind)),
                           double(qBlue(glyph) - qBlue(behind))};
    double along = 0.0;
    double length = 0.0;
    for (int c = 0; c < 3; ++c) {
        // The sums give the projection of the seen change on the expected one, which is how far
        // along that way the glyph lies.
        along += towards[c] * seen[c];
        length += towards[c] * towards[c];
    }
    // The colour is the same as what lies behind it, so there is no direction to compare with and
    // no division is possible. The caller then falls back to the ink.
    if (length < 1.0)
        return false;
    // 0 is bare background and 1 is full colour. Black on white with a glyph pixel of grey 64
    // gives 191 / 255, about 0.75.
    const double coverage = along / length;
    double residual = 0.0;
    // What is left of the change once the expected part is taken out. A red pixel on white where
    // the palette says black has coverage 2/3 but is off by 170 in the red channel, so it is
    // rejected.
    for (int c = 0; c < 3; ++c)
        residual = std::max(residual, std::abs(seen[c] - coverage * towards[c]));
    // The upper bound and the residual leave some room for smoothing and rounding.
    return coverage >= 0.5 && coverage <= 1.15 && residual <= 24.0;
}

// The worst ratio of one text against the pixels behind its glyphs. A text
// whose glyphs cannot be told from what is behind them scores 1.
Measured measure(const Text &text, const QImage &shown, const QImage &blank)
{
    const qreal dpr = shown.devicePixelRatio();
    // Logical to device pixels: at ratio 1.5 the corner (10, 20) becomes (15, 30). The cut with
    // the picture keeps every pixel read below inside it.
    const QRect area = QRect(text.area.topLeft() * dpr, text.area.size() * dpr) & shown.rect();
    // Glyph edges are smoothed and only partly covered, so the pixel that changed most is the
    // closest there is to the colour as drawn. It is kept along with what lay behind it.
    int strongest = 0;
    QRgb ink = 0;
    QRgb behindInk = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = difference(shown.pixel(x, y), blank.pixel(x, y));
            if (d > strongest) {
                strongest = d;
                ink = shown.pixel(x, y);
                behindInk = blank.pixel(x, y);
            }
        }
    }
    // Starts at the lowest possible ratio, so that returning early counts as a failure under
    // either limit.
    Measured result{text.name, 1.0, text.large ? 3.0 : 4.5};
    if (strongest < 12)
        return result;
    // The palette says what the style was given, not always what it drew: if
    // the strongest glyph pixel does not lie on the way from the background
    // to that colour, the drawn ink is what counts.
    QColor colour = text.colour;
    // A text that came with an invalid colour skips this check and uses its ink without a remark
    // in the name.
    if (colour.isValid() && !drawnIn(colour, ink, behindInk)) {
        colour = QColor();
        result.name += QStringLiteral(" (drawn in %1, not its palette's %2)")
                           .arg(QColor(ink).name(), text.colour.name());
    }
    // Leaves out the faintest edge pixels. A strongest change of 200 gives 50; one of 20 gives the
    // floor of 6. As the strongest is at least 12 here, the threshold never exceeds it, so at
    // least one pixel gets through and the worst ratio is always set.
    const int threshold = std::max(6, strongest / 4);
    double worst = std::numeric_limits<double>::max();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb behind = blank.pixel(x, y);
            if (difference(shown.pixel(x, y), behind) < threshold)
                continue;
            // A known colour is laid at full strength over each background pixel, so thin smoothed
            // strokes are not marked down for their faint edges. Ink taken from the picture
            // already includes its background and is used as it is.
            const QRgb drawn = colour.isValid() ? over(colour, behind) : ink;
            // The lowest ratio counts, not the average: one bright dot behind a single letter is
            // enough to fail the text.
            worst = std::min(worst, contrast(drawn, behind));
        }
    }
    result.ratio = worst;
    return result;
}

// The order is fixed: collect, draw, blank, draw again, restore. No timers get to run between the
// two pictures, so an animation does not move on and pass for glyphs. The measuring itself needs
// only the pictures and comes after the window is whole again.
QList<Measured> measureWindow(QWidget *window, const QColor &desktop)
{
    TextScene scene(window);
    scene.collect();
    const QImage shown = onDesktop(window, desktop);
    // VEYRA_CONTRAST_PICTURES=<folder> keeps what was measured, for a look.
    const QString pictures = qEnvironmentVariable("VEYRA_CONTRAST_PICTURES");
    if (!pictures.isEmpty()) {
        // Every run of characters unfit for a file name becomes one dash, so "question, default
        // accent" with its class becomes "question-default-accent-QMessageBox.png".
        QString name = QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char('-')
                       + QLatin1String(window->metaObject()->className());
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        shown.save(pictures + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    scene.blank();
    const QImage blank = onDesktop(window, desktop);
    scene.restore();

    QList<Measured> results;
    for (const Text &text : scene.texts())
        results.append(measure(text, shown, blank));
    return results;
}

// Fails with every text below its threshold; logs the lowest either way.
bool allLegible(const QString &where, const QList<Measured> &results, QString *failures)
{
    // No texts counts as a failure; otherwise a window whose texts were not found would pass
    // unmeasured.
    if (results.isEmpty()) {
        *failures = where + QStringLiteral(": no text found");
        return false;
    }
    const Measured *lowest = &results.first();
    QStringList low;
    for (const Measured &m : results) {
        // Compared relative to the limit, as the limits differ. A large text with 3.2 of 3 has
        // more to spare than a small one with 4.6 of 4.5, so the small one is logged as lowest.
        if (m.ratio / m.needed < lowest->ratio / lowest->needed)
            lowest = &m;
        if (m.ratio < m.needed)
            low << QStringLiteral("%1 %2:1 (needs %3:1)").arg(m.name).arg(m.ratio, 0, 'f', 2).arg(m.needed);
    }
    qInfo("%s: lowest %5.2f:1 (needs %.1f:1) of %3lld texts: %s", qPrintable(where), lowest->ratio, lowest->needed,
          qlonglong(results.size()), qPrintable(lowest->name));
    *failures = where + QStringLiteral(":\n  ") + low.join(QStringLiteral("\n  "));
    // The message is filled in even when nothing is low, so only the returned value says whether
    // the window passed.
    return low.isEmpty();
}

// Only a direct child of the content layer is taken, so a stack nested inside a page is not
// mistaken for the page stack. Gives null when either is missing.
QStackedWidget *pageStackOf(QWidget *window)
{
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    return content ? content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Looks windows up by class name because Qt's tooltip and combo list classes are private and
// cannot be named in a cast. Hidden ones are passed over; null means none is open yet, which the
// callers poll for.
QWidget *topLevelOfClass(const char *className)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (window->isVisible() && window->inherits(className))
            return window;
    return nullptr;
}

// A full-HD desktop: the window gets the size it asks for.
const char kScreens[] = R"({ "screens": [
  { "name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 }
] })";

// The place in this list is the page index handed to onNavChanged, so it has to follow the order
// of the pages. The names themselves only label the test rows.
const char *const kPages[] = {"Dashboard", "Cleaner", "Startup", "Proc Watch",
                              "PC Config", "Network", "Settings", "Logs"};

} // namespace

// The main window is built once and shared by the rows of mainWindow() and windowsOverTheWindow(),
// which therefore have to put back what they open. The toast and launch tests make a fresh object
// for each row.
class TestContrast : public QObject, private fake::WindowMachine
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainWindow_data();
    void mainWindow();
    void windowsOverTheWindow_data();
    void windowsOverTheWindow();
    void toasts_data();
    void toasts();
    void launch_data();
    void launch();

private:
    void setAccent(const Accent &accent);
    void showPage(int index);
    void holdStill();
    void fillBarsHalfway();

    // Declared before the guard and the window, so it is destroyed after both.
    SampleInventory inventory;
    std::unique_ptr<platform::ScopedServiceOverride<platform::InventoryServices>> inventoryGuard;
    std::unique_ptr<MainWindow> window;
};

void TestContrast::initTestCase()
{
    // Set before the window exists, so that the standard paths it asks for lead to test folders
    // and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The process and startup tables are filled before the window is built, so its pages have rows
    // to show and their cells can be measured.
    processes.table = {{400, "explorer.exe"}, {532, "chrome.exe"}, {664, "Discord.exe"}, {796, "svchost.exe"}};
    for (auto &p : processes.table)
        p.workingSet = 96ull * 1024 * 1024;
    startupEntries.entries = {{"OneDrive", "Microsoft Corporation"}, {"Steam Client Bootstrapper", ""}};
    inventoryGuard = std::make_unique<platform::ScopedServiceOverride<platform::InventoryServices>>(inventory);

    window = std::make_unique<MainWindow>();
    window->resize(1100, 680);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Gives the Logs page a line; an empty document is skipped by collectDocument().
    window->log(QStringLiteral("Flush DNS: Done"));
    QTest::qWait(300);
}

void TestContrast::cleanupTestCase()
{
    // The window goes first, so it never runs without the replaced inventory service.
    window.reset();
    inventoryGuard.reset();
}

// The dots stop where a pattern puts one every 36 pixels at its brightest, in
// the accent itself, so every run sees the same picture.
void TestContrast::holdStill()
{
    if (auto *timer = window->findChild<QTimer *>(QStringLiteral("particleTimer")))
        timer->stop();
    // The timer may be missing, the canvas may not: without it the dots could not be fixed.
    auto *canvas = window->findChild<ParticleCanvas *>(QStringLiteral("particleCanvas"));
    QVERIFY(canvas);
    canvas->setAutoShift(false);
    QVector<ParticleCanvas::Particle> dots;
    // The canvas's present size sets the grid, with dots at 6, 42, 78 and so on both ways. After a
    // resize this has to be called again.
    for (int y = 6; y < canvas->height(); y += 36)
        for (int x = 6; x < canvas->width(); x += 36)
            dots.append({double(x), double(y), 0.0, 0.0, 4.6, M_PI / 2});
    canvas->setParticles(dots);
    canvas->update();
}

void TestContrast::setAccent(const Accent &accent)
{
    // The sliders are told apart by their ranges alone, so changing a range in the app means
    // changing it here as well.
    QSlider *hue = testkit::sliderWithRange(window.get(), 0, 359);
    QSlider *saturation = testkit::sliderWithRange(window.get(), 20, 255);
    QSlider *brightness = testkit::sliderWithRange(window.get(), 90, 255);
    QVERIFY(hue && saturation && brightness);
    hue->setValue(accent.hue);
    saturation->setValue(accent.saturation);
    brightness->setValue(accent.value);
}

void TestContrast::showPage(int index)
{
    QStackedWidget *stack = pageStackOf(window.get());
    QVERIFY(stack);
    // The slot is called by its name and needs to stay invokable with one int; a rename is noticed
    // only when the test runs.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index)));
    // Waits until the new page is current and has no graphics effect on it, since an effect would
    // change the colours in the picture.
    QTRY_VERIFY(stack->currentWidget() && !stack->currentWidget()->graphicsEffect());
    // A selected row shows the selection's colours too.
    const auto views = stack->currentWidget()->findChildren<QTableView *>();
    for (QTableView *view : views)
        if (view->model() && view->model()->rowCount() > 0 && view->selectionModel())
            view->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Comes last, once the page has settled, so that event handling during the wait cannot disturb
    // the dots.
    holdStill();
}

// Bars half full, so their labels straddle the filled part; set after the
// last turn of the event loop, which would bring the live figures back.
void TestContrast::fillBarsHalfway()
{
    const auto bars = window->findChildren<QProgressBar *>();
    // The middle of each bar's own range: 50 for 0 to 100.
    for (QProgressBar *bar : bars)
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
}

void TestContrast::mainWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("accent");
    QTest::addColumn<QColor>("desktop");
    QTest::addColumn<bool>("expandSidebar");
    // Three accents, two desktops and nine rows for each pair make 54 rows.
    for (int accent = 0; accent < 3; ++accent) {
        for (const auto &[desktopName, desktop] : {std::pair("dark desktop", kDarkDesktop),
                                                   std::pair("white desktop", kLightDesktop)}) {
            for (int page = 0; page < 8; ++page)
                QTest::addRow("%s, %s, %s", kPages[page], kAccents[accent].name, desktopName)
                    << page << accent << desktop << false;
            // The expanded sidebar is checked over one page only, the Startup page at index 2.
            QTest::addRow("expanded sidebar, %s, %s", kAccents[accent].name, desktopName)
                << 2 << accent << desktop << true;
        }
    }
}

void TestContrast::mainWindow()
{
    QFETCH(int, page);
    QFETCH(int, accent);
    QFETCH(QColor, desktop);
    QFETCH(bool, expandSidebar);

    setAccent(kAccents[accent]);
    showPage(page);
    auto *nav = window->findChild<SidebarNav *>();
    QVERIFY(nav);
    nav->setExpanded(expandSidebar, false);
    // At 0 collectOne() leaves the sidebar labels out; at 1 they are drawn in full and measured.
    for (NavButton *button : nav->navButtons())
        button->setTextOpacity(expandSidebar ? 1.0 : 0.0);
    // Lets layout and repaint requests from the steps above finish. The bars are set after it for
    // the reason given at fillBarsHalfway().
    QCoreApplication::processEvents();
    fillBarsHalfway();

    QString failures;
    const bool legible = allLegible(QString::fromLatin1(QTest::currentDataTag()),
                                    measureWindow(window.get(), desktop), &failures);
    // Done before the check, because a failing QVERIFY2 returns at once and the shared window
    // would keep its sidebar open.
    nav->setExpanded(false, false);
    QVERIFY2(legible, qPrintable(failures));
}

// Message boxes, a tooltip, a context menu and a combo box's list, each
// opened over the window the way the app opens them.
void TestContrast::windowsOverTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("accent");
    // Five kinds for each of three accents make 15 rows.
    for (int accent = 0; accent < 3; ++accent)
        for (const char *kind : {"question", "page question", "tooltip", "context menu", "combo list"})
            QTest::addRow("%s, %s", kind, kAccents[accent].name) << QString::fromLatin1(kind) << accent;
}

void TestContrast::windowsOverTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(int, accent);
    setAccent(kAccents[accent]);

    QStackedWidget *stack = pageStackOf(window.get());
    QVERIFY(stack);
    // Becomes null if the window is deleted while the event loop runs, so the check further down
    // does not touch a dead pointer.
    QPointer<QWidget> shown;
    // Holds the message box or menu, so it is deleted on every way out, including a failed check.
    std::unique_ptr<QWidget> owned;
    // The parent matters because style sheets reach a dialog through it: a box opened from a page
    // also gets the rules of that page.
    if (kind == QLatin1String("question") || kind == QLatin1String("page question")) {
        // The window asks its own questions; Proc Watch asks from its page.
        QWidget *parent = kind == QLatin1String("question") ? static_cast<QWidget *>(window.get()) : stack->widget(3);
        auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"),
                                    QStringLiteral("Delete temp files?"), QMessageBox::Yes | QMessageBox::No, parent);
        owned.reset(box);
        // show() returns at once, where exec() would block the test until someone answers.
        box->show();
        shown = box;
    } else if (kind == QLatin1String("tooltip")) {
        showPage(1);
        QWidget *anchor = stack->currentWidget()->findChild<QPushButton *>();
        QVERIFY(anchor);
        QToolTip::showText(anchor->mapToGlobal(QPoint(10, 10)), QStringLiteral("Deletes files in TEMP"), anchor);
        QTRY_VERIFY(topLevelOfClass("QTipLabel"));
        shown = topLevelOfClass("QTipLabel");
    } else if (kind == QLatin1String("context menu")) {
        showPage(2);
        auto *search = stack->currentWidget()->findChild<QLineEdit *>();
        QVERIFY(search);
        // The caller owns the menu this creates. popup() shows it without waiting for a choice.
        auto *menu = search->createStandardContextMenu();
        owned.reset(menu);
        menu->popup(search->mapToGlobal(QPoint(20, 20)));
        shown = menu;
    } else {
        showPage(6);
        QComboBox *combo = nullptr;
        // The wanted combo box is recognised by its six entries. If another on this page ever has
        // six, the last one found is used.
        for (QComboBox *candidate : stack->currentWidget()->findChildren<QComboBox *>())
            if (candidate->count() == 6)
                combo = candidate;
        QVERIFY(combo);
        combo->showPopup();
        QTRY_VERIFY(topLevelOfClass("QComboBoxPrivateContainer"));
        shown = topLevelOfClass("QComboBoxPrivateContainer");
        QVERIFY(shown);
        QTest::qWait(250); // the list fades in where the style animates it
        owned.reset();
    }
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown.data()));

    QString failures;
    const bool legible = allLegible(QString::fromLatin1(QTest::currentDataTag()),
                                    measureWindow(shown.data(), kDarkDesktop), &failures);
    // Popups are closed before the verdict, since a failing QVERIFY2 returns and would leave them
    // open over the next row.
    if (kind == QLatin1String("tooltip"))
        QToolTip::hideText();
    if (kind == QLatin1String("combo list"))
        if (auto *combo = qobject_cast<QComboBox *>(shown->parentWidget()))
            combo->hidePopup();
    QVERIFY2(legible, qPrintable(failures));
}

void TestContrast::toasts_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QColor>("desktop");
    // Both outcomes over both desktops make four rows.
    for (bool success : {true, false}) {
        QTest::addRow("%s, dark desktop", success ? "done" : "failed") << success << kDarkDesktop;
        QTest::addRow("%s, white desktop", success ? "done" : "failed") << success << kLightDesktop;
    }
}

void TestContrast::toasts()
{
    QFETCH(bool, success);
    QFETCH(QColor, desktop);
    DesktopToast toast;
    toast.setPayload(QStringLiteral("Flush DNS"), QStringLiteral("Running ipconfig /flushdns"),
                     success ? QStringLiteral("Done [OK]") : QStringLiteral("Failed [X]"), success);
    toast.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toast));

    QString failures;
    QVERIFY2(allLegible(QString::fromLatin1(QTest::currentDataTag()), measureWindow(&toast, desktop), &failures),
             qPrintable(failures));
}

void TestContrast::launch_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QColor>("desktop");
    // Three hues, two states and two desktops make twelve rows.
    for (int hue : kLaunchHues) {
        for (bool signedIn : {false, true}) {
            QTest::addRow("hue %d, %s, dark desktop", hue, signedIn ? "starting" : "idle")
                << hue << signedIn << kDarkDesktop;
            QTest::addRow("hue %d, %s, white desktop", hue, signedIn ? "starting" : "idle")
                << hue << signedIn << kLightDesktop;
        }
    }
}

// The blobs stop on a lattice, each at its brightest hue, so a bright one lies
// behind most texts; the startup popup is checked once Sign In has opened it.
void TestContrast::launch()
{
    QFETCH(int, hue);
    QFETCH(bool, signedIn);
    QFETCH(QColor, desktop);

    LaunchScreen screen;
    screen.hueSlider()->setValue(hue);
    screen.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen.dialog()));
    if (signedIn) {
        screen.startSignIn();
        // Both timers are stopped straight after the start, before the event loop can fire them,
        // so the launch does not run on and the bar stays at the 50 set below.
        screen.launchTimer()->stop();
        screen.progressTimer()->stop();
        screen.progressBar()->setValue(50);
    }
    LoginParticles *blobs = screen.particles();
    // Stopped before the list is replaced, so no tick moves the new blobs.
    blobs->timer.stop();
    blobs->particles.clear();
    // Centres lie at 40, 150, 260 and so on both ways, as far as the widget reaches.
    for (int y = 40; y < blobs->height(); y += 110)
        for (int x = 40; x < blobs->width(); x += 110)
            blobs->particles.append({double(x), double(y), 0.0, 0.0, 124.0});
    // Added to the slider's hue this always lands on 60: hue 212 gives 208, and 420 modulo 360 is
    // 60. Hue 60 gives 0.
    blobs->hueCycle = (420 - hue) % 360; // the first blob at yellow, the lightest
    blobs->update();
    QCoreApplication::processEvents();

    QString failures;
    const QString where = QString::fromLatin1(QTest::currentDataTag());
    // The verdict is kept and not checked yet, so that one failure message can name the texts of
    // both the dialog and the popup.
    bool legible = allLegible(where, measureWindow(&screen.dialog(), desktop), &failures);
    if (signedIn) {
        // The popup is a window of its own, which collect() skips as a child, so it needs its own
        // measurement.
        QWidget *popup = screen.startupPopup();
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QString popupFailures;
        if (!allLegible(where + QStringLiteral(", startup popup"), measureWindow(popup, desktop), &popupFailures)) {
            legible = false;
            failures += QLatin1Char('\n') + popupFailures;
        }
    }
    QVERIFY2(legible, qPrintable(failures));
}

// Written out because the screen layout and the theme's preparation have to come before
// QApplication, which sets up the platform as it is constructed. The temporary folder is declared
// first and so outlives the application.
int main(int argc, char *argv[])
{
    QTemporaryDir screens;
    useOffscreenScreens(screens, kScreens);
    theme::prepareApplication();
    QApplication application(argc, argv);
    TestContrast test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contrast.moc"
