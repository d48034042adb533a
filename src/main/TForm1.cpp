#include "TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <new>
#include <utility>

#include "AboutBox.h"
#include "ArchiveCommands.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "HelpFiles.h"
#include "MediaPlayerBar.h"
#include "Product.h"
#include "RowListModel.h"
#include "TextLines.h"
#include "WindowLayout.h"

namespace {

constexpr int kClientWidth = 632;
constexpr int kClientHeight = 424;
// The selection is also followed from the lists' own signals, so the timer
// only has to catch what they miss; a coarse interval keeps the idle window
// off the processor.
constexpr int kTimerInterval = 50;

QLabel* makeHeading(QWidget* parent, const QString& text, const QRect& geometry, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(layoutFont("Comic Sans MS", 23, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& text, int top) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(504, top, 105, 33);
    button->setAutoDefault(false);
    return button;
}

std::string toSystemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The bytes of a local file's path as the URL carries them, percent-decoded
// but never through a QString: a name that is not UTF-8 (from an old disc or
// archive) would come out with U+FFFD in place of its bytes and be missing.
std::string localPathOf(const QUrl& url) {
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A host makes a network path, as QUrl::toLocalFile gives it.
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (!host.isEmpty()) path.prepend("//" + host);
    return path.toStdString();
}

// The URL of a local file's path, its bytes kept as they are.
QUrl localFileUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                             QUrl::StrictMode);
}

// The local files a drag from another program carries, in order; nothing
// when it carries anything else (a web address, text), cannot be copied, or
// comes from this window, whose rows would come back as added scratch copies.
std::vector<std::string> droppedFiles(const QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (event->source() || !data->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) return {};
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.push_back(localPathOf(url));
    }
    return paths;
}

}  // namespace

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

