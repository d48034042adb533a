#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "EntryTable.h"
#include "LazyFileDialog.h"
#include "Notice.h"
#include "Outcome.h"
#include "ScratchFolder.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QFileDialog;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QMouseEvent;
class QPushButton;
class RowListModel;
class EntryListsFollower;
class TAboutBox;
class TFormAjuda;
class TFormFigura;
class TFormInfo;

// The secondary windows the main window fills and shows. Start-up creates
// them after the main window and hands them over; they outlive its commands.
struct SecondaryWindows {
    TAboutBox* AboutBox = nullptr;
    TFormFigura* FormFigura = nullptr;
    TFormInfo* FormInfo = nullptr;
    TFormAjuda* FormAjuda = nullptr;
};

// The main window. It owns the entry table and the document state; every
// handler runs its dialog, calls one command of the core and shows what that
// command has to say. Controls keep the names of the product's layout.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Without `dialogs` the real Qt dialogs and message boxes are used.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Hands over the secondary windows, once they exist.
    void useWindows(const SecondaryWindows& windows);

    // `vorlen FILE`: opens the first file the command line names (the
    // arguments after the program's name, Qt's own options already taken
    // out) as Open would, its failure shown in the error box. Arguments that
    // begin with "-" are options, of which the window has none; after "--"
    // every argument is a file.
    void openFromCommandLine(const std::vector<std::string>& arguments);

