#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "AboutBox.h"
#include "ArchiveCommands.h"
#include "Cp1252.h"
#include "Dialogs.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "Notice.h"
#include "Product.h"
#include "TForm1.h"
#include "TForm1TestPeer.h"

namespace {

// Answers file dialogs from a queue and records every box instead of showing it.
// A dialog with typing queued runs for real, typed into from its modal loop.
class ScriptedDialogs : public Dialogs {
public:
    using Typing = std::function<void(QFileDialog&)>;
    struct Box {
        BoxKind kind;
        QString text;
        bool operator==(const Box&) const = default;
    };

    QList<std::optional<QString>> answers;
    QList<Typing> typing;
    QStringList asked;    // object names of the dialogs run
    QStringList offered;  // the name each dialog offered when it opened
    QList<Box> boxes;

    std::optional<QString> execFileDialog(QFileDialog& dialog) override {
        asked << dialog.objectName();
        offered << dialog.selectedFiles().value(0);
        if (!typing.isEmpty()) {
            QTimer::singleShot(0, &dialog, [&dialog, type = typing.takeFirst()] {
                type(dialog);
                if (dialog.isVisible()) dialog.reject();  // the typing went wrong; never hang
            });
            return QtDialogs().execFileDialog(dialog);
        }
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    }
    void showBox(BoxKind kind, const QString& text) override { boxes.push_back({kind, text}); }
};

QByteArray le16(int v) {
    QByteArray b;
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    return b;
}
QByteArray le32(qint64 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
    return b;
}

// An archive laid out byte by byte: magic, reserved, count, rows, data.
QByteArray archiveOf(const QList<QPair<int, QByteArray>>& entries) {
    QByteArray out = "QuimbelDAT" + le16(0) + le16(int(entries.size()));
    qint64 offset = 14 + 5 * entries.size();
    for (const auto& [code, bytes] : entries) {
        out += char(code);
        out += le32(offset);
        offset += bytes.size();
    }
    for (const auto& entry : entries) out += entry.second;
    return out;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList rowsOf(const QListView* list) {
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i) rows << list->model()->index(i, 0).data().toString();
    return rows;
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The row at the top of a list's view.
int firstShownRow(const QListView* list) {
    return list->indexAt(QPoint(1, 1)).row();
}

QList<int> firstShownRows(const TForm1TestPeer& ui) {
    return {firstShownRow(ui.ListDAT), firstShownRow(ui.ListTipo), firstShownRow(ui.ListTamanho)};
}

void turnWheel(QWidget* widget, int notches) {
    const QPointF at(widget->rect().center());
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// What a message box was like when it showed.
struct ShownBox {
    QWindow* transientFor = nullptr;
    bool keptOnTop = false;
    bool focused = false;
    QPoint centre;
    QString text;
};

// Runs `command`, which shows a real message box, and answers it with OK.
ShownBox answerBox(const std::function<void()>& command) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // A transient counts as active with its parent; the box itself must be.
        const bool active = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
        shown = {box->windowHandle()->transientParent(),
                 box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                 active && QApplication::focusWidget() && QApplication::focusWidget()->window() == box,
                 box->geometry().center(), box->text()};
        box->buttons().first()->click();
    });
    command();
    return shown;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startState();
    void layout_data();
    void layout();
    void frameAndFonts();
    void menus();
    void focusOrder();
    void fileDialogs_data();
    void fileDialogs();
    void selectionFollowsListDAT();
    void popupKeepsSelection();
    void mainRoadByteForByte();
    void failureShowsErrorBox();
    void warnings();
    void saveAsksAndCancelChangesNothing();
    void dialogsOfferLastName();
    void rowsFollowWithoutReset();
    void viewGoesThroughScratchFolder();
    void secondaryWindows();
    void messageBoxes_data();
    void messageBoxes();
    void applicationTitleRule_data();
    void applicationTitleRule();
    void listsScrollTogether();
    void longRowsShowTheirStart();
    void boxesInFrontAndCentred();
    void escapeHidesSecondaryWindows();
    void completerGivesTheChosenFile();
    void qtTextsInPortuguese();
    void exitCommands_data();
    void exitCommands();
    void openFileGivenAtStart_data();
    void openFileGivenAtStart();
    void droppedFilesAreAddedInOrder();
    void droppedArchiveIsOpened();
    void namesThatAreNotUtf8KeepTheirBytes();
    void dragEntryOut();
    void renameInPlace_data();
    void renameInPlace();
    void moveWithKeys();
    void dropOnRowReplaces();
    void gesturesSaveAsTheCoreWould();
    void screenReaderNames();

private:
    void add(const QString& path);
    // Drags `data` in from another program and drops it on the main window;
    // false when the window refuses it on entry.
    bool dropOnWindow(const QMimeData& data);
    // The same over ListDAT's rows, at `at` in its viewport: enters, moves
    // there and drops unless told not to; false when the list refuses it.
    bool dragOverList(const QMimeData& data, QPoint at, bool drop = true);
    // F2 on ListDAT's selected row: its editor, open.
    QLineEdit* editSelected();
    void keyOnList(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(ui_->ListDAT, key, modifiers);
    }
    QPoint rowCentre(int row) const {
        return ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(row, 0)).center();
    }
    void writeExample(const QString& name);
    QString file(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    TForm1* form_ = nullptr;
    std::optional<TForm1TestPeer> ui_;
    ScriptedDialogs* dialogs_ = nullptr;
    SecondaryWindows windows_;
    QString startFolder_;
};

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

void MainWindowTest::startState() {
    QCOMPARE(form_->windowTitle(), utf8("Vorlen - Versão 0.9 - ") + utf8(vorlen::product::kMakerNotice));
    for (const QListView* list : {ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho}) {
        QCOMPARE(list->model()->rowCount(), 0);
        QCOMPARE(selectedRow(list), -1);
    }
    QCOMPARE(ui_->table().ArquivoAtual(), std::string("Nenhum.dat"));
    QVERIFY(ui_->table().SemNome());
    QVERIFY(QFileInfo(QString::fromStdString(ui_->scratch().path())).isDir());
}

void MainWindowTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1" << QRect(56, 24, 149, 32) << utf8("Identificação");
    QTest::newRow("Label2") << "Label2" << QRect(264, 24, 46, 32) << "Tipo";
    QTest::newRow("Label3") << "Label3" << QRect(360, 24, 97, 32) << "Tamanho";
    QTest::newRow("ListDAT") << "ListDAT" << QRect(24, 72, 209, 321) << QString();
    QTest::newRow("ListTipo") << "ListTipo" << QRect(264, 72, 49, 321) << QString();
    QTest::newRow("ListTamanho") << "ListTamanho" << QRect(344, 72, 129, 321) << QString();
    QTest::newRow("BtnAdd") << "BtnAdd" << QRect(504, 72, 105, 33) << "Adicionar";
    QTest::newRow("BtnRem") << "BtnRem" << QRect(504, 144, 105, 33) << "Remover";
    QTest::newRow("BtnExt") << "BtnExt" << QRect(504, 216, 105, 33) << "Extrair";
    QTest::newRow("BtnVer") << "BtnVer" << QRect(504, 288, 105, 33) << "Visualizar";
    QTest::newRow("BtnSair") << "BtnSair" << QRect(504, 360, 105, 33) << "Sair";
}

void MainWindowTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), form_->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
}

