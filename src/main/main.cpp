#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "AboutBox.h"
#include "Dialogs.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "MediaPlayerBar.h"
#include "TForm1.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Ctrl+C in a terminal or the session's TERM closes the window the ordinary
// way, so the run's scratch folder goes with it.
void closeOnSignals(QWidget* window) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The file dialogs' own words in Portuguese, like every other word of the
    // program; without the translation they stay in English.
    const std::unique_ptr<QTranslator> qtWords = qtTranslation();
    if (qtWords) QApplication::installTranslator(qtWords.get());
    QApplication::setWindowIcon(vorlenIcon());
    // The windows ask for the fonts they were laid out with. Where those are
    // missing, fontconfig finds metric-compatible ones for most; this one it
    // has no alias for, and Arial's metrics are the nearest free ones.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arial"});
    int result = 1;
    try {
        Form1 = new TForm1;
        AboutBox = new TAboutBox;
        FormFigura = new TFormFigura;
        FormInfo = new TFormInfo;
        FormAjuda = new TFormAjuda;
        // A click on the player bar that fails is reported like any command's failure.
        FormFigura->MediaPlayer1->setFailureHandler(
            [](const vorlen::Failure& failure) { Form1->guarded([&] { throw failure; }); });
        // The secondary windows go with the main window, even when shown.
        QObject::connect(Form1, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
        closeOnSignals(Form1);
        Form1->show();
        // `vorlen FILE`, once the window is up, so that a box stands over it.
        // QApplication has taken its own options out of argv.
        QTimer::singleShot(0, Form1, [arguments = std::vector<std::string>(argv + 1, argv + argc)] {
            Form1->openFromCommandLine(arguments);
        });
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
