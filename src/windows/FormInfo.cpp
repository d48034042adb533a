/*
 * Shows the figures of an archive as one line of text per label, with a button that closes the
 * window. The constructor lays out the bare captions, and showFigures rewrites the labels with
 * caption and value before the window is shown. The window is kept between uses, so later calls
 * replace the old values and leave its position alone.
 */
#include "FormInfo.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "WindowLayout.h"

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int top, int width) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    // A file name is arbitrary text: under QLabel's default of guessing the format, a name
    // containing something like <b> could be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(16, top, width, 20);
    return label;
}

// The label takes the width of its text; the window clips what runs past it.
void setFigure(QLabel* label, const QString& text) {
    label->setText(text);
    // The width comes from the label's current font, so that font has to be set before this runs.
    // The height stays at the 20 pixels given by makeLabel.
    label->resize(label->sizeHint().width(), label->height());
}

}  // namespace

TFormInfo::TFormInfo(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("FormInfo");
    setWindowTitle(QString::fromUtf8("Informações do Arquivo"));
    setFixedSize(392, 274);
    setFont(layoutFont("MS Sans Serif", 13, false, QFont::SansSerif));

    Label1 = makeLabel(this, "Label1", "Nome do Arquivo:", 24, 160);
    Label2 = makeLabel(this, "Label2", "Total de Arquivos:", 64, 180);
    Label3 = makeLabel(this, "Label3", QString::fromUtf8("Tamanho do Cabeçalho:"), 104, 210);
    Label4 = makeLabel(this, "Label4", "Tamanho dos Arquivos:", 144, 210);
    Label5 = makeLabel(this, "Label5", "Tamanho Total:", 184, 140);
    const QFont figureFont = layoutFont("Courier New", 17, true, QFont::TypeWriter);
    // Set on the labels themselves because the window's own font, 13 pixels and not bold, would
    // otherwise reach them.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) label->setFont(figureFont);

    BtnFechar = new QPushButton("Fechar", this);
    BtnFechar->setObjectName("BtnFechar");
    BtnFechar->setGeometry(152, 224, 97, 33);
    // Gives the button the keyboard focus, so the space bar can press it as soon as the window is
    // active.
    BtnFechar->setFocus();
    connect(BtnFechar, &QPushButton::clicked, this, &TFormInfo::BtnFecharClick);
    closeOnEscape(this);
}

void TFormInfo::BtnFecharClick() {
    close();
}

void TFormInfo::showFigures(const vorlen::ArchiveFigures& figures) {
    // The file name comes from the archive's path, so it is in the system's encoding.
    setFigure(Label1, "Nome do Arquivo: " + QFile::decodeName(QByteArray::fromStdString(figures.fileName)));
    setFigure(Label2, "Total de Arquivos: " + QString::number(figures.entries));
    setFigure(Label3, QString::fromUtf8("Tamanho do Cabeçalho: ") + QString::number(figures.headerSize));
    setFigure(Label4, "Tamanho dos Arquivos: " + QString::number(figures.dataSize));
    setFigure(Label5, "Tamanho Total: " + QString::number(figures.totalSize));

    showAndRaise(this, placed_);
}
