// The main window's commands: the table that binds each control to its
// handler, the handlers, and the boxes they show. Building the window is in
// TForm1Build.cpp, the lists side by side in TForm1Lists.cpp, drag and drop
// in TForm1DragDrop.cpp.

#include "TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <exception>
#include <new>
#include <utility>

#include "AboutBox.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "HelpFiles.h"
#include "MediaPlayerBar.h"
#include "Product.h"
#include "RowListModel.h"
#include "TextLines.h"
#include "WindowCommands.h"

namespace {

// Gives the path as bytes in the system's file name encoding, the form in which the commands of
// the core receive it from the dialogs.
std::string toSystemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

// Qt keeps override cursors on a stack, so each instance must take off exactly the one it put on;
// the destructor does so also when a command throws.
BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

// The order counts: buildWindow() makes the controls and, by giving the lists their models, the
// selection model that wire() connects to. placeWindow() needs the central widget, and
// FormCreate() starts the document once the lists follow the table.
TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
    if (!dialogs_) dialogs_ = std::make_unique<QtDialogs>();
    keepQtSettingsIn(QFile::decodeName(scratch_.path().c_str()));
    buildWindow();
    wire();
    placeWindow();
    FormCreate();
}

TForm1::~TForm1() {
    // After a normal close FormClose() has already done this and the pointers are null, so nothing
    // happens; it matters for a window destroyed without being closed.
    discardFileDialogs();
    // The models are deleted with the window's children, after the table.
    listsFollower_.reset();
    // Each model holds a plain pointer to table_, a member that is gone by the time QMainWindow's
    // base classes delete the children. Detaching leaves them with no rows instead of a dangling
    // pointer.
    modelDAT_->detach();
    modelTipo_->detach();
    modelTamanho_->detach();
}

// Copies the pointers and takes no ownership. The handlers that show a secondary window use its
// pointer directly, so this has to be called before they can run. Throwing the player's failure
// again inside guarded() sends it through the same catch clause as a command's failure.
void TForm1::useWindows(const SecondaryWindows& windows) {
    windows_ = windows;
    // A click on the player bar that fails is reported like any command's failure.
    if (windows_.FormFigura)
        windows_.FormFigura->MediaPlayer1->setFailureHandler(
            [this](const vorlen::Failure& failure) { guarded([&] { throw failure; }); });
}

// Connects a signal to a handler without parameters: the lambda takes none, so Qt drops the
// signal's own arguments, such as the index of doubleClicked or the checked flag of clicked.
// Having `this` as context ends the connection with the window, and guarded() keeps the handler's
// failures out of Qt's event loop.
template <class Sender, class Signal>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::wire() {
    bind(ListDAT, &QListView::doubleClicked, &TForm1::ListDATDblClick);
    bind(BtnAdd, &QPushButton::clicked, &TForm1::BtnAddClick);
    bind(BtnRem, &QPushButton::clicked, &TForm1::BtnRemClick);
    bind(BtnExt, &QPushButton::clicked, &TForm1::BtnExtClick);
    bind(BtnVer, &QPushButton::clicked, &TForm1::BtnVerClick);
    bind(BtnSair, &QPushButton::clicked, &TForm1::BtnSairClick);
    bind(MenuArquivoNovo, &QAction::triggered, &TForm1::MenuArquivoNovoClick);
    bind(MenuArquivoAbrir, &QAction::triggered, &TForm1::MenuArquivoAbrirClick);
    bind(MenuArquivoSalvar, &QAction::triggered, &TForm1::MenuArquivoSalvarClick);
    bind(MenuArquivoSalvarComo, &QAction::triggered, &TForm1::MenuArquivoSalvarComoClick);
    bind(MenuArquivoInfo, &QAction::triggered, &TForm1::MenuArquivoInfoClick);
    bind(MenuArquivoSair, &QAction::triggered, &TForm1::MenuArquivoSairClick);
    bind(MenuAjudaInstrucoes, &QAction::triggered, &TForm1::MenuAjudaInstrucoesClick);
    bind(MenuAjudaFormato, &QAction::triggered, &TForm1::MenuAjudaFormatoClick);
    bind(MenuAjudaSobre, &QAction::triggered, &TForm1::MenuAjudaSobreClick);
    bind(PopUpRemover, &QAction::triggered, &TForm1::PopUpRemoverClick);
    bind(PopUpExtrair, &QAction::triggered, &TForm1::PopUpExtrairClick);
    bind(Visualizar1, &QAction::triggered, &TForm1::Visualizar1Click);
    bind(PopUpSair, &QAction::triggered, &TForm1::PopUpSairClick);

    // ListDAT leads at once; a click in the other two is put back right after
    // (wireLists).
    bind(ListDAT->selectionModel(), &QItemSelectionModel::selectionChanged, &TForm1::followSelection);
    wireLists();
    wireDragAndDrop();
}