void MainWindowTest::frameAndFonts() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QCOMPARE(form_->centralWidget()->size(), QSize(632, 424));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY((form_->geometry().center() - form_->screen()->availableGeometry().center()).manhattanLength() <=
            2);
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 13);
    QCOMPARE(ui_->BtnAdd->font().family(), QString("MS Sans Serif"));
    QCOMPARE(ui_->ListDAT->font().pixelSize(), 13);

    const QList<QPair<QLabel*, QColor>> headings{
        {ui_->Label1, QColor(255, 0, 0)}, {ui_->Label2, QColor(0, 0, 255)}, {ui_->Label3, QColor(0, 128, 0)}};
    for (const auto& [label, color] : headings) {
        QCOMPARE(label->font().family(), QString("Comic Sans MS"));
        QCOMPARE(label->font().pixelSize(), 23);
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), color);
    }

    // Rows are 16 pixels high, one selection at most, in the order added.
    ui_->table().appendAdded("/x/b", "B", "---", 1);
    ui_->table().appendAdded("/x/a", "A", "---", 2);
    for (QListView* list : {ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho}) {
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), 16);
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).top(),
                 list->visualRect(list->model()->index(0, 0)).top() + 16);
    }
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"B", "A"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"1", "2"}));
}

void MainWindowTest::menus() {
    auto texts = [](const QMenu* menu) {
        QStringList out;
        for (const QAction* action : menu->actions()) {
            out << (action->isSeparator() ? QString("-") : action->text());
            if (!action->shortcut().isEmpty()) out << "shortcut!";
        }
        return out;
    };
    QStringList bar;
    for (const QAction* action : form_->menuBar()->actions()) bar << action->text();
    QCOMPARE(bar, QStringList({"&Arquivo", "A&juda"}));
    QCOMPARE(texts(ui_->MenuArquivo), QStringList({"&Novo", "&Abrir", "&Salvar", "Salvar &Como", "-",
                                                   utf8("&Informações"), "-", "Sai&r"}));
    QCOMPARE(texts(ui_->MenuAjuda), QStringList({utf8("&Instruções"), "&Formato DAT", "-", "&Sobre"}));
    QCOMPARE(texts(ui_->PopupMenu1), QStringList({"&Remover", "&Extrair", "&Visualizar", "-", "&Sair"}));
    QCOMPARE(ui_->MenuArquivoSalvarComo->objectName(), QString("MenuArquivoSalvarComo"));
    QCOMPARE(ui_->N4->objectName(), QString("N4"));
    for (const QPushButton* button : form_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        QVERIFY(!button->text().contains('&'));
}

void MainWindowTest::focusOrder() {
    const QList<QWidget*> expected{ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho, ui_->BtnAdd,
                                   ui_->BtnRem,  ui_->BtnExt,   ui_->BtnSair,     ui_->BtnVer};
    QList<QWidget*> seen;
    QWidget* widget = ui_->ListDAT;
    do {
        if (expected.contains(widget) && !seen.contains(widget)) seen << widget;
        widget = widget->nextInFocusChain();
    } while (widget != ui_->ListDAT && seen.size() < expected.size());
    QCOMPARE(seen, expected);
}

void MainWindowTest::fileDialogs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("confirmsOverwrite");
    QTest::newRow("AddDlg") << "AddDlg"
                            << "Adicionar arquivo"
                            << "Todos os arquivos (*.*)"
                            << "" << false << false;
    QTest::newRow("OpenDialog1") << "OpenDialog1"
                                 << "Abrir arquivo DAT"
                                 << "Arquivos DAT (*.dat)"
                                 << "dat" << false << false;
    QTest::newRow("SaveDialog1") << "SaveDialog1"
                                 << "Salvar arquivo DAT"
                                 << "Arquivos DAT (*.dat)"
                                 << "dat" << true << false;
    QTest::newRow("ExtDialog") << "ExtDialog"
                               << "Extrair para arquivo"
                               << "Todos os Arquivos (*.*)"
                               << "" << true << true;
}

void MainWindowTest::fileDialogs() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QFETCH(bool, saving);
    QFETCH(bool, confirmsOverwrite);
    LazyFileDialog* lazy[] = {&ui_->AddDlg, &ui_->OpenDialog1, &ui_->SaveDialog1, &ui_->ExtDialog};
    QFileDialog* dialog = nullptr;
    for (LazyFileDialog* slot : lazy) {
        // None is made before it is used, then always the same one.
        QCOMPARE(slot->made(), nullptr);
        if (slot->get()->objectName() == name) dialog = slot->get();
    }
    QVERIFY(dialog);
    QCOMPARE(form_->findChild<QFileDialog*>(name), dialog);
    QCOMPARE(dialog->windowTitle(), title);
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->defaultSuffix(), suffix);
    QCOMPARE(dialog->acceptMode(), saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted.
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->testOption(QFileDialog::DontConfirmOverwrite), !confirmsOverwrite);
    QCOMPARE(dialog->nameFilters().size(), 1);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->itemText(0), filter);

    // "All files" also lists names without a dot.
    writeFile(file("LEIAME"), "x");
    writeFile(file("dados.dat"), "x");
    writeFile(file("outro.txt"), "x");
    QDir folder(dir_->path());
    folder.setNameFilters(dialog->nameFilters().first().section('(', -1).chopped(1).split(' '));
    const QStringList listed = folder.entryList(QDir::Files);
    QCOMPARE(listed.contains("LEIAME"), filter.contains("*.*"));
    QVERIFY(listed.contains("dados.dat"));
}

void MainWindowTest::selectionFollowsListDAT() {
    for (int i = 0; i < 5; ++i)
        ui_->table().appendAdded("/x/" + std::to_string(i), std::string{'E', static_cast<char>('0' + i)},
                                 "---", i);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    selectRow(ui_->ListDAT, 3);
    QCOMPARE(selectedRow(ui_->ListTipo), 3);
    QCOMPARE(selectedRow(ui_->ListTamanho), 3);

    // A click in a follower is put back to ListDAT's row; ListDAT stays.
    const QRect row1 = ui_->ListTipo->visualRect(ui_->ListTipo->model()->index(1, 0));
    QTest::mouseClick(ui_->ListTipo->viewport(), Qt::LeftButton, {}, row1.center());
    QTRY_COMPARE(selectedRow(ui_->ListTipo), 3);
    QCOMPARE(selectedRow(ui_->ListDAT), 3);

    // Rows that move under the selection take it along in the three lists;
    // when the selected row goes, where Qt moves the selection is followed.
    ui_->table().moveEntry(0, 4);
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"E1", "E2", "E3", "E4", "E0"}));
    QCOMPARE(selectedRow(ui_->ListDAT), 2);
    QTRY_COMPARE(selectedRow(ui_->ListTipo), 2);
    QCOMPARE(selectedRow(ui_->ListTamanho), 2);
    ui_->table().deleteEntry(2);
    QTRY_COMPARE(selectedRow(ui_->ListTipo), selectedRow(ui_->ListDAT));
    QCOMPARE(selectedRow(ui_->ListTamanho), selectedRow(ui_->ListDAT));
    ui_->table().appendAdded("/x/5", "E5", "---", 5);
    QCOMPARE(selectedRow(ui_->ListTipo), selectedRow(ui_->ListDAT));
    QCOMPARE(selectedRow(ui_->ListTamanho), selectedRow(ui_->ListDAT));
    selectRow(ui_->ListDAT, 3);
    QCOMPARE(selectedRow(ui_->ListTamanho), 3);

    ui_->ListDAT->selectionModel()->clearSelection();
    QTRY_COMPARE(selectedRow(ui_->ListTipo), -1);
    QCOMPARE(selectedRow(ui_->ListTamanho), -1);
    QCOMPARE(selectedRow(ui_->ListDAT), -1);
}

