#include "FormFigura.h"

TFormFigura* FormFigura = nullptr;

TFormFigura::TFormFigura(QWidget* parent) : QWidget(parent) {}

void TFormFigura::showPicture(const std::string&, const std::string&) {}

void TFormFigura::showMedia(const std::string&, const std::string&) {}

void TFormFigura::releaseFile(const std::string&) {}

void TFormFigura::closePlayer() {}