int selectedRow(const QListView* list) {
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void selectRow(QListView* list, int row) {
    if (selectedRow(list) == row) return;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid()) {
        selection->clear();
        return;
    }
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
    if (!dialogs_) dialogs_ = std::make_unique<QtDialogs>();
    keepQtSettingsIn(QFile::decodeName(scratch_.path().c_str()));
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(layoutFont("MS Sans Serif", 13));

    modelDAT_ = new RowListModel(table_.ListDAT(), this);
    modelTipo_ = new RowListModel(table_.ListTipo(), this);
    modelTamanho_ = new RowListModel(table_.ListTamanho(), this);

    buildControls();
    buildMenus();

    AddDlg = LazyFileDialog([this] {
        return makeFileDialog("AddDlg", QStringLiteral("Adicionar arquivo"),
                              QStringLiteral("Todos os arquivos (*.*)"), {}, false, false);
    });
    OpenDialog1 = LazyFileDialog([this] {
        return makeFileDialog("OpenDialog1", QStringLiteral("Abrir arquivo DAT"),
                              QStringLiteral("Arquivos DAT (*.dat)"), QStringLiteral("dat"), false, false);
    });
    SaveDialog1 = LazyFileDialog([this] {
        return makeFileDialog("SaveDialog1", QStringLiteral("Salvar arquivo DAT"),
                              QStringLiteral("Arquivos DAT (*.dat)"), QStringLiteral("dat"), true, false);
    });
    ExtDialog = LazyFileDialog([this] {
        return makeFileDialog("ExtDialog", QStringLiteral("Extrair para arquivo"),
                              QStringLiteral("Todos os Arquivos (*.*)"), {}, true, true);
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);

    wire();

    // The client area is fixed; the menu bar comes on top of it.
    centralWidget()->setFixedSize(kClientWidth, kClientHeight);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    FormCreate();
    Timer1->start();
}

TForm1::~TForm1() {
    discardFileDialogs();
    // The models are deleted with the window's children, after the table.
    modelDAT_->detach();
    modelTipo_->detach();
    modelTamanho_->detach();
}

void TForm1::useWindows(const SecondaryWindows& windows) {
    windows_ = windows;
    // A click on the player bar that fails is reported like any command's failure.
    if (windows_.FormFigura)
        windows_.FormFigura->MediaPlayer1->setFailureHandler(
            [this](const vorlen::Failure& failure) { guarded([&] { throw failure; }); });
}

QListView* TForm1::makeList(QWidget* parent, RowListModel* model, const QRect& geometry) {
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new FixedRowDelegate(list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar counts rows, so the three lists align by its value.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setTextElideMode(Qt::ElideNone);
    list->setGeometry(geometry);
    // A new table (New, Open) is shown from its first row.
    connect(model, &QAbstractItemModel::modelReset, list, &QAbstractItemView::scrollToTop);
    return list;
}

void TForm1::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Label1 = makeHeading(client, QStringLiteral("Identificação"), {56, 24, 149, 32}, QColor(255, 0, 0));
    Label2 = makeHeading(client, QStringLiteral("Tipo"), {264, 24, 46, 32}, QColor(0, 0, 255));
    Label3 = makeHeading(client, QStringLiteral("Tamanho"), {360, 24, 97, 32}, QColor(0, 128, 0));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));

    ListDAT = makeList(client, modelDAT_, {24, 72, 209, 321});
    ListTipo = makeList(client, modelTipo_, {264, 72, 49, 321});
    ListTamanho = makeList(client, modelTamanho_, {344, 72, 129, 321});
    ListDAT->setObjectName(QStringLiteral("ListDAT"));
    ListTipo->setObjectName(QStringLiteral("ListTipo"));
    ListTamanho->setObjectName(QStringLiteral("ListTamanho"));
    // A screen reader names each list by its heading, and ties the two.
    for (auto [heading, list] : {std::pair{Label1, ListDAT}, {Label2, ListTipo}, {Label3, ListTamanho}}) {
        list->setAccessibleName(heading->text());
        heading->setBuddy(list);
    }

    BtnAdd = makeButton(client, QStringLiteral("Adicionar"), 72);
    BtnRem = makeButton(client, QStringLiteral("Remover"), 144);
    BtnExt = makeButton(client, QStringLiteral("Extrair"), 216);
    BtnVer = makeButton(client, QStringLiteral("Visualizar"), 288);
    BtnSair = makeButton(client, QStringLiteral("Sair"), 360);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnRem->setObjectName(QStringLiteral("BtnRem"));
    BtnExt->setObjectName(QStringLiteral("BtnExt"));
    BtnVer->setObjectName(QStringLiteral("BtnVer"));
    BtnSair->setObjectName(QStringLiteral("BtnSair"));

    // BtnSair before BtnVer, as the product has always had it.
    setTabOrder(ListDAT, ListTipo);
    setTabOrder(ListTipo, ListTamanho);
    setTabOrder(ListTamanho, BtnAdd);
    setTabOrder(BtnAdd, BtnRem);
    setTabOrder(BtnRem, BtnExt);
    setTabOrder(BtnExt, BtnSair);
    setTabOrder(BtnSair, BtnVer);
}

