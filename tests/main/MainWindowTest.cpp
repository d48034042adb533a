// The fixture: a fresh main window for every test, in a folder of its own, with
// its dialogs answered by ScriptedDialogs.

#include "MainWindowTest.h"

void MainWindowTest::initTestCase() {
    startFolder_ = QDir::currentPath();
    windows_ = {new TAboutBox, new TFormFigura, new TFormInfo, new TFormAjuda};
}

void MainWindowTest::cleanupTestCase() {
    delete windows_.FormAjuda;
    delete windows_.FormInfo;
    delete windows_.FormFigura;
    delete windows_.AboutBox;
}

void MainWindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = new TForm1(std::move(dialogs));
    ui_.emplace(*form_);
    form_->useWindows(windows_);
}

void MainWindowTest::cleanup() {
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    ui_.reset();
    delete form_;
    form_ = nullptr;
    QDir::setCurrent(startFolder_);
    dir_.reset();
    // The secondary windows serve every test: none is left up for the next.
    for (QWidget* window : std::initializer_list<QWidget*>{windows_.AboutBox, windows_.FormFigura,
                                                           windows_.FormInfo, windows_.FormAjuda})
        window->hide();
}

void MainWindowTest::add(const QString& path) {
    dialogs_->answers << path;
    ui_->BtnAdd->click();
}

bool MainWindowTest::dragOverList(const QMimeData& data, QPoint at, bool drop) {
    QWidget* viewport = ui_->ListDAT->viewport();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!drop) return move.isAccepted();
    QDropEvent dropped(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    [&] {
        QVERIFY(dropped.isAccepted());
        QCOMPARE(dropped.dropAction(), Qt::CopyAction);
    }();
    QCoreApplication::processEvents();
    return true;
}

QLineEdit* MainWindowTest::editSelected() {
    keyOnList(Qt::Key_F2);
    return ui_->ListDAT->viewport()->findChild<QLineEdit*>();
}

bool MainWindowTest::dropOnWindow(const QMimeData& data) {
    const QPoint at = ui_->ListDAT->geometry().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_, &drop);
    [&] {
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);  // a move would delete the user's files
    }();
    // The drop's work runs once the drop has returned.
    QCoreApplication::processEvents();
    return true;
}

// An archive of two entries, LOGO_BMP ("BM\x01") and LEIAME ("texto"), and its listing.
void MainWindowTest::writeExample(const QString& name) {
    writeFile(file(name + ".dat"), archiveOf({{2, "BM\x01"}, {0, "texto"}}));
    writeFile(file(name + ".inc"), "LOGO_BMP\r\nLEIAME\r\n");
}

QTEST_MAIN(MainWindowTest)
