/*
 * Gives pages their vertical column and appends labels and bars to the cards in it. The label
 * builders differ in the widget they create and share one helper that names it and adds it at the
 * end of the card's layout, so call order is display order.
 */
#include "shell/pages/shellpage.h"

#include "effects/glasscard.h"
#include "shell/elidinglabel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QLabel *added(GlassCard *card, QLabel *label, const char *objectName)
{
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    static_cast<QBoxLayout *>(card->layout())->addWidget(label);
    return label;
}

} // namespace

ShellPage::ShellPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
}

QVBoxLayout *ShellPage::pageLayout() const
{
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout.
    return static_cast<QVBoxLayout *>(layout());
}

QBoxLayout *ShellPage::cardLayout(GlassCard *card)
{
    return static_cast<QBoxLayout *>(card->layout());
}

QLabel *ShellPage::addWrappedLabel(GlassCard *card, const QString &text)
{
    auto *label = new QLabel(text, card);
    label->setWordWrap(true);
    return added(card, label, nullptr);
}

QLabel *ShellPage::addLabel(GlassCard *card, const QString &text, const char *objectName)
{
    return added(card, new QLabel(text, card), objectName);
}

QLabel *ShellPage::addFigure(GlassCard *card, const QString &text, const char *objectName)
{
    return added(card, new ElidingLabel(text, card), objectName);
}

QProgressBar *ShellPage::addPercentBar(GlassCard *card)
{
    auto *bar = new QProgressBar(card);
    bar->setRange(0, 100);
    // A new QProgressBar has no value and shows no text; setting 0 makes it read 0% from the
    // start.
    bar->setValue(0);
    bar->setTextVisible(true);
    cardLayout(card)->addWidget(bar);
    return bar;
}