void TForm1::buildMenus() {
    auto item = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QLatin1String(name));
        return action;
    };

    MenuArquivo = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    MenuArquivo->setObjectName(QStringLiteral("MenuArquivo"));
    MenuArquivoNovo = item(MenuArquivo, "MenuArquivoNovo", QStringLiteral("&Novo"));
    MenuArquivoAbrir = item(MenuArquivo, "MenuArquivoAbrir", QStringLiteral("&Abrir"));
    MenuArquivoSalvar = item(MenuArquivo, "MenuArquivoSalvar", QStringLiteral("&Salvar"));
    MenuArquivoSalvarComo = item(MenuArquivo, "MenuArquivoSalvarComo", QStringLiteral("Salvar &Como"));
    N1 = separator(MenuArquivo, "N1");
    MenuArquivoInfo = item(MenuArquivo, "MenuArquivoInfo", QStringLiteral("&Informações"));
    N2 = separator(MenuArquivo, "N2");
    MenuArquivoSair = item(MenuArquivo, "MenuArquivoSair", QStringLiteral("Sai&r"));

    MenuAjuda = menuBar()->addMenu(QStringLiteral("A&juda"));
    MenuAjuda->setObjectName(QStringLiteral("MenuAjuda"));
    MenuAjudaInstrucoes = item(MenuAjuda, "MenuAjudaInstrucoes", QStringLiteral("&Instruções"));
    MenuAjudaFormato = item(MenuAjuda, "MenuAjudaFormato", QStringLiteral("&Formato DAT"));
    N3 = separator(MenuAjuda, "N3");
    MenuAjudaSobre = item(MenuAjuda, "MenuAjudaSobre", QStringLiteral("&Sobre"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The menus that show no title of their own are named for a screen reader.
    menuBar()->setAccessibleName(QStringLiteral("Menu principal"));
    PopupMenu1->setAccessibleName(QStringLiteral("Menu da lista"));
    MenuArquivo->setAccessibleName(QStringLiteral("Arquivo"));
    MenuAjuda->setAccessibleName(QStringLiteral("Ajuda"));
    PopUpRemover = item(PopupMenu1, "PopUpRemover", QStringLiteral("&Remover"));
    PopUpExtrair = item(PopupMenu1, "PopUpExtrair", QStringLiteral("&Extrair"));
    Visualizar1 = item(PopupMenu1, "Visualizar1", QStringLiteral("&Visualizar"));
    N4 = separator(PopupMenu1, "N4");
    PopUpSair = item(PopupMenu1, "PopUpSair", QStringLiteral("&Sair"));
}

QFileDialog* TForm1::makeFileDialog(const char* name, const QString& title, const QString& filter,
                                    const QString& defaultSuffix, bool saving, bool confirmOverwrite) {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QLatin1String(name));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(title);
    // Qt reads the patterns from the last brackets; "*.*" there would leave
    // out names without a dot, so the shown text keeps the product's filter
    // and "*" does the matching.
    const QString pattern = filter.endsWith(QLatin1String("(*.*)"))
                                ? QStringLiteral("*")
                                : filter.section(QLatin1Char('('), -1).chopped(1);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(filter + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file reaches the command, which reports it.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    mendFileNameCompleter(*dialog);
    return dialog;
}

template <class Sender, class Signal>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::wire() {
    bind(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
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

    // ListDAT leads at once; a click in the other two is put back right after.
    bind(ListDAT->selectionModel(), &QItemSelectionModel::selectionChanged, &TForm1::Timer1Timer);
    for (QListView* follower : {ListTipo, ListTamanho})
        connect(follower->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TForm1::Timer1Timer, Qt::QueuedConnection);

    // Each row's identifier, type and size stand side by side: scrolling any
    // of the three lists scrolls the other two to the same first row.
    for (QListView* list : {ListDAT, ListTipo, ListTamanho})
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, list] { alignListsWith(list); });

    // The pop-up opens without the press that Qt's list would take as a
    // click on the row under the mouse.
    ListDAT->viewport()->installEventFilter(this);
    ListDAT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListDAT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ListDAT->viewport()->mapToGlobal(pos)); });

    // Files come in from a file manager anywhere on the window; rows of
    // ListDAT go out to one through the same event filter.
    setAcceptDrops(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListDAT->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
                followDragGesture(static_cast<QMouseEvent*>(event));
                break;
            case QEvent::MouseMove:
                if (followDragGesture(static_cast<QMouseEvent*>(event))) return true;
                break;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::followDragGesture(const QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The press itself still goes to the list, which selects the row.
            dragRow_ = event->button() == Qt::LeftButton ? ListDAT->indexAt(at).row() : -1;
            dragFrom_ = at;
            return false;
        case QEvent::MouseMove:
            if (dragRow_ < 0 || !(event->buttons() & Qt::LeftButton)) return false;
            // Below the drag distance the list sees no move either, so that
            // the selection stays on the row that is to be dragged.
            if ((at - dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
                const int entry = std::exchange(dragRow_, -1);
                guarded([&] { dragEntry(entry); });
            }
            return true;
        default:
            dragRow_ = -1;
            return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFiles(event).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = droppedFiles(event);
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Once the drop has returned: the file manager waits for it, and would
    // wait as long as a box stood open.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { guarded([&] { dropFiles(paths); }); });
}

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

std::optional<std::string> TForm1::runFileDialog(LazyFileDialog& dialog) {
    if (!dialog.lastName.isEmpty()) dialog->selectFile(dialog.lastName);
    const std::optional<QString> chosen = dialogs_->execFileDialog(*dialog.get());
    if (!chosen) return std::nullopt;
    dialog.lastName = *chosen;
    return toSystemPath(*chosen);
}

int TForm1::selectedEntry() const {
    return selectedRow(ListDAT);
}

void TForm1::FormCreate() {
    setWindowTitle(QString::fromUtf8(vorlen::product::kMainTitle));
    table_.startUnnamed();
}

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

void TForm1::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    event->accept();
    emit closed();
}

void TForm1::alignListsWith(QListView* leader) {
    if (aligningLists_) return;
    const QScopedValueRollback<bool> aligning(aligningLists_, true);
    const int firstRow = leader->verticalScrollBar()->value();
    for (QListView* list : {ListDAT, ListTipo, ListTamanho}) {
        // scrollTo lays out a list whose rows have just changed, which
        // setting its scroll bar's value would not.
        if (list != leader)
            list->scrollTo(list->model()->index(firstRow, 0), QAbstractItemView::PositionAtTop);
    }
}

void TForm1::Timer1Timer() {
    selectRow(ListTipo, selectedRow(ListDAT));
    selectRow(ListTamanho, selectedRow(ListDAT));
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
    const vorlen::Notice notice = vorlen::Remove(table_, selectedEntry());
    // Qt moves a single selection to a neighbour of the removed row; the
    // removed row was the selected one, so nothing stays selected.
    if (!notice) selectRow(ListDAT, -1);
    showNotice(notice);
}

void TForm1::Extract() {
    const int selected = selectedEntry();
    if (const vorlen::Notice refusal = vorlen::extractRefusal(table_, selected)) {
        showNotice(refusal);
        return;
    }
    const std::optional<std::string> destination = runFileDialog(ExtDialog);
    if (!destination) return;
    showNotice(whileBusy([&] { return vorlen::Extract(table_, selected, *destination); }));
}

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
            case vorlen::ViewRequest::Show::Media:
                windows_.FormFigura->showMedia(request.file, request.identifier);
                break;
        }
    }
    showNotice(request.notice);
}

