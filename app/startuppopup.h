#pragma once

class QWidget;

// The small "Starting..." popup of the sign-in sequence: parentless, on top,
// never taking the focus, deleted when it closes (its "x" or after 10 s).
QWidget *showStartupPopup();

// Near the top-right corner of the screen under the cursor (else the primary
// screen); left where it is when there is no screen.
void placeStartupPopup(QWidget *popup);
