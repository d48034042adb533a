// The window as it is built: its start, layout, fonts, menus, focus order, and
// what a screen reader is told of it.

#include "MainWindowTest.h"

// Compares a freshly built main window with literal values, through its widgets and through the
// accessibility interface. The fixture's init() makes form_ and ui_ before each slot and each data
// row and cleanup() deletes them afterwards, while the secondary windows in windows_ live on
// between slots. Slots that ask for geometry or visibility show the window and wait for its
// exposure first. layout() runs once per row of layout_data(), and screenReaderNames() ends by
// letting collectNameless() walk the windows with spokenRole() as its filter.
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

// One row per control. Rectangles count from the corner of the central widget, which layout()
// requires as the parent. The lists and the last button end on one line: 72 + 321 and 360 + 33
// both give 393.
void MainWindowTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1" << QRect(56, 24, 149, 32) << utf8("Identificação");
    QTest::newRow("Label2") << "Label2" << QRect(264, 24, 46, 32) << "Tipo";
    QTest::newRow("Label3") << "Label3" << QRect(360, 24, 97, 32) << "Tamanho";
    // The lists carry an empty caption, which layout() does not compare: it reads captions for
    // labels and buttons alone.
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
    // isVisible() holds only once the parents are shown too, and the geometry may still change
    // until the window is exposed.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), form_->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
        // Plain text format keeps a label from reading its text as markup, which the default
        // automatic format could do.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), caption);
}

void MainWindowTest::frameAndFonts() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QCOMPARE(form_->centralWidget()->size(), QSize(632, 424));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    // The length is |dx| + |dy|: one pixel off on both axes gives 2 and passes, which leaves room
    // for rounding, while 2 and 1 give 3 and fail.
    QVERIFY((form_->geometry().center() - form_->screen()->availableGeometry().center()).manhattanLength() <=
            2);
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    // family() returns the family asked for, not the one the system found, so these checks pass
    // even where the font is not installed.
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
    // B goes in before A, so a list that sorted its rows would fail the comparisons below.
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
    // Flattens a menu to a list of texts: a separator becomes "-", and an action with a shortcut
    // adds an extra entry, so a shortcut anywhere makes the comparison with the expected texts
    // fail.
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

// Walks the focus chain, a ring that also runs through widgets of no interest here, and notes the
// eight expected ones as they first turn up. BtnSair comes before BtnVer although it stands lower
// in the window, at 360 against 288.
void MainWindowTest::focusOrder() {
    const QList<QWidget*> expected{ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho, ui_->BtnAdd,
                                   ui_->BtnRem,  ui_->BtnExt,   ui_->BtnSair,     ui_->BtnVer};
    QList<QWidget*> seen;
    QWidget* widget = ui_->ListDAT;
    // Ends back at ListDAT or once all eight are seen. A control missing from the chain thus
    // leaves a shorter list, which the comparison reports.
    do {
        if (expected.contains(widget) && !seen.contains(widget)) seen << widget;
        widget = widget->nextInFocusChain();
    } while (widget != ui_->ListDAT && seen.size() < expected.size());
    QCOMPARE(seen, expected);
}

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
    // child() may return null, hence the first check; the depth limit keeps the recursion finite
    // whatever the tree looks like.
    if (!node || depth > 12) return;
    // A nameless node is noted with its role in hexadecimal, and its children are still visited.
    if (spokenRole(node->role()) && node->text(QAccessible::Name).isEmpty())
        nameless << QString::number(node->role(), 16) + " " +
                        (node->object() ? node->object()->objectName() : QString("?"));
    for (int i = 0; i < node->childCount(); ++i) collectNameless(node->child(i), nameless, depth + 1);
}

}  // namespace

void MainWindowTest::screenReaderNames() {
    writeExample("jogo");
    // The answer must be queued before the command runs: with an empty queue the scripted dialog
    // returns nothing, as if cancelled.
    dialogs_->answers << file("jogo.dat");
    ui_->MenuArquivoAbrir->trigger();
    // Only ListDAT is selected by hand; the loop below expects row 1 in the two other lists as
    // well.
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
        // A label may have several relations, so they are all searched for one that leads to the
        // list.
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
    // Qt itself gives this object name to the icon's label inside a QMessageBox, so the lookup
    // depends on Qt keeping it.
    QAccessibleInterface* icon =
        QAccessible::queryAccessibleInterface(box->findChild<QLabel*>("qt_msgboxex_icon_label"));
    QCOMPARE(icon->text(QAccessible::Name), QString("Aviso"));
    QCOMPARE(QAccessible::queryAccessibleInterface(box->buttons().first())->text(QAccessible::Name),
             QString("OK"));
    ui_->MenuAjudaSobre->trigger();
    // The walk gathers the nameless objects of all nine windows and menus before the check, so
    // that one failure lists them together.
    QStringList nameless;
    for (QWidget* window : std::initializer_list<QWidget*>{
             form_, windows_.AboutBox, windows_.FormFigura, windows_.FormInfo, windows_.FormAjuda,
             ui_->PopupMenu1, ui_->MenuArquivo, ui_->MenuAjuda, box.get()})
        collectNameless(QAccessible::queryAccessibleInterface(window), nameless);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
}
