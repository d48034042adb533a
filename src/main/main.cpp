#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdlib>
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
#include "TForm1.h"
#include "WindowLayout.h"
#include "WindowPlatform.h"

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
    // Qt would take Wayland wherever the session is one; "-platform" still wins.
    if (const char* platform = windowPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                              std::getenv("WAYLAND_DISPLAY")))
        ::setenv("QT_QPA_PLATFORM", platform, 1);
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
    try {
        // The five windows, in the order the program makes them; the last
        // made goes first at the end.
        const auto Form1 = std::make_unique<TForm1>();
        const auto AboutBox = std::make_unique<TAboutBox>();
        const auto FormFigura = std::make_unique<TFormFigura>();
        const auto FormInfo = std::make_unique<TFormInfo>();
        const auto FormAjuda = std::make_unique<TFormAjuda>();
        Form1->useWindows({AboutBox.get(), FormFigura.get(), FormInfo.get(), FormAjuda.get()});
        // The secondary windows go with the main window, even when shown.
        QObject::connect(Form1.get(), &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
        closeOnSignals(Form1.get());
        bool placed = false;
        showAndRaise(Form1.get(), placed);
        // `vorlen FILE`, once the window is up, so that a box stands over it.
        // QApplication has taken its own options out of argv.
        TForm1* mainWindow = Form1.get();
        QTimer::singleShot(0, mainWindow,
                           [mainWindow, arguments = std::vector<std::string>(argv + 1, argv + argc)] {
                               mainWindow->openFromCommandLine(arguments);
                           });
        return QApplication::exec();
    } catch (const vorlen::Failure& failure) {
        makeMessageBox(BoxKind::Error, QString::fromUtf8(vorlen::errorBoxText(failure.message())))->exec();
    } catch (const std::exception& e) {
        makeMessageBox(BoxKind::Error, QString::fromUtf8(vorlen::errorBoxText(e.what())))->exec();
    }
    return 1;
}
