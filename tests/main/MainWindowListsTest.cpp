// The three lists side by side: the selection, scrolling, long rows, and the
// entries renamed and moved in place.

#include "MainWindowTest.h"

// Drives the lists by mouse, wheel, keys and direct table calls, and checks that ListDAT, ListTipo
// and ListTamanho go on showing the same entry in the same row. The selection is led by ListDAT
// and copied by the other two, whereas scrolling any of the three moves them all. Entries come
// either straight through ui_->table() or through the window's commands, whose file dialogs take
// their answers from dialogs_, so an answer is queued before the command that asks for it. QTRY_
// checks stand where the lists may catch up only after the event loop has run.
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
    // E0 goes from the top to the bottom and the others move up one, so the selected E3 goes from
    // row 3 to row 2.
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"E1", "E2", "E3", "E4", "E0"}));
    QCOMPARE(selectedRow(ui_->ListDAT), 2);
    QTRY_COMPARE(selectedRow(ui_->ListTipo), 2);
    QCOMPARE(selectedRow(ui_->ListTamanho), 2);
    // Removes E3, the selected entry itself. The checks after it compare with ListDAT instead of a
    // fixed row, since Qt picks the next one.
    ui_->table().deleteEntry(2);
    QTRY_COMPARE(selectedRow(ui_->ListTipo), selectedRow(ui_->ListDAT));
    QCOMPARE(selectedRow(ui_->ListTamanho), selectedRow(ui_->ListDAT));
    ui_->table().appendAdded("/x/5", "E5", "---", 5);
    QCOMPARE(selectedRow(ui_->ListTipo), selectedRow(ui_->ListDAT));
    QCOMPARE(selectedRow(ui_->ListTamanho), selectedRow(ui_->ListDAT));
    selectRow(ui_->ListDAT, 3);
    QCOMPARE(selectedRow(ui_->ListTamanho), 3);

    // clearSelection() drops the selection but keeps the current index, so a follower that went by
    // the current row would stay where it was.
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
    // Platforms differ in whether the context menu comes with the press or with the release, so
    // both are sent.
    QTest::mouseRelease(form_->windowHandle(), Qt::RightButton, {}, row0);
    QTRY_VERIFY(ui_->PopupMenu1->isVisible());
    // The right click on row 0 leaves row 2 selected, so the menu's command acts on C.
    QCOMPARE(ui_->selectedEntry(), 2);
    ui_->PopupMenu1->hide();

    // Unlike deleteEntry() above, where Qt chooses the next selection, this command ends with
    // nothing selected; the second trigger therefore removes nothing and warns.
    ui_->PopUpRemover->trigger();
    QCOMPARE(rowsOf(list), QStringList({"A", "B"}));
    QCOMPARE(ui_->selectedEntry(), -1);
    QVERIFY(dialogs_->boxes.isEmpty());
    ui_->PopUpRemover->trigger();
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Warning, utf8("Erro! Nenhuma seleção foi feita!")}}));
    QCOMPARE(rowsOf(list), QStringList({"A", "B"}));
}

// Counts the model's signals: two adds of the same file give two insertions, and one removal gives
// one. A model reset would make the view lose its selection and current row, so none may occur.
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
    // Each list is turned from where the one before left off, so its first row must exceed `last`;
    // three equal values show that the other two came along.
    for (QListView* list : {ui_->ListDAT, ui_->ListTipo, ui_->ListTamanho}) {
        turnWheel(list->viewport(), 2);
        const QList<int> rows = firstShownRows(*ui_);
        QVERIFY2(rows.first() > last, qPrintable(list->objectName()));
        QCOMPARE(rows, QList<int>(3, rows.first()));
        last = rows.first();
    }
    // The scroll bar counts in rows, not pixels, so the value 1000 puts row 1000 at the top.
    ui_->ListTamanho->verticalScrollBar()->setValue(1000);
    QCOMPARE(firstShownRows(*ui_), QList<int>(3, 1000));
    ui_->ListDAT->setFocus();
    QTest::keyClick(ui_->ListDAT, Qt::Key_End);
    QCOMPARE(ui_->selectedEntry(), kEntries - 1);
    const QList<int> bottom = firstShownRows(*ui_);
    // A list 321 pixels high shows about 20 rows of 16 pixels, so with row 1999 at the bottom the
    // first one is near 1980, clear of the limit of 1970.
    QVERIFY(bottom.first() > kEntries - 30);
    QCOMPARE(bottom, QList<int>(3, bottom.first()));
    // The first PageUp may only take the current row to the top of the view; the second has to
    // scroll.
    for (int page = 0; page < 2; ++page) QTest::keyClick(ui_->ListDAT, Qt::Key_PageUp);
    QVERIFY(firstShownRow(ui_->ListDAT) < bottom.first());
    QCOMPARE(firstShownRows(*ui_), QList<int>(3, firstShownRow(ui_->ListDAT)));
    QTest::keyClick(ui_->ListDAT, Qt::Key_Home);
    QCOMPARE(firstShownRows(*ui_), QList<int>({0, 0, 0}));
    // Rows removed below the view pull all three lists up alike.
    ui_->ListDAT->verticalScrollBar()->setValue(ui_->ListDAT->verticalScrollBar()->maximum());
    for (int i = 0; i < 5; ++i) {
        // The last row is looked up anew each round, because its index drops with every removal:
        // 1999, 1998 and so on to 1995.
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
    // An empty list has no row at its top and firstShownRow() would give -1, so one entry is added
    // before the position is asked.
    ui_->table().appendAdded("/x/a", "A", "---", 1);
    QTRY_COMPARE(firstShownRows(*ui_), QList<int>({0, 0, 0}));
}