void MainWindowTest::popupKeepsSelection() {
    for (const char* id : {"A", "B", "C"}) ui_->table().appendAdded(std::string("/x/") + id, id, "---", 1);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QListView* list = ui_->ListDAT;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(2, 0)).center());
    QCOMPARE(ui_->selectedEntry(), 2);

    // Through the window, as the platform delivers it, so that Qt also
    // makes the context menu event of the press.
    const QPoint row0 = list->viewport()->mapTo(form_, list->visualRect(list->model()->index(0, 0)).center());
    QTest::mousePress(form_->windowHandle(), Qt::RightButton, {}, row0);
    QTest::mouseRelease(form_->windowHandle(), Qt::RightButton, {}, row0);
    QTRY_VERIFY(ui_->PopupMenu1->isVisible());
    QCOMPARE(ui_->selectedEntry(), 2);
    ui_->PopupMenu1->hide();

    ui_->PopUpRemover->trigger();
    QCOMPARE(rowsOf(list), QStringList({"A", "B"}));
    QCOMPARE(ui_->selectedEntry(), -1);
    QVERIFY(dialogs_->boxes.isEmpty());
    ui_->PopUpRemover->trigger();
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Warning, utf8("Erro! Nenhuma seleção foi feita!")}}));
    QCOMPARE(rowsOf(list), QStringList({"A", "B"}));
}

void MainWindowTest::mainRoadByteForByte() {
    const QByteArray logo = "BM\x01\x02\x03", tema = "MThd", leiame = "texto\r\n";
    writeFile(file("logo.bmp"), logo);
    writeFile(file("tema.mid"), tema);
    writeFile(file("LEIAME"), leiame);

    add(file("logo.bmp"));
    add(file("tema.mid"));
    add(file("LEIAME"));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "TEMA_MID", "LEIAME"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "MID", "---"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"5", "4", "7"}));

    // Save asks for a name the first time.
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->asked.last(), QString("SaveDialog1"));
    QCOMPARE(readAll(file("dados.dat")), archiveOf({{2, logo}, {3, tema}, {0, leiame}}));
    QCOMPARE(readAll(file("dados.inc")), QByteArray("LOGO_BMP\r\nTEMA_MID\r\nLEIAME\r\n"));
    QVERIFY(!ui_->table().SemNome());

    ui_->MenuArquivoNovo->trigger();
    QCOMPARE(ui_->ListDAT->model()->rowCount(), 0);
    QVERIFY(ui_->table().SemNome());

    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    QCOMPARE(dialogs_->asked.last(), QString("OpenDialog1"));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "TEMA_MID", "LEIAME"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "MID", "---"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"5", "4", "7"}));
    QCOMPARE(ui_->table().ArquivoAtual(), file("dados.dat").toStdString());
    QVERIFY(!ui_->table().SemNome());

    selectRow(ui_->ListDAT, 1);
    ui_->BtnRem->click();
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME"}));

    // Named now: Save writes in place without asking.
    const int asked = dialogs_->asked.size();
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->asked.size(), asked);
    QCOMPARE(readAll(file("dados.dat")), archiveOf({{2, logo}, {0, leiame}}));
    QCOMPARE(readAll(file("dados.inc")), QByteArray("LOGO_BMP\r\nLEIAME\r\n"));

    selectRow(ui_->ListDAT, 1);
    dialogs_->answers << file("saida.txt");
    ui_->BtnExt->click();
    QCOMPARE(dialogs_->asked.last(), QString("ExtDialog"));
    QCOMPARE(readAll(file("saida.txt")), leiame);
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Information, utf8("Arquivo extraído com sucesso!")}}));
}

void MainWindowTest::failureShowsErrorBox() {
    add(file("a.bmp"));  // missing
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));
    QCOMPARE(ui_->ListDAT->model()->rowCount(), 0);

    writeFile(file("a.bmp"), "BM");
    add(file("a.bmp"));
    dialogs_->boxes.clear();
    dialogs_->answers << file("nada.dat");
    ui_->MenuArquivoAbrir->trigger();
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));
    // The run goes on, with the table as it was.
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP"}));
    QCOMPARE(ui_->table().ArquivoAtual(), std::string("Nenhum.dat"));
    QVERIFY(ui_->table().SemNome());
    selectRow(ui_->ListDAT, 0);
    QCOMPARE(selectedRow(ui_->ListTamanho), 0);
}

void MainWindowTest::warnings() {
    writeFile(file("texto.dat"), "isto nao e um arquivo DAT");
    writeFile(file("som.wav"), "RIFF");
    const QString noSelection = utf8(vorlen::msg::kNoSelection);

    ui_->BtnRem->click();
    ui_->BtnExt->click();
    ui_->BtnVer->click();
    dialogs_->answers << file("texto.dat");
    ui_->MenuArquivoAbrir->trigger();
    add(file("som.wav"));
    selectRow(ui_->ListDAT, 0);
    ui_->PopUpExtrair->trigger();

    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({
                                  {BoxKind::Warning, noSelection},
                                  {BoxKind::Warning, noSelection},
                                  {BoxKind::Warning, noSelection},
                                  {BoxKind::Warning, utf8("Erro! Arquivo Inválido!")},
                                  {BoxKind::Warning, utf8("Este arquivo não precisa ser extraído!")},
                              }));
    // Extract stopped before its dialog.
    QCOMPARE(dialogs_->asked, QStringList({"OpenDialog1", "AddDlg"}));
}

void MainWindowTest::saveAsksAndCancelChangesNothing() {
    writeFile(file("a.bmp"), "BM");
    add(file("a.bmp"));
    const QStringList before = QDir(dir_->path()).entryList(QDir::Files);
    dialogs_->answers << std::nullopt;
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->asked.last(), QString("SaveDialog1"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), before);
    QVERIFY(ui_->table().SemNome());
    QCOMPARE(ui_->table().ArquivoAtual(), std::string("Nenhum.dat"));
    QCOMPARE(ui_->table().ListNomes().at(0), file("a.bmp").toStdString());
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::dialogsOfferLastName() {
    dialogs_->answers << file("um.dat") << file("dois.dat");
    ui_->MenuArquivoSalvarComo->trigger();
    ui_->MenuArquivoSalvarComo->trigger();
    QCOMPARE(dialogs_->offered.value(1), file("um.dat"));
    QVERIFY(QFile::exists(file("dois.dat")));
    QCOMPARE(ui_->table().ArquivoAtual(), file("dois.dat").toStdString());
    QCOMPARE(QDir::currentPath(), dir_->path());
}

void MainWindowTest::rowsFollowWithoutReset() {
    writeFile(file("a.bmp"), "BM");
    QAbstractItemModel* model = ui_->ListDAT->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    add(file("a.bmp"));
    add(file("a.bmp"));
    selectRow(ui_->ListDAT, 0);
    ui_->BtnRem->click();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 2);
    QCOMPARE(removals.count(), 1);
}

