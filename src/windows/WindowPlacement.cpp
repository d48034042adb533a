/*
 * Shows a window, centres it on the primary screen the first time, then raises and activates it,
 * with the caller keeping the flag between calls.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void showAndRaise(QWidget* window, bool& placed) {
    window->show();
    if (!placed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        placed = true;
    }
    window->raise();
    window->activateWindow();
}
