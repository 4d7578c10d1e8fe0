#include "shell/figurelabel.h"

#include <QLabel>
#include <QSize>
#include <QSizePolicy>
#include <QString>

namespace figurelabel {

void setText(QLabel *label, const QString &text)
{
    if (!label || label->text() == text)
        return;
    // Word-wrapped labels lay out by height-for-width, which the hints alone do not capture.
    if (label->wordWrap() || label->isHidden() || label->isWindow()) {
        label->setText(text);
        return;
    }

    const QSize hint = label->sizeHint();
    const QSize minimumHint = label->minimumSizeHint();
    const QSizePolicy policy = label->sizePolicy();
    // Qt leaves the parent layout alone while a widget is marked hidden; the
    // flag only spans setText, which still refreshes the label's cached hints
    // and repaints it (painting looks at the visible flag, not this one).
    label->setAttribute(Qt::WA_WState_Hidden, true);
    label->setText(text);
    label->setAttribute(Qt::WA_WState_Hidden, false);
    if (label->sizeHint() != hint || label->minimumSizeHint() != minimumHint
        || label->sizePolicy() != policy)
        label->updateGeometry();
}

} // namespace figurelabel