void TForm1::Ajuda(const std::string& helpFile) {
    windows_.FormAjuda->showLines(whileBusy([&] { return vorlen::readTextLines(helpFilePath(helpFile)); }));
}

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

void TForm1::dropFiles(const std::vector<std::string>& paths) {
    if (paths.size() == 1 && whileBusy([&] { return vorlen::isArchiveFile(paths.front()); })) {
        showNotice(whileBusy([&] { return vorlen::openArchive(table_, paths.front()); }));
        return;
    }
    // The files before a refused one stay added, as if added one by one.
    vorlen::Notice notice;
    {
        BusyCursor busy;
        for (const std::string& path : paths)
            if ((notice = vorlen::addFile(table_, path))) break;
    }
    showNotice(notice);
}

std::unique_ptr<QMimeData> TForm1::entryDragData(int entry) {
    const vorlen::DragRequest request =
        whileBusy([&] { return vorlen::prepareDrag(table_, entry, scratch_); });
    if (request.notice) {
        showNotice(request.notice);
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls({localFileUrl(request.file)});
    return data;
}

void TForm1::dragEntry(int entry) {
    std::unique_ptr<QMimeData> data = entryDragData(entry);
    if (!data) return;
    // Qt deletes the drag when it is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // Copy only: a move would have the file manager delete an added entry's source.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
