/*
 * Builds a fixed-size window from a bevelled panel, a logo, three text labels and an OK button,
 * and loads the icon from the same built-in resources. The constructor places the parts but leaves
 * the labels empty; showAbout() fills them on each call, then passes the window and placed_ to
 * showAndRaise(). Enter and a click on OK both end in OKButtonClick(), which closes the window.
 */
#include "AboutBox.h"

#include <qdrawutil.h>

#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "Product.h"
#include "WindowLayout.h"

// The resources live in a static library, so nothing would pull them into
// the program unless they are initialised by name.
static void initResources() {
    static const bool registered = [] {
        // Q_INIT_RESOURCE must not be used inside a namespace, so this function stays outside the
        // unnamed one below.
        Q_INIT_RESOURCE(vorlen_resources);
        return true;
    }();
    (void)registered;
}

namespace {

// A lowered outer bevel around a raised inner one.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
        // Inset by one pixel a side so that it leaves the outer bevel visible: in a 346 by 198
        // panel it covers 344 by 196.
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

QLabel* makeLabel(QWidget* parent, const char* name, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, 0, 16);
    return label;
}

// The left edge and the height of 16 stay as makeLabel() set them; the width, zero until now,
// follows the text in the label's current font.
void setCaption(QLabel* label, const char* utf8) {
    label->setText(QString::fromUtf8(utf8));
    label->resize(label->sizeHint().width(), label->height());
}

}  // namespace

QIcon vorlenIcon() {
    initResources();
    return QIcon(":/vorlen/vorlen.png");
}

TAboutBox::TAboutBox(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    // Needed before the logo is loaded below, since the box may be built before vorlenIcon() is
    // called.
    initResources();
    setObjectName("AboutBox");
    setWindowTitle("Sobre");
    setFixedSize(367, 262);
    setFont(layoutFont("MS Sans Serif", 14, false, QFont::SansSerif));

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAccessibleName("Sobre o Vorlen");
    Panel1->setGeometry(10, 10, 346, 198);

    ProgramIcon = new PictureLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setAccessibleName("Logotipo");
    ProgramIcon->setGeometry(23, 14, 303, 111);
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setPixmap(QPixmap(":/vorlen/logo.bmp"));

    ProductName = makeLabel(Panel1, "ProductName", 68, 124);
    Version = makeLabel(Panel1, "Version", 100, 145);
    Copyright = makeLabel(Panel1, "Copyright", 66, 170);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(137, 222, 92, 30);
    OKButton->setDefault(true);
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() {
    // Qt::WA_DeleteOnClose is not set here, so this hides the box and showAbout() can show it
    // again.
    close();
}

// A default button is only pressed by Enter inside a QDialog, so the box does it.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OKButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TAboutBox::showAbout() {
    setCaption(ProductName, vorlen::product::kName);
    setCaption(Version, vorlen::product::kVersionText);
    setCaption(Copyright, vorlen::product::kMakerNotice);

    showAndRaise(this, placed_);
}