void MainWindowTest::viewGoesThroughScratchFolder() {
    writeFile(file("dados.dat"), archiveOf({{0, "abc"}, {1, "PCX"}}));
    writeFile(file("dados.inc"), "OUTRO\r\nCAPA_PCX\r\n");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    QListView* list = ui_->ListDAT;
    const QPoint row0 = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row0);
    selectRow(list, 1);
    ui_->Visualizar1->trigger();
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Warning, utf8(vorlen::msg::kUnknownType)},
                                          {BoxKind::Warning, utf8(vorlen::msg::kNoPcx)}}));
    // The entry's bytes went to the run's private folder, not the working one.
    const QString scratch = QString::fromStdString(ui_->scratch().path());
    QCOMPARE(readAll(scratch + "/$$$vtemp.---"), QByteArray("abc"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({"dados.dat", "dados.inc"}));
    form_->close();
    QVERIFY(!QFileInfo::exists(scratch));
}

void MainWindowTest::secondaryWindows() {
    // Without a help file the error box tells so, and the run goes on.
    ui_->MenuAjudaInstrucoes->trigger();
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));
    QVERIFY(!windows_.FormAjuda->isVisible());

    writeFile(file("dat.txt"), "Formato\r\n");
    ui_->MenuAjudaFormato->trigger();
    QVERIFY(windows_.FormAjuda->isVisible());
    ui_->MenuArquivoInfo->trigger();
    QVERIFY(windows_.FormInfo->isVisible());
    ui_->MenuAjudaSobre->trigger();
    QVERIFY(windows_.AboutBox->isVisible());
    QCOMPARE(dialogs_->boxes.size(), 1);
    for (QWidget* window :
         {static_cast<QWidget*>(windows_.FormAjuda), static_cast<QWidget*>(windows_.FormInfo),
          static_cast<QWidget*>(windows_.AboutBox)})
        window->hide();
}

void MainWindowTest::messageBoxes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::newRow("warning") << int(BoxKind::Warning) << "Warning" << int(QMessageBox::Warning);
    QTest::newRow("information") << int(BoxKind::Information) << "Information"
                                 << int(QMessageBox::Information);
    QTest::newRow("error") << int(BoxKind::Error) << applicationTitle() << int(QMessageBox::Critical);
}

void MainWindowTest::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    const QString text = "<b>/tmp/x.dat</b>";
    auto box = makeMessageBox(BoxKind(kind), text);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    QCOMPARE(box->defaultButton(), box->buttons().first());
    QCOMPARE(box->escapeButton(), box->buttons().first());
}

void MainWindowTest::applicationTitleRule_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/vorlen"
                               << "vorlen";
    QTest::newRow("capital first") << "/opt/Vorlen.bin"
                                   << "Vorlen";
    QTest::newRow("all capitals") << "C:/JOGO/VORLEN.EXE"
                                  << "Vorlen";
    QTest::newRow("from the first dot") << "./meu.prog.bin"
                                        << "meu";
    QTest::newRow("mixed case") << "/opt/vorLEN-2"
                                << "vorlen-2";
}

void MainWindowTest::applicationTitleRule() {
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(executable), title);
    QCOMPARE(applicationTitle(), QString("tst_mainwindow"));
}

void MainWindowTest::listsScrollTogether() {
    constexpr int kEntries = 2000;
    QList<QPair<int, QByteArray>> entries;
    QByteArray listing;
    for (int i = 0; i < kEntries; ++i) {
        entries.append({0, QByteArray::number(i)});
        listing += "E" + QByteArray::number(i) + "\r\n";
    }
    writeFile(file("grande.dat"), archiveOf(entries));
    writeFile(file("grande.inc"), listing);
    dialogs_->answers << file("grande.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    // The wheel over any list, its scroll bar, its keys: the other two follow.
    int last = 0;
    for (QListView* list : {ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho}) {
        turnWheel(list->viewport(), 2);
        const QList<int> rows = firstShownRows(*ui_);
        QVERIFY2(rows.first() > last, qPrintable(list->objectName()));
        QCOMPARE(rows, QList<int>(3, rows.first()));
        last = rows.first();
    }
    ui_->ListTamanho->verticalScrollBar()->setValue(1000);
    QCOMPARE(firstShownRows(*ui_), QList<int>(3, 1000));
    ui_->ListDAT->setFocus();
    QTest::keyClick(ui_->ListDAT, Qt::Key_End);
    QCOMPARE(ui_->selectedEntry(), kEntries - 1);
    const QList<int> bottom = firstShownRows(*ui_);
    QVERIFY(bottom.first() > kEntries - 30);
    QCOMPARE(bottom, QList<int>(3, bottom.first()));
    for (int page = 0; page < 2; ++page) QTest::keyClick(ui_->ListDAT, Qt::Key_PageUp);
    QVERIFY(firstShownRow(ui_->ListDAT) < bottom.first());
    QCOMPARE(firstShownRows(*ui_), QList<int>(3, firstShownRow(ui_->ListDAT)));
    QTest::keyClick(ui_->ListDAT, Qt::Key_Home);
    QCOMPARE(firstShownRows(*ui_), QList<int>({0, 0, 0}));
    // Rows removed below the view pull all three lists up alike.
    ui_->ListDAT->verticalScrollBar()->setValue(ui_->ListDAT->verticalScrollBar()->maximum());
    for (int i = 0; i < 5; ++i) {
        selectRow(ui_->ListDAT, ui_->ListDAT->model()->rowCount() - 1);
        ui_->BtnRem->click();
    }
    QTRY_COMPARE(firstShownRows(*ui_), QList<int>(3, firstShownRow(ui_->ListDAT)));

    // A table opened anew starts at its first row.
    dialogs_->answers << file("grande.dat");
    ui_->MenuArquivoAbrir->trigger();
    QTRY_COMPARE(firstShownRows(*ui_), QList<int>({0, 0, 0}));
    ui_->ListTipo->verticalScrollBar()->setValue(500);
    ui_->MenuArquivoNovo->trigger();
    ui_->table().appendAdded("/x/a", "A", "---", 1);
    QTRY_COMPARE(firstShownRows(*ui_), QList<int>({0, 0, 0}));
}

void MainWindowTest::longRowsShowTheirStart() {
    // A listing line of megabytes: the list shows its start, the table keeps it all.
    const std::string identifier(8 << 20, 'A');
    ui_->table().appendAdded("/x/a", identifier, "---", 1);
    const QString shown = ui_->ListDAT->model()->index(0, 0).data().toString();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() <= 1000);
    QCOMPARE(shown, QString(shown.size(), QLatin1Char('A')));
    QCOMPARE(ui_->table().ListDAT().at(0), identifier);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QVERIFY(!ui_->ListDAT->grab().isNull());
}

