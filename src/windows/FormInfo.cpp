#include "FormInfo.h"

TFormInfo* FormInfo = nullptr;

TFormInfo::TFormInfo(QWidget* parent) : QWidget(parent) {}

void TFormInfo::showFigures(const vorlen::ArchiveFigures&) {
    show();
    raise();
    activateWindow();
}
