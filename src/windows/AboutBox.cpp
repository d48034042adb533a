#include "AboutBox.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QWidget(parent) {}

void TAboutBox::showAbout() {
    show();
    raise();
    activateWindow();
}