void MainWindowTest::boxesInFrontAndCentred() {
    // The real boxes, with the main window in a corner of the screen.
    TForm1 window;
    window.useWindows(windows_);
    const TForm1TestPeer ui(window);
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    auto centred = [&](const ShownBox& box) { return (box.centre - screenCentre).manhattanLength() <= 4; };

    // Remover with nothing selected warns in the middle of the screen.
    ShownBox box = answerBox([&] { ui.BtnRem->click(); });
    QCOMPARE(box.text, utf8(vorlen::msg::kNoSelection));
    QCOMPARE(box.transientFor, window.windowHandle());
    QVERIFY(!box.keptOnTop);
    QVERIFY(box.focused);
    QVERIFY(centred(box));

    // The viewer stays on top, so a box stands above it, also when the
    // command ran in the main window.
    windows_.FormFigura->show();
    QVERIFY(QTest::qWaitForWindowActive(windows_.FormFigura));
    box = answerBox([&] { ui.guarded([] { throw vorlen::deviceFailure("No sound output device"); }); });
    QCOMPARE(box.text, QString("No sound output device."));
    QCOMPARE(box.transientFor, windows_.FormFigura->windowHandle());
    QVERIFY(box.keptOnTop);
    QVERIFY(box.focused);
    QVERIFY(centred(box));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box = answerBox([&] { ui.BtnVer->click(); });
    QCOMPARE(box.transientFor, windows_.FormFigura->windowHandle());
    QVERIFY(box.keptOnTop);
    QVERIFY(box.focused);

    windows_.FormFigura->hide();
}

void MainWindowTest::escapeHidesSecondaryWindows() {
    writeFile(file("dat.txt"), "Formato\r\n");
    ui_->MenuAjudaFormato->trigger();
    ui_->MenuArquivoInfo->trigger();
    windows_.FormFigura->show();
    for (QWidget* window :
         {static_cast<QWidget*>(windows_.FormAjuda), static_cast<QWidget*>(windows_.FormInfo),
          static_cast<QWidget*>(windows_.FormFigura)}) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::completerGivesTheChosenFile() {
    QVERIFY(QDir(dir_->path()).mkpath("dados"));
    QVERIFY(QDir(dir_->path()).mkpath("dados.old"));
    writeFile(file("dados/LEIAME"), "novo");
    writeFile(file("dados.old/leiame"), "velho");
    QPointer<QAbstractItemView> popup;
    // The dialog's name line, once the dialog has the keyboard.
    auto nameLine = [&popup](QFileDialog& dialog) -> QLineEdit* {
        auto* line = dialog.findChild<QLineEdit*>("fileNameEdit");
        if (!line || !line->completer() || !QTest::qWaitForWindowActive(&dialog)) return nullptr;
        popup = line->completer()->popup();
        return line;
    };

    // Add dados/LEIAME, so that the dialog is left in .../dados.
    dialogs_->typing << [&](QFileDialog& dialog) {
        QLineEdit* line = nameLine(dialog);
        QVERIFY(line);
        line->setText(file("dados/LEIAME"));
        QTest::keyClick(line, Qt::Key_Return);
    };
    ui_->BtnAdd->click();

    // Type the whole path of dados.old/leiame, take the completer's
    // suggestion with Down, and Enter.
    dialogs_->typing << [&](QFileDialog& dialog) {
        QLineEdit* line = nameLine(dialog);
        QVERIFY(line);
        QCOMPARE(dialog.directory().absolutePath(), file("dados"));
        line->clear();
        QTest::keyClicks(line, file("dados.old/leiame"));
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    };
    ui_->BtnAdd->click();

    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>());
    QCOMPARE(ui_->table().ListNomes().rows(),
             std::vector<std::string>(
                 {file("dados/LEIAME").toStdString(), file("dados.old/leiame").toStdString()}));
    // The list of suggestions went with the dialog.
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
}

void MainWindowTest::qtTextsInPortuguese() {
    std::unique_ptr<QTranslator> translation = qtTranslation();
    if (!translation) QSKIP("Qt's Brazilian Portuguese translation is not installed");
    QApplication::installTranslator(translation.get());
    TForm1 window(std::make_unique<ScriptedDialogs>());
    const TForm1TestPeer ui(window);

    auto* cancel = ui.AddDlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QString("Cancelar"));
    // The product's own texts stay as they are.
    QCOMPARE(ui.ExtDialog->windowTitle(), QString("Extrair para arquivo"));
    QCOMPARE(ui.ExtDialog->findChild<QComboBox*>("fileTypeCombo")->itemText(0),
             QString("Todos os Arquivos (*.*)"));
    auto box = makeMessageBox(BoxKind::Warning, "texto");
    QCOMPARE(box->windowTitle(), QString("Warning"));
    QCOMPARE(box->buttons().first()->text(), QString("OK"));
    QApplication::removeTranslator(translation.get());
}

void MainWindowTest::exitCommands_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"BtnSair", "MenuArquivoSair", "PopUpSair", "close box"})
        QTest::newRow(how) << how;
}

void MainWindowTest::exitCommands() {
    QFETCH(QString, how);
    // A file of the old scratch names in the working folder is not ours to delete.
    writeFile(file("$$$vtemp.bmp"), "x");
    const QString scratch = QString::fromStdString(ui_->scratch().path());
    writeFile(scratch + "/$$$vtemp.---", "y");
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QSignalSpy closed(form_, &TForm1::closed);

    if (how == "BtnSair")
        ui_->BtnSair->click();
    else if (how == "MenuArquivoSair")
        ui_->MenuArquivoSair->trigger();
    else if (how == "PopUpSair")
        ui_->PopUpSair->trigger();
    else
        form_->close();

    QCOMPARE(closed.count(), 1);
    QVERIFY(!form_->isVisible());
    QVERIFY(!QFileInfo::exists(scratch));
    QVERIFY(QFile::exists(file("$$$vtemp.bmp")));
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::openFileGivenAtStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("opened");  // the archive that is then ArquivoAtual, or none
    QTest::addColumn<int>("box");         // -1: none
    QTest::addColumn<QString>("text");
    const int none = -1, warning = int(BoxKind::Warning), error = int(BoxKind::Error);
    QTest::newRow("no file") << QStringList() << "" << none << "";
    // Relative to the working folder, and only the first one counts.
    QTest::newRow("archive") << QStringList({"dados.dat", "texto.dat"}) << "dados.dat" << none << "";
    QTest::newRow("no archive") << QStringList({"texto.dat", "dados.dat"}) << "" << warning
                                << utf8("Erro! Arquivo Inválido!");
    QTest::newRow("missing") << QStringList({"nada.dat"}) << "" << error << "File not found.";
    QTest::newRow("options are no files")
        << QStringList({"-x.dat", "dados.dat"}) << "dados.dat" << none << "";
    QTest::newRow("after --, files") << QStringList({"--", "-x.dat"}) << "-x.dat" << none << "";
}

void MainWindowTest::openFileGivenAtStart() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, opened);
    QFETCH(int, box);
    QFETCH(QString, text);
    writeExample("dados");
    writeExample("-x");
    writeFile(file("texto.dat"), "isto nao e um arquivo DAT");
    std::vector<std::string> argv;
    for (const QString& argument : arguments) argv.push_back(argument.toStdString());

    form_->openFromCommandLine(argv);

    const auto& table = ui_->table();
    // Made absolute against the working folder as the system gives it.
    QCOMPARE(QString::fromStdString(table.ArquivoAtual()),
             opened.isEmpty() ? "Nenhum.dat" : QDir::currentPath() + "/" + opened);
    QCOMPARE(table.SemNome(), opened.isEmpty());
    QCOMPARE(rowsOf(ui_->ListDAT), opened.isEmpty() ? QStringList() : QStringList({"LOGO_BMP", "LEIAME"}));
    QCOMPARE(dialogs_->boxes,
             box < 0 ? QList<ScriptedDialogs::Box>() : QList<ScriptedDialogs::Box>({{BoxKind(box), text}}));
}

