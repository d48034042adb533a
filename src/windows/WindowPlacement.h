#pragma once

class QWidget;

// Shows a secondary window modelessly and brings it to the front. The first
// time (`placed` false) it is centred on the screen by its frame, which is
// only known once the window is shown; afterwards it opens where it was left.
void showAndRaise(QWidget* window, bool& placed);
