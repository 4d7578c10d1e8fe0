#pragma once

class QWidget;

// Paints the background and border its style sheet gives the widget. A
// translucent top-level window does not do that by itself, so one whose look
// comes from a sheet calls this first in its paintEvent.
void paintStyledBackground(QWidget *widget);