void MainWindowTest::droppedFilesAreAddedInOrder() {
    writeFile(file("a.bmp"), "BM");
    writeFile(file("c.wav"), "RIFF");
    auto urls = [this](const QStringList& names) {
        QList<QUrl> out;
        for (const QString& name : names) out << QUrl::fromLocalFile(file(name));
        return out;
    };

    // Anything but local files is refused as it comes in.
    QMimeData web, text;
    web.setUrls(urls({"a.bmp"}) << QUrl("https://example.org/c.wav"));
    text.setText(file("a.bmp"));
    QVERIFY(!dropOnWindow(web));
    QVERIFY(!dropOnWindow(text));

    // Added one by one up to the first that fails; that one is reported.
    QMimeData three;
    three.setUrls(urls({"a.bmp", "b.mid", "c.wav"}));
    QVERIFY(dropOnWindow(three));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP"}));
    QCOMPARE(ui_->table().ListNomes().rows(), std::vector<std::string>({file("a.bmp").toStdString()}));
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));

    dialogs_->boxes.clear();
    writeFile(file("b.mid"), "MThd");
    QVERIFY(dropOnWindow(three));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP", "A_BMP", "B_MID", "C_WAV"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "BMP", "MID", "WAV"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"2", "2", "4", "4"}));
    QVERIFY(dialogs_->boxes.isEmpty());
    QVERIFY(ui_->table().SemNome());
}

void MainWindowTest::droppedArchiveIsOpened() {
    writeExample("dados");
    writeFile(file("a.bmp"), "BM");
    add(file("a.bmp"));

    QMimeData archive;
    archive.setUrls({QUrl::fromLocalFile(file("dados.dat"))});
    QVERIFY(dropOnWindow(archive));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME"}));
    QCOMPARE(ui_->table().ArquivoAtual(), file("dados.dat").toStdString());
    QVERIFY(!ui_->table().SemNome());

    // Among other files an archive is one more file to add.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(file("a.bmp")), QUrl::fromLocalFile(file("dados.dat"))});
    QVERIFY(dropOnWindow(two));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME", "A_BMP", "DADOS_DAT"}));
    QCOMPARE(ui_->table().ArquivoAtual(), file("dados.dat").toStdString());

    // A single file that is no archive is added, not refused as Open would.
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(file("dados.inc"))});
    QVERIFY(dropOnWindow(one));
    QCOMPARE(rowsOf(ui_->ListDAT).last(), QString("DADOS_INC"));
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::namesThatAreNotUtf8KeepTheirBytes() {
    // "été.wav" written in Latin-1, as an old disc or archive leaves it.
    const QByteArray path = QFile::encodeName(dir_->path()) + "/\xE9t\xE9.wav";
    std::ofstream(path.toStdString(), std::ios::binary) << "RIFF";
    // QTemporaryDir cannot remove a name that QString cannot hold.
    struct Remove {
        QByteArray path;
        ~Remove() { std::remove(path.constData()); }
    } remove{path};
    const QByteArray url = "file://" + path.toPercentEncoding("/");
    QVERIFY(url.endsWith("/%E9t%E9.wav"));

    // Dropped as another program sends it: a line of text/uri-list.
    QMimeData dropped;
    dropped.setData("text/uri-list", url + "\r\n");
    QVERIFY(dropOnWindow(dropped));
    QVERIFY(dialogs_->boxes.isEmpty());
    QCOMPARE(ui_->table().ListNomes().rows(), std::vector<std::string>({path.toStdString()}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"4"}));

    // Dragged out again, the same bytes.
    const std::unique_ptr<QMimeData> data = ui_->entryDragData(0);
    QVERIFY(data);
    QCOMPARE(data->data("text/uri-list").trimmed(), url);
}

void MainWindowTest::dragEntryOut() {
    writeExample("dados");
    writeFile(file("a.bmp"), "BM");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    add(file("a.bmp"));
    const QString scratch = QString::fromStdString(ui_->scratch().path());
    // The names of the drag copies in the scratch folder.
    auto copies = [&scratch] {
        QStringList out;
        for (QDirIterator it(scratch, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            out << QFileInfo(it.next()).fileName();
        out.sort();
        return out;
    };
    // What a drop would be given; a refusal's box shows from the event loop.
    auto offered = [this](int entry) {
        const std::unique_ptr<QMimeData> data = ui_->entryDragData(entry);
        const QList<QUrl> urls = data->urls();
        QCoreApplication::processEvents();
        return urls;
    };

    // An added entry: its own file.
    QCOMPARE(offered(2), QList<QUrl>({QUrl::fromLocalFile(file("a.bmp"))}));
    // An archive entry: a copy of its bytes under extract-all's name.
    const QList<QUrl> logo = offered(0);
    QCOMPARE(logo.size(), 1);
    QVERIFY(logo.first().isLocalFile());
    QCOMPARE(QFileInfo(logo.first().toLocalFile()).fileName(), QString("LOGO.bmp"));
    QCOMPARE(readAll(logo.first().toLocalFile()), QByteArray("BM\x01"));
    QVERIFY(logo.first().toLocalFile().startsWith(scratch + "/"));

    // The gesture: a left press on a row and a move beyond the drag distance.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QWidget* viewport = ui_->ListDAT->viewport();
    auto mouse = [viewport](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPoint row1 = ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(1, 0)).center();
    const QPoint far = row1 + QPoint(QApplication::startDragDistance() + 1, 0);
    const QPoint near = row1 + QPoint(QApplication::startDragDistance() / 2, 0);
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        mouse(QEvent::MouseButtonPress, button, button, row1);
        mouse(QEvent::MouseMove, Qt::NoButton, button, near);
        QCOMPARE(copies(), QStringList({"LOGO.bmp"}));
        mouse(QEvent::MouseMove, Qt::NoButton, button, far);
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, far);
    }
    QCOMPARE(ui_->selectedEntry(), 1);
    QVERIFY(dialogs_->boxes.isEmpty());
    // No drop asked for that drag's file (there is nowhere to drop here), so
    // nothing was copied for it.
    QCOMPARE(copies(), QStringList({"LOGO.bmp"}));
    // Only the last drag's copy stays, which its drop may still be reading.
    QCOMPARE(offered(1).size(), 1);
    QCOMPARE(copies(), QStringList({"LEIAME"}));
    for (int drag = 0; drag < 5; ++drag) QCOMPARE(offered(0).size(), 1);
    QCOMPARE(copies(), QStringList({"LOGO.bmp"}));

    // Refused as Extract refuses once another program has changed the archive.
    writeFile(file("dados.dat"), archiveOf({{2, "BM\x02"}, {0, "outro"}}));
    QVERIFY(offered(0).isEmpty());
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Warning, utf8(vorlen::msg::kArchiveChanged)}}));

    // What is left goes with the window.
    form_->close();
    QVERIFY(!QFileInfo::exists(scratch));
}

