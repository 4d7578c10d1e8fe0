#pragma once

class QLabel;
class QString;

namespace figurelabel {

// Sets the text of a single-line label that is refreshed on a timer. When the
// new text leaves the label's size hints as they were, the parent layouts are
// not invalidated: a clock tick would otherwise lay out the whole window again.
void setText(QLabel *label, const QString &text);

} // namespace figurelabel
