// Building the main window: its controls, menus and file dialogs, laid
// out as the product has always had them. What each control runs is wired in
// TForm1.cpp.

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "RowListModel.h"
#include "TForm1.h"
#include "WindowLayout.h"

namespace {

// The client area in pixels, without the menu bar. The controls stand at fixed coordinates inside
// it: the buttons end at 504 + 105 = 609 across, and the lists at 72 + 321 = 393 down, so a
// smaller area would cut them off.
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 424;

// The colour goes into a copy of the label's own palette, so only the text role differs from what
// the label would have had.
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

// The buttons share one column and one size, and a caller gives only the top. The tops run from 72
// to 360 in steps of 72, which leaves 72 - 33 = 39 pixels between two buttons; the last ends at
// 360 + 33 = 393, level with the lists.
QPushButton* makeButton(QWidget* parent, const QString& text, int top) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(504, top, 105, 33);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    // With CustomizeWindowHint Qt gives the frame only the parts named here, so there is no
    // maximise button on a window whose size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(layoutFont("MS Sans Serif", 13));

    // The models come before buildControls(), which hands them to the lists. The window owns them
    // as their parent, while the table they point to is its member; the destructor therefore
    // detaches them.
    modelDAT_ = new RowListModel(table_, RowListModel::Field::Identifier, this);
    modelTipo_ = new RowListModel(table_, RowListModel::Field::Type, this);
    modelTamanho_ = new RowListModel(table_, RowListModel::Field::Size, this);
    // ListDAT's model takes each change last, as its selection leads the others.
    listsFollower_ = std::make_unique<EntryListsFollower>(
        table_, std::vector<RowListModel*>{modelTipo_, modelTamanho_, modelDAT_});

    buildControls();
    buildMenus();

    buildFileDialogs();
}

// Only stores how each dialog is made; makeFileDialog() runs at the first use. The lambdas may
// hold `this` because the dialogs are members of the window. Each assignment replaces the whole
// LazyFileDialog, its lastName included, so this belongs before any dialog has been used.
void TForm1::buildFileDialogs() {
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
    // The last two arguments are `saving` and `confirmOverwrite`. Of the four dialogs only this
    // one asks before an existing file is overwritten; SaveDialog1 accepts such a name without a
    // question.
    ExtDialog = LazyFileDialog([this] {
        return makeFileDialog("ExtDialog", QStringLiteral("Extrair para arquivo"),
                              QStringLiteral("Todos os Arquivos (*.*)"), {}, true, true);
    });
}

void TForm1::placeWindow() {
    // The client area is fixed; the menu bar comes on top of it.
    centralWidget()->setFixedSize(kClientWidth, kClientHeight);
    // The layout holds the window at its size hint, so it cannot be resized by hand. adjustSize()
    // applies that size now, because the centring below reads size(): on an available area 1920
    // pixels wide, a window of 632 starts (1920 - 632) / 2 = 644 pixels from its left edge.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

QListView* TForm1::makeList(QWidget* parent, RowListModel* model, const QRect& geometry) {
    auto* list = new QListView(parent);
    list->setModel(model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    list->setItemDelegate(new FixedRowDelegate(list));
    // Lets the view measure one row and use that height for all, which keeps a long table quick to
    // lay out. It holds only while the delegate gives every row the same height.
    list->setUniformItemSizes(true);
    // One row at most, as the commands work on a single selected entry.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view starts no editor by itself, not even on a double click, which in ListDAT runs
    // Visualiza(). Renaming is started by the window's own handling of F2.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar counts rows, so the three lists align by its value.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A text wider than its list is cut at the edge instead of ending in dots.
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

    // The three lists have the same top and height, so that rows brought together by scroll value
    // also stand side by side on the screen.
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
    // Each call puts its second widget right after its first, so the chain is built from front to
    // back; a new control needs its link at its own place in it.
    setTabOrder(ListTipo, ListTamanho);
    setTabOrder(ListTamanho, BtnAdd);
    setTabOrder(BtnAdd, BtnRem);
    setTabOrder(BtnRem, BtnExt);
    setTabOrder(BtnExt, BtnSair);
    setTabOrder(BtnSair, BtnVer);
}

void TForm1::buildMenus() {
    // The object name repeats the name of the member that holds the action. The window's tests
    // find controls by it, so the two should change together.
    auto item = [](QMenu* menu, const char* name, const QString& text) {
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
    // The window is the parent, so a dialog that was never discarded is still deleted with it.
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
    // Traced for "Arquivos DAT (*.dat)": the part after the last opening bracket is "*.dat)", less
    // its final character "*.dat", and the filter becomes "Arquivos DAT (*.dat) (*.dat)". Qt
    // matches by the last brackets and, with the details hidden, leaves them out of the list, so
    // the user reads the text as it was passed in. A filter ending in "(*.*)" gets " (*)" instead.
    dialog->setNameFilter(filter + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    // With "dat" a typed name without a suffix, such as x, comes back as x.dat. The dialogs for
    // adding and extracting pass an empty suffix, and the name stays as typed.
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file reaches the command, which reports it.
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's option is a negative one, so the flag is turned round: true for `confirmOverwrite`
    // leaves the question on.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    mendFileNameCompleter(*dialog);
    useLightFileIcons(*dialog);
    return dialog;
}
