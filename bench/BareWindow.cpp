// The floor for the window's start-up: a bare Qt window of the main window's
// client size, with nothing in it, in the same event loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(632, 424);
    window.show();
    return QApplication::exec();
}