signals:
    // The main window has closed: the run ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's tests reach the controls by their object names and the
    // rest through this peer (tests/main).
    friend class TForm1TestPeer;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QListView* ListDAT;
    QListView* ListTipo;
    QListView* ListTamanho;
    QPushButton* BtnAdd;
    QPushButton* BtnRem;
    QPushButton* BtnExt;
    QPushButton* BtnVer;
    QPushButton* BtnSair;

    QMenu* MenuArquivo;
    QAction* MenuArquivoNovo;
    QAction* MenuArquivoAbrir;
    QAction* MenuArquivoSalvar;
    QAction* MenuArquivoSalvarComo;
    QAction* N1;
    QAction* MenuArquivoInfo;
    QAction* N2;
    QAction* MenuArquivoSair;
    QMenu* MenuAjuda;
    QAction* MenuAjudaInstrucoes;
    QAction* MenuAjudaFormato;
    QAction* N3;
    QAction* MenuAjudaSobre;

    QMenu* PopupMenu1;
    QAction* PopUpRemover;
    QAction* PopUpExtrair;
    QAction* Visualizar1;
    QAction* N4;
    QAction* PopUpSair;

    // Made when first used (see LazyFileDialog).
    LazyFileDialog AddDlg;
    LazyFileDialog OpenDialog1;
    LazyFileDialog SaveDialog1;
    LazyFileDialog ExtDialog;

    vorlen::EntryTable& table() { return table_; }
    const vorlen::ScratchFolder& scratch() const { return scratch_; }
    // The selected entry: ListDAT's selected row, -1 when none is.
    int selectedEntry() const;

    // Each control's handler. Controls that run the same command (Remove,
    // Extract, Visualiza, closing the window) call it and do nothing else.
    void FormCreate();
    void FormClose();
    void ListDATDblClick();
    void BtnAddClick();
    void BtnRemClick();
    void BtnExtClick();
    void BtnVerClick();
    void BtnSairClick();
    void MenuArquivoNovoClick();
    void MenuArquivoAbrirClick();
    void MenuArquivoSalvarClick();
    void MenuArquivoSalvarComoClick();
    void MenuArquivoInfoClick();
    void MenuArquivoSairClick();
    void MenuAjudaInstrucoesClick();
    void MenuAjudaFormatoClick();
    void MenuAjudaSobreClick();
    void PopUpRemoverClick();
    void PopUpExtrairClick();
    void Visualizar1Click();
    void PopUpSairClick();

    void Remove();
    void Extract();
    void Visualiza();
    void Ajuda(const std::string& helpFile);

    // Files dropped on the window: a single archive is opened as Open would
    // open it; otherwise each file is added in turn until one is refused.
    void dropFiles(const std::vector<std::string>& paths);
    // What a drag of entry `entry` carries out of the window: the file:// URL
    // of a file with its bytes, made only when the place it is dropped on
    // asks for it. When the entry cannot be handed over the URL list is
    // empty, and the box that says why shows once the drop is over.
    std::unique_ptr<QMimeData> entryDragData(int entry);
    // Drags entry `entry`: out of the window it gives the file; dropped
    // between rows of ListDAT it moves the entry there.
    void dragEntry(int entry);

    // Runs `command`; a failure it raises ends it and is shown in the error
    // box, and the run goes on. Every handler is called through this.
    void guarded(const std::function<void()>& command);

    // TForm1Build.cpp: the controls, menus and file dialogs, and the
    // window's place on the screen.
    void buildWindow();
    void buildControls();
    void buildMenus();
    void buildFileDialogs();
    void placeWindow();
    QListView* makeList(QWidget* parent, RowListModel* model, const QRect& geometry);
    QFileDialog* makeFileDialog(const char* name, const QString& title, const QString& filter,
                                const QString& defaultSuffix, bool saving, bool confirmOverwrite);

    // The gestures that change an entry where it stands (TForm1Lists.cpp,
    // TForm1DragDrop.cpp): each shows what its command has to say.
    void renameEntry(int entry, const QString& typed);
    void moveEntry(int from, int to);
    void replaceEntry(int entry, const std::string& path);

    // TForm1.cpp: each control bound to its handler.
    void wire();
    template <class Sender, class Signal>
    void bind(Sender* sender, Signal signal, void (TForm1::*handler)());
    void discardFileDialogs();
    // The path chosen in `dialog` (system bytes), or nothing when cancelled.
    std::optional<std::string> runFileDialog(LazyFileDialog& dialog);
    void showNotice(const vorlen::Notice& notice);
    // A command's outcome: its information when done, the warning of a
    // refusal (busy and changed are refusals to the user), a failure's box.
    void showNotice(const vorlen::Outcome& outcome);
    void showFailure(const std::string& message);

    // TForm1Lists.cpp: the three lists kept side by side, ListDAT's pop-up.
    void wireLists();
    // Puts ListTipo's and ListTamanho's selection on ListDAT's row.
    void followSelection();
    // Scrolls the other two visible lists to `leader`'s first row.
    void alignListsWith(QListView* leader);
    // ListDAT's own keys: F2 edits the selected identifier in place, Ctrl+Up
    // and Ctrl+Down move the selected entry by one. True when handled.
    bool followListKey(const QKeyEvent* event);
    void startRename();
    void moveSelectedBy(int step);

    // TForm1DragDrop.cpp: files dropped in, entries dragged out.
    void wireDragAndDrop();
    // Follows a left press on a row of ListDAT until it becomes a drag; true
    // when the list must not see the event.
    bool followDragGesture(const QMouseEvent* event);
    // A drag over ListDAT's rows: a row of its own moves between rows, a
    // single file replaces the row it is dropped on, and other files go
    // where a drop on the window sends them. True when handled.
    bool followDropOnList(QEvent* event);
    // Whether `event` is a drag of one of ListDAT's own rows.
    bool isOwnRowDrag(const QDropEvent* event) const;
    // Where a row dragged from `from` and dropped at `at` goes.
    int movePositionAt(int from, const QPoint& at) const;
    // Shows where a drop at `at` would go; nothing when it would change nothing.
    void showDropTarget(const QDropEvent* event);

    std::unique_ptr<Dialogs> dialogs_;
    SecondaryWindows windows_;
    vorlen::EntryTable table_;
    vorlen::ScratchFolder scratch_;
    RowListModel* modelDAT_;
    RowListModel* modelTipo_;
    RowListModel* modelTamanho_;
    std::unique_ptr<EntryListsFollower> listsFollower_;  // tells the three models of the table's changes
    bool aligningLists_ = false;
    int dragRow_ = -1;  // the row a left press is on while it may still become a drag
    QPoint dragFrom_;
    int draggedEntry_ = -1;          // the entry of this window's drag while it runs
    int conversions_ = 0;            // the dropped files converted so far, each in a scratch file
    QWidget* dropMarker_ = nullptr;  // over ListDAT's rows: the row or the gap a drop goes to
};

// Index of a list's selected row, -1 when none is.
int selectedRow(const QListView* list);
// Selects `row` (-1: none), touching the list only when that is a change.
void selectRow(QListView* list, int row);

// Shows the busy cursor while a command that touches files runs.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs `command` under the busy cursor and returns what it gives, the cursor
// gone again before a box shows it.
template <class Command>
auto whileBusy(Command&& command) {
    BusyCursor busy;
    return command();
}