void MainWindowTest::renameInPlace_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");  // null: left as the editor showed it
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("stored");  // the row's identifier afterwards, as the table holds it
    QTest::addColumn<QString>("warning");
    // The rows: LOGO_BMP, LEIAME, A_BMP, A_BMP.
    QTest::newRow("Enter keeps it, as typed")
        << 1 << utf8("Leia-me já") << int(Qt::Key_Return) << QByteArray("Leia-me j\xE1") << QString();
    QTest::newRow("Windows-1252 beyond Latin-1")
        << 0 << utf8("€uro") << int(Qt::Key_Enter) << QByteArray("\x80uro") << QString();
    QTest::newRow("Escape drops it") << 1 << "OUTRO" << int(Qt::Key_Escape) << QByteArray("LEIAME")
                                     << QString();
    QTest::newRow("a duplicate is refused") << 1 << "LOGO_BMP" << int(Qt::Key_Return) << QByteArray("LEIAME")
                                            << utf8(vorlen::msg::kIdentifierTaken);
    QTest::newRow("a repeat left as it was")
        << 3 << QString() << int(Qt::Key_Return) << QByteArray("A_BMP") << QString();
    QTest::newRow("a name the listing cannot hold")
        << 1 << utf8("日本") << int(Qt::Key_Return) << QByteArray("LEIAME")
        << utf8(vorlen::msg::kIdentifierNotStorable);
}

void MainWindowTest::renameInPlace() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QByteArray, stored);
    QFETCH(QString, warning);
    writeExample("dados");
    writeFile(file("a.bmp"), "BM");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    add(file("a.bmp"));
    add(file("a.bmp"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QStringList rows = rowsOf(ui_->ListDAT);

    selectRow(ui_->ListDAT, row);
    QLineEdit* editor = editSelected();
    QVERIFY(editor);
    QCOMPARE(editor->text(), rows.at(row));
    if (!typed.isNull()) {
        editor->selectAll();
        editor->insert(typed);
    }
    QTest::keyClick(editor, Qt::Key(key));
    QTRY_VERIFY(!ui_->ListDAT->viewport()->findChild<QLineEdit*>());
    QCoreApplication::processEvents();

    QCOMPARE(QByteArray::fromStdString(ui_->table().ListDAT().at(row)), stored);
    rows[row] = QString::fromUtf8(vorlen::cp1252ToUtf8(stored.toStdString()));
    QCOMPARE(rowsOf(ui_->ListDAT), rows);
    QCOMPARE(dialogs_->boxes, warning.isEmpty() ? QList<ScriptedDialogs::Box>()
                                                : QList<ScriptedDialogs::Box>({{BoxKind::Warning, warning}}));
    QCOMPARE(ui_->selectedEntry(), row);
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "---", "BMP", "BMP"}));
}