// 8 << 20 is 8,388,608 characters, of which the model may hand the view at most 1000. The cut is
// checked to be a plain beginning, with no mark added at its end.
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

void MainWindowTest::renameInPlace_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");  // null: left as the editor showed it
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("stored");  // the row's identifier afterwards, as the table holds it
    QTest::addColumn<QString>("warning");
    // The rows: LOGO_BMP, LEIAME, A_BMP, A_BMP.
    QTest::newRow("Enter keeps it, as typed")
        << 1 << utf8("Leia-me já") << int(Qt::Key_Return) << QByteArray("Leia-me j\xE1") << QString();
    // The euro sign is byte 0x80 in Windows-1252 and has no place in Latin-1, so a plain Latin-1
    // conversion would lose it. Key_Enter is the keypad's key, Key_Return the main one.
    QTest::newRow("Windows-1252 beyond Latin-1")
        << 0 << utf8("€uro") << int(Qt::Key_Enter) << QByteArray("\x80uro") << QString();
    QTest::newRow("Escape drops it") << 1 << "OUTRO" << int(Qt::Key_Escape) << QByteArray("LEIAME")
                                     << QString();
    QTest::newRow("a duplicate is refused") << 1 << "LOGO_BMP" << int(Qt::Key_Return) << QByteArray("LEIAME")
                                            << utf8(vorlen::msg::kIdentifierTaken);
    // Rows 2 and 3 already share A_BMP. Confirming row 3 unchanged must not count as a duplicate,
    // so no warning is expected.
    QTest::newRow("a repeat left as it was")
        << 3 << QString() << int(Qt::Key_Return) << QByteArray("A_BMP") << QString();
    QTest::newRow("a name the listing cannot hold")
        << 1 << utf8("日本") << int(Qt::Key_Return) << QByteArray("LEIAME")
        << utf8(vorlen::msg::kIdentifierNotStorable);
}

// Opens the dialog-fed example, adds one file twice to get the repeated A_BMP, then edits a single
// row. Both the stored bytes and every shown row are compared, so a change that strays to another
// row is caught.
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
    // Null, not merely empty, means hands off the editor. Otherwise selectAll() makes insert()
    // replace the old text instead of adding to it.
    if (!typed.isNull()) {
        editor->selectAll();
        editor->insert(typed);
    }
    QTest::keyClick(editor, Qt::Key(key));
    // The view disposes of a closed editor with deleteLater(), so it can still be found as a child
    // until the event loop has run.
    QTRY_VERIFY(!ui_->ListDAT->viewport()->findChild<QLineEdit*>());
    QCoreApplication::processEvents();

    QCOMPARE(QByteArray::fromStdString(ui_->table().ListDAT().at(row)), stored);
    // The table holds Windows-1252 bytes and the list shows Unicode, so the expected text is
    // decoded from the stored bytes: "\x80uro" is shown as "€uro".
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
    // Sizes are byte counts: "BM\x01" has 3, "texto" 5 and the added "BM" 2. Entries read from the
    // archive have "*" as their source, the added one its path.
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
    // Some platforms, macOS among them, deliver arrow keys with the keypad modifier set, so the
    // shortcut must work with it as well as without.
    keyOnList(Qt::Key_Up, Qt::ControlModifier | Qt::KeypadModifier);
    standing({leiame, logo, added}, 1);
    QVERIFY(dialogs_->boxes.isEmpty());

    // With nothing selected, the keys say so as every command on the selected entry does.
    selectRow(ui_->ListDAT, -1);
    keyOnList(Qt::Key_Up, Qt::ControlModifier);
    keyOnList(Qt::Key_F2);
    QVERIFY(!ui_->ListDAT->viewport()->findChild<QLineEdit*>());
    const ScriptedDialogs::Box none{BoxKind::Warning, utf8(vorlen::msg::kNoSelection)};
    // One warning for Ctrl+Up and one for F2, with the order of the rows left as it was.
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({none, none}));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LEIAME", "LOGO_BMP", "A_BMP"}));
}