// The clauses are tried from the top: std::bad_alloc derives from std::exception and must stand
// before it, or its own text would never be shown. An exception that is neither a Failure nor a
// std::exception passes through.
void TForm1::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const vorlen::Failure& failure) {
        showFailure(failure.message());
    } catch (const std::bad_alloc&) {
        showFailure("Out of memory");
    } catch (const std::exception& e) {
        showFailure(e.what());
    }
}

void TForm1::showFailure(const std::string& message) {
    dialogs_->showBox(BoxKind::Error, QString::fromUtf8(vorlen::errorBoxText(message)));
}

void TForm1::showNotice(const vorlen::Notice& notice) {
    switch (notice.kind) {
        case vorlen::Notice::Kind::None:
            break;
        case vorlen::Notice::Kind::Warning:
            dialogs_->showBox(BoxKind::Warning, QString::fromUtf8(notice.text));
            break;
        case vorlen::Notice::Kind::Information:
            dialogs_->showBox(BoxKind::Information, QString::fromUtf8(notice.text));
            break;
    }
}

// A failed outcome goes to the error box whatever kind its notice has. Otherwise the notice's kind
// picks the box, and None shows nothing.
void TForm1::showNotice(const vorlen::Outcome& outcome) {
    if (outcome.kind() == vorlen::Outcome::Kind::Failed) {
        showFailure(outcome.notice().text);
        return;
    }
    showNotice(outcome.notice());
}

// The arrow operator makes the dialog when it does not exist yet. The last name is kept beside the
// Qt dialog, not in it, so it is still offered after discard() and a new dialog.
std::optional<std::string> TForm1::runFileDialog(LazyFileDialog& dialog) {
    if (!dialog.lastName.isEmpty()) dialog->selectFile(dialog.lastName);
    const std::optional<QString> chosen = dialogs_->execFileDialog(*dialog.get());
    // Cancelling leaves lastName as it was, so the earlier choice is offered again.
    if (!chosen) return std::nullopt;
    dialog.lastName = *chosen;
    return toSystemPath(*chosen);
}

void TForm1::FormCreate() {
    setWindowTitle(QString::fromUtf8(vorlen::product::kMainTitle));
    table_.startUnnamed();
}

// The scratch folder goes last: the player is closed first, as a viewed file may lie there, and
// the dialogs still write into it while they are deleted.
void TForm1::FormClose() {
    if (windows_.FormFigura) windows_.FormFigura->closePlayer();
    discardFileDialogs();
    scratch_.remove();
}

void TForm1::discardFileDialogs() {
    // A Qt file dialog writes its state into the scratch folder as it is
    // deleted; it goes first, so that the folder does not come back.
    for (LazyFileDialog* dialog : {&AddDlg, &OpenDialog1, &SaveDialog1, &ExtDialog}) dialog->discard();
}

// A failure in the clean-up is shown but does not keep the window open; the close is accepted and
// closed() is emitted either way.
void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    event->accept();
    emit closed();
}

void TForm1::ListDATDblClick() {
    Visualiza();
}

void TForm1::BtnAddClick() {
    const std::optional<std::string> path = runFileDialog(AddDlg);
    if (!path) return;
    showNotice(whileBusy([&] { return vorlen::addFile(table_, *path); }));
}

void TForm1::BtnRemClick() {
    Remove();
}
void TForm1::BtnExtClick() {
    Extract();
}
void TForm1::BtnVerClick() {
    Visualiza();
}
// close() leads to closeEvent(), so the button, both menus and the title bar all share one
// clean-up.
void TForm1::BtnSairClick() {
    close();
}

void TForm1::MenuArquivoNovoClick() {
    table_.Novo();
}

void TForm1::MenuArquivoAbrirClick() {
    const std::optional<std::string> path = runFileDialog(OpenDialog1);
    if (!path) return;
    showNotice(whileBusy([&] { return vorlen::openArchive(table_, *path); }));
}

void TForm1::MenuArquivoSalvarClick() {
    // The source is the archive the document has now, the target the one to write. For a document
    // named a.dat both are a.dat and no dialog appears; only an unnamed document asks for a
    // target, and cancelling there saves nothing.
    const std::string source = table_.ArquivoAtual();
    std::string target = table_.ArquivoAtual();
    if (table_.SemNome()) {
        const std::optional<std::string> path = runFileDialog(SaveDialog1);
        if (!path) return;
        target = *path;
    }
    showNotice(whileBusy([&] { return vorlen::SalvaArquivo(table_, source, target); }));
}

