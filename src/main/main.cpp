#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "AboutBox.h"
#include "Dialogs.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "TForm1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int result = 1;
    try {
        Form1 = new TForm1;
        AboutBox = new TAboutBox;
        FormFigura = new TFormFigura;
        FormInfo = new TFormInfo;
        FormAjuda = new TFormAjuda;
        // The secondary windows go with the main window, even when shown.
        QObject::connect(Form1, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
        Form1->show();
        result = QApplication::exec();
    } catch (const vorlen::Failure& failure) {
        makeMessageBox(BoxKind::Error, QString::fromUtf8(vorlen::errorBoxText(failure.message())))->exec();
    } catch (const std::exception& e) {
        makeMessageBox(BoxKind::Error, QString::fromUtf8(vorlen::errorBoxText(e.what())))->exec();
    }
    delete FormAjuda;
    delete FormInfo;
    delete FormFigura;
    delete AboutBox;
    delete Form1;
    return result;
}