void MainWindowTest::moveWithKeys() {
    writeExample("dados");
    writeFile(file("a.bmp"), "BM");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    add(file("a.bmp"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    const std::string a = file("a.bmp").toStdString();
    struct Row {
        const char* identifier;
        const char* type;
        const char* size;
        std::string source;
    };
    const Row logo{"LOGO_BMP", "BMP", "3", "*"}, leiame{"LEIAME", "---", "5", "*"},
        added{"A_BMP", "BMP", "2", a};
    // The four lists side by side, and the moved entry selected in the three shown.
    auto standing = [this](const QList<Row>& expected, int selected) {
        QStringList identifiers, types, sizes;
        std::vector<std::string> sources;
        for (const Row& row : expected) {
            identifiers << row.identifier;
            types << row.type;
            sizes << row.size;
            sources.push_back(row.source);
        }
        QCOMPARE(rowsOf(ui_->ListDAT), identifiers);
        QCOMPARE(rowsOf(ui_->ListTipo), types);
        QCOMPARE(rowsOf(ui_->ListTamanho), sizes);
        QCOMPARE(ui_->table().ListNomes().rows(), sources);
        for (const QListView* list : {ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho})
            QCOMPARE(selectedRow(list), selected);
        // What a screen reader is told: the selected row, which is also the
        // current one (the focus event names it), where the entry now stands.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(ui_->ListDAT);
        QCOMPARE(reader->tableInterface()->selectedRows(), QList<int>({selected}));
        QCOMPARE(ui_->ListDAT->currentIndex().row(), selected);
    };

    selectRow(ui_->ListDAT, 0);
    keyOnList(Qt::Key_Down, Qt::ControlModifier);
    standing({leiame, logo, added}, 1);
    keyOnList(Qt::Key_Down, Qt::ControlModifier);
    standing({leiame, added, logo}, 2);
    // At the end there is nowhere to go, and nothing is said.
    keyOnList(Qt::Key_Down, Qt::ControlModifier);
    standing({leiame, added, logo}, 2);
    keyOnList(Qt::Key_Up, Qt::ControlModifier | Qt::KeypadModifier);
    standing({leiame, logo, added}, 1);
    QVERIFY(dialogs_->boxes.isEmpty());

    // With nothing selected, the keys say so as every command on the selected entry does.
    selectRow(ui_->ListDAT, -1);
    keyOnList(Qt::Key_Up, Qt::ControlModifier);
    keyOnList(Qt::Key_F2);
    QVERIFY(!ui_->ListDAT->viewport()->findChild<QLineEdit*>());
    const ScriptedDialogs::Box none{BoxKind::Warning, utf8(vorlen::msg::kNoSelection)};
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({none, none}));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LEIAME", "LOGO_BMP", "A_BMP"}));
}

void MainWindowTest::dropOnRowReplaces() {
    writeExample("dados");
    writeExample("outro");
    writeFile(file("a.bmp"), "BM");
    writeFile(file("novo.wav"), "RIFFnovo");
    writeFile(file("b.mid"), "MThd");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    add(file("a.bmp"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    auto filesOf = [this](const QStringList& names) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names) urls << QUrl::fromLocalFile(file(name));
        data->setUrls(urls);
        return data;
    };
    const QPoint belowRows(10, ui_->ListDAT->viewport()->height() - 5);
    auto* marker = ui_->ListDAT->viewport()->findChild<QWidget*>("dropMarker");
    QVERIFY(marker);

    // While a single file is over a row, the row shows that it is the target;
    // away from the rows, nothing does.
    const auto novo = filesOf({"novo.wav"});
    QVERIFY(dragOverList(*novo, rowCentre(1), false));
    QVERIFY(marker->isVisible());
    QCOMPARE(marker->geometry(), ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(1, 0)));
    QVERIFY(dragOverList(*novo, belowRows, false));
    QVERIFY(!marker->isVisible());

    // Dropped on the row, it replaces that entry's bytes: the identifier and
    // the place stay, the type follows the file.
    QVERIFY(dragOverList(*novo, rowCentre(1)));
    QVERIFY(!marker->isVisible());
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME", "A_BMP"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "WAV", "BMP"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"3", "8", "2"}));
    QCOMPARE(ui_->table().ListNomes().at(1), file("novo.wav").toStdString());

    // Whatever the file: an archive dropped on a row is that entry's new bytes.
    QVERIFY(dragOverList(*filesOf({"outro.dat"}), rowCentre(2)));
    QCOMPARE(ui_->table().ListNomes().at(2), file("outro.dat").toStdString());
    QCOMPARE(rowsOf(ui_->ListDAT).size(), 3);

    // Several files over a row mark none and are added.
    const auto two = filesOf({"a.bmp", "b.mid"});
    QVERIFY(dragOverList(*two, rowCentre(0), false));
    QVERIFY(!marker->isVisible());
    QVERIFY(dragOverList(*two, rowCentre(0)));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME", "A_BMP", "A_BMP", "B_MID"}));

    // A lone archive dropped away from the rows is opened, as on the window.
    QVERIFY(dragOverList(*filesOf({"outro.dat"}), belowRows));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME"}));
    QCOMPARE(ui_->table().ArquivoAtual(), file("outro.dat").toStdString());

    // What is no file is refused over the rows as on the window.
    QMimeData text;
    text.setText(file("a.bmp"));
    QVERIFY(!dragOverList(text, rowCentre(0)));
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::gesturesSaveAsTheCoreWould() {
    const QByteArray archive = archiveOf({{2, "BM\x01"}, {0, "texto"}, {4, "RIFF"}, {3, "MThd"}});
    const QByteArray listing = "LOGO_BMP\r\nLEIAME\r\nSOM_WAV\r\nTEMA_MID\r\n";
    for (const QString& name : QStringList{"dados", "ref"}) {
        writeFile(file(name + ".dat"), archive);
        writeFile(file(name + ".inc"), listing);
    }
    writeFile(file("novo.pcx"), "PCX novo");
    writeFile(file("extra.bin"), "extra");

    // In the window: rename, move by keys, replace and add by drops,
    // and an added entry moved in among the archive's; then Save.
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    selectRow(ui_->ListDAT, 1);
    QLineEdit* editor = editSelected();
    QVERIFY(editor);
    editor->selectAll();
    editor->insert(utf8("Leia-me já"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(rowsOf(ui_->ListDAT).at(1), utf8("Leia-me já"));
    selectRow(ui_->ListDAT, 0);
    keyOnList(Qt::Key_Down, Qt::ControlModifier);
    keyOnList(Qt::Key_Down, Qt::ControlModifier);
    QMimeData novo, extra;
    novo.setUrls({QUrl::fromLocalFile(file("novo.pcx"))});
    extra.setUrls({QUrl::fromLocalFile(file("extra.bin"))});
    QVERIFY(dragOverList(novo, rowCentre(3)));
    QVERIFY(dragOverList(extra, QPoint(10, ui_->ListDAT->viewport()->height() - 5)));
    selectRow(ui_->ListDAT, 4);
    for (int i = 0; i < 3; ++i) keyOnList(Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(rowsOf(ui_->ListDAT),
             QStringList({utf8("Leia-me já"), "EXTRA_BIN", "SOM_WAV", "LOGO_BMP", "TEMA_MID"}));
    ui_->MenuArquivoSalvar->trigger();
    QVERIFY(dialogs_->boxes.isEmpty());

    // The same edits made by the core's commands on the copy.
    vorlen::EntryTable table;
    const std::string ref = file("ref.dat").toStdString();
    QVERIFY(!vorlen::openArchive(table, ref));
    QVERIFY(!vorlen::renameEntryTo(table, 1, "Leia-me já", false));
    QVERIFY(!vorlen::moveEntryTo(table, 0, 1));
    QVERIFY(!vorlen::moveEntryTo(table, 1, 2));
    QVERIFY(!vorlen::replaceEntryFile(table, 3, file("novo.pcx").toStdString()));
    QVERIFY(!vorlen::addFile(table, file("extra.bin").toStdString()));
    for (int from = 4; from > 1; --from) QVERIFY(!vorlen::moveEntryTo(table, from, from - 1));
    QVERIFY(!vorlen::SalvaArquivo(table, ref, ref));

    QCOMPARE(readAll(file("dados.dat")), readAll(file("ref.dat")));
    QCOMPARE(readAll(file("dados.inc")), readAll(file("ref.inc")));
    QCOMPARE(readAll(file("dados.inc")),
             QByteArray("Leia-me j\xE1\r\nEXTRA_BIN\r\nSOM_WAV\r\nLOGO_BMP\r\nTEMA_MID\r\n"));
    QCOMPARE(readAll(file("dados.dat")),
             archiveOf({{0, "texto"}, {0, "extra"}, {4, "RIFF"}, {2, "BM\x01"}, {1, "PCX novo"}}));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"

namespace {

// The roles a screen reader speaks by name.
bool spokenRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Window:
        case QAccessible::Dialog:
        case QAccessible::AlertMessage:
        case QAccessible::MenuBar:
        case QAccessible::PopupMenu:
        case QAccessible::MenuItem:
        case QAccessible::PushButton:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::StaticText:
        case QAccessible::Graphic:
            return true;
        default:
            return false;
    }
}

// Every spoken object under `object` that has no name, as "role of object".
void collectNameless(QAccessibleInterface* node, QStringList& nameless, int depth = 0) {
    if (!node || depth > 12) return;
    if (spokenRole(node->role()) && node->text(QAccessible::Name).isEmpty())
        nameless << QString::number(node->role(), 16) + " " +
                        (node->object() ? node->object()->objectName() : QString("?"));
    for (int i = 0; i < node->childCount(); ++i) collectNameless(node->child(i), nameless, depth + 1);
}

}  // namespace

void MainWindowTest::screenReaderNames() {
    writeExample("jogo");
    dialogs_->answers << file("jogo.dat");
    ui_->MenuArquivoAbrir->trigger();
    selectRow(ui_->ListDAT, 1);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    // Each list is named by its heading, tied to it, and reports its rows
    // and the selected one.
    const QList<QPair<QLabel*, QListView*>> lists = {
        {ui_->Label1, ui_->ListDAT}, {ui_->Label2, ui_->ListTipo}, {ui_->Label3, ui_->ListTamanho}};
    for (const auto& [heading, list] : lists) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), heading->text());
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(heading);
        QCOMPARE(label->text(QAccessible::Name), heading->text());
        bool labelled = false;
        for (const auto& [other, relation] : label->relations(QAccessible::Labelled))
            labelled = labelled || other->object() == list;
        QVERIFY2(labelled, qPrintable(list->objectName()));
        QAccessibleTableInterface* table = reader->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->selectedRows(), QList<int>({1}));
    }

    // Visible texts as they stand, access keys aside.
    const QList<QPair<QObject*, QString>> named = {
        {ui_->BtnAdd, "Adicionar"}, {ui_->BtnSair, "Sair"}, {form_->menuBar(), "Menu principal"}};
    for (const auto& [object, name] : named)
        QCOMPARE(QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name), name);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->menuBar());
    QCOMPARE(bar->child(0)->text(QAccessible::Name), QString("Arquivo"));
    QCOMPARE(bar->child(1)->text(QAccessible::Name), QString("Ajuda"));

    // Nothing a screen reader speaks is nameless, in any of the windows,
    // the menus or a box.
    auto box = makeMessageBox(BoxKind::Warning, "texto");
    QAccessibleInterface* boxReader = QAccessible::queryAccessibleInterface(box.get());
    QCOMPARE(boxReader->text(QAccessible::Name), QString("Warning"));
    QAccessibleInterface* icon =
        QAccessible::queryAccessibleInterface(box->findChild<QLabel*>("qt_msgboxex_icon_label"));
    QCOMPARE(icon->text(QAccessible::Name), QString("Aviso"));
    QCOMPARE(QAccessible::queryAccessibleInterface(box->buttons().first())->text(QAccessible::Name),
             QString("OK"));
    ui_->MenuAjudaSobre->trigger();
    QStringList nameless;
    for (QWidget* window : std::initializer_list<QWidget*>{
             form_, windows_.AboutBox, windows_.FormFigura, windows_.FormInfo, windows_.FormAjuda,
             ui_->PopupMenu1, ui_->MenuArquivo, ui_->MenuAjuda, box.get()})
        collectNameless(QAccessible::queryAccessibleInterface(window), nameless);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
}