void TForm1::MenuArquivoSalvarComoClick() {
    const std::optional<std::string> path = runFileDialog(SaveDialog1);
    if (!path) return;
    showNotice(whileBusy([&] { return vorlen::SalvaArquivo(table_, table_.ArquivoAtual(), *path); }));
}

void TForm1::MenuArquivoInfoClick() {
    windows_.FormInfo->showFigures(whileBusy([&] { return vorlen::archiveFigures(table_); }));
}

void TForm1::MenuArquivoSairClick() {
    close();
}
void TForm1::MenuAjudaInstrucoesClick() {
    Ajuda("help.txt");
}
void TForm1::MenuAjudaFormatoClick() {
    Ajuda("dat.txt");
}
void TForm1::MenuAjudaSobreClick() {
    windows_.AboutBox->showAbout();
}
void TForm1::PopUpRemoverClick() {
    Remove();
}
void TForm1::PopUpExtrairClick() {
    Extract();
}
void TForm1::Visualizar1Click() {
    Visualiza();
}
void TForm1::PopUpSairClick() {
    close();
}

void TForm1::Remove() {
    // With nothing selected the index is -1, which is left to the command to answer. The outcome
    // tests true when the command was refused or failed, so `!notice` below means that the row is
    // gone.
    const vorlen::Outcome notice = vorlen::Remove(table_, selectedEntry());
    // Qt moves a single selection to a neighbour of the removed row; the
    // removed row was the selected one, so nothing stays selected.
    if (!notice) selectRow(ListDAT, -1);
    showNotice(notice);
}

void TForm1::Extract() {
    // Read once, so that the check and the extraction speak of the same entry although a dialog
    // runs between them.
    const int selected = selectedEntry();
    // Asked before the dialog opens, so that nobody chooses a destination for an entry that will
    // be refused.
    if (const vorlen::Outcome refusal = vorlen::extractRefusal(table_, selected)) {
        showNotice(refusal);
        return;
    }
    const std::optional<std::string> destination = runFileDialog(ExtDialog);
    if (!destination) return;
    showNotice(whileBusy([&] { return vorlen::Extract(table_, selected, *destination); }));
}

// The request is declared outside the inner block because its notice is shown after it, when the
// busy cursor is gone. The notice does not depend on what was shown: a picture can come with a
// warning. The callback lets prepareView() have FormFigura let go of a file while the request is
// still being prepared.
void TForm1::Visualiza() {
    vorlen::ViewRequest request;
    {
        BusyCursor busy;
        request =
            vorlen::prepareView(table_, selectedEntry(), scratch_.path(),
                                [this](const std::string& path) { windows_.FormFigura->releaseFile(path); });
        switch (request.show) {
            case vorlen::ViewRequest::Show::Nothing:
                break;
            case vorlen::ViewRequest::Show::Picture:
                windows_.FormFigura->showPicture(request.file, request.identifier);
                break;
            case vorlen::ViewRequest::Show::EntryPicture:
                windows_.FormFigura->showEntryPicture(request.file, request.identifier);
                break;
            case vorlen::ViewRequest::Show::Media:
                windows_.FormFigura->showMedia(request.file, request.identifier);
                break;
        }
    }
    showNotice(request.notice);
}

// If reading raises a failure, showLines() is not reached and guarded() around the handler shows
// the error box.
void TForm1::Ajuda(const std::string& helpFile) {
    windows_.FormAjuda->showLines(whileBusy([&] { return vorlen::readTextLines(helpFilePath(helpFile)); }));
}

// With the arguments `-x -- -a.dat b.dat`, -x is skipped, -- ends the options, -a.dat is opened
// and b.dat is not looked at. A second -- counts as a file name, and a lone - before the first one
// as an option.
void TForm1::openFromCommandLine(const std::vector<std::string>& arguments) {
    guarded([&] {
        bool options = true;
        for (const std::string& argument : arguments) {
            if (options && argument == "--") {
                options = false;
            } else if (!options || !argument.starts_with('-')) {
                // Made absolute: a file dialog may move the working folder
                // later, and the archive must still be found where it was.
                std::string path = argument;
                // Caught here and not left to guarded(), which would end the command before the
                // archive was tried.
                try {
                    path = vorlen::fs::absolutePath(argument);
                } catch (const vorlen::Failure&) {
                    // A working folder that cannot be read: the path as given.
                }
                showNotice(whileBusy([&] { return vorlen::openArchive(table_, path); }));
                return;
            }
        }
    });
}
