#include "FormAjuda.h"

TFormAjuda* FormAjuda = nullptr;

TFormAjuda::TFormAjuda(QWidget* parent) : QWidget(parent) {}

void TFormAjuda::showLines(const std::vector<std::string>&) {
    show();
    raise();
    activateWindow();
}
