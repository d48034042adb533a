// The file dialogs, the message boxes and the secondary windows: help,
// figures, about, the viewer.

#include "MainWindowTest.h"

// Checks the dialogs, boxes and windows that open beside the main window, by reading their
// properties and by driving them with clicks and keys. A function ending in _data fills a table,
// and Qt Test runs its namesake once per row, fetching columns by name, so names and types must
// agree on both sides. What a dialog is to do is queued in dialogs_ before the command that opens
// it, and the boxes that command raises are read back from dialogs_ afterwards. Two tests build
// their own TForm1, one to have a translator installed first, the other to get real boxes.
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
    // The loop goes on after a match, so all four slots are checked in every row. That needs a ui_
    // whose dialogs no earlier row has opened.
    for (LazyFileDialog* slot : lazy) {
        // None is made before it is used, then always the same one.
        QCOMPARE(slot->made(), nullptr);
        if (slot->get()->objectName() == name) dialog = slot->get();
    }
    QVERIFY(dialog);
    QCOMPARE(form_->findChild<QFileDialog*>(name), dialog);
    QCOMPARE(dialog->windowTitle(), title);
    // The type combo and the name line looked up by object name are children of Qt's own dialog; a
    // native one would not have them.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->defaultSuffix(), suffix);
    QCOMPARE(dialog->acceptMode(), saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted.
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    // The option is the negative of the column: SaveDialog1 saves without asking, and only
    // ExtDialog asks before overwriting.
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
    // Takes what follows the last bracket, drops the closing one and splits at spaces: "Arquivos
    // DAT (*.dat)" gives "*.dat". It reads nameFilters() and not the combo's text, because QDir
    // would take a literal "*.*" as needing a dot and miss LEIAME.
    folder.setNameFilters(dialog->nameFilters().first().section('(', -1).chopped(1).split(' '));
    const QStringList listed = folder.entryList(QDir::Files);
    QCOMPARE(listed.contains("LEIAME"), filter.contains("*.*"));
    QVERIFY(listed.contains("dados.dat"));
}

// The folders share the prefix "dados" and the file names differ only in case, so a suggestion
// resolved against the wrong folder, or matched to the wrong spelling, shows up in the final list.
void MainWindowTest::completerGivesTheChosenFile() {
    QVERIFY(QDir(dir_->path()).mkpath("dados"));
    QVERIFY(QDir(dir_->path()).mkpath("dados.old"));
    writeFile(file("dados/LEIAME"), "novo");
    writeFile(file("dados.old/leiame"), "velho");
    // Set while a dialog runs and read after it has closed. A QPointer turns null if the view is
    // deleted, so the last checks cannot touch a dead object.
    QPointer<QAbstractItemView> popup;
    // The dialog's name line, once the dialog has the keyboard.
    auto nameLine = [&popup](QFileDialog& dialog) -> QLineEdit* {
        auto* line = dialog.findChild<QLineEdit*>("fileNameEdit");
        // QVERIFY returns no value and so cannot be used in a lambda that returns a pointer; null
        // hands the failure to the caller's own QVERIFY.
        if (!line || !line->completer() || !QTest::qWaitForWindowActive(&dialog)) return nullptr;
        popup = line->completer()->popup();
        return line;
    };

    // Add dados/LEIAME, so that the dialog is left in .../dados.
    dialogs_->typing << [&](QFileDialog& dialog) {
        QLineEdit* line = nameLine(dialog);
        QVERIFY(line);
        // setText() does not count as typing, so no suggestions open and Return goes to the
        // dialog.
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
        // The suggestions come from a file system model that loads in the background, so the popup
        // may appear some time after the last key.
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        // No further key follows, so this one Return has to take the suggestion and accept the
        // dialog too.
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
    // Installed before the window is made, so that its texts are looked up in Portuguese. The
    // application does not take ownership; translation must outlive its use.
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

// The enums travel as int, which Qt Test can store without registering a type.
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
    // With Qt's default of guessing the format, the tags in this text would be rendered as bold
    // instead of shown as typed.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    QCOMPARE(box->defaultButton(), box->buttons().first());
    // The single OK button is both default and escape button, so Enter and Esc both close the box.
    QCOMPARE(box->escapeButton(), box->buttons().first());
}

// The title is the last part of the path, cut at its first dot, with the first letter kept and the
// rest in lower case: "C:/JOGO/VORLEN.EXE" gives "VORLEN", then "Vorlen".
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
    // Without an argument the running program names itself, so this depends on the test binary
    // being called tst_mainwindow.
    QCOMPARE(applicationTitle(), QString("tst_mainwindow"));
}

void MainWindowTest::boxesInFrontAndCentred() {
    // The real boxes, with the main window in a corner of the screen.
    TForm1 window;
    window.useWindows(windows_);
    const TForm1TestPeer ui(window);
    // In the corner, a box centred on the window instead of the screen would fail the check.
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    // Allows four pixels in both directions together, for rounding: 2 and 2 pass, 3 and 2 do not.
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
    // The failure is thrown without a full stop, and the box shows it with one.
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
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* window :
         {static_cast<QWidget*>(windows_.FormAjuda), static_cast<QWidget*>(windows_.FormInfo),
          static_cast<QWidget*>(windows_.FormFigura)}) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The key goes to the widget with the focus, as from a real keyboard, so a child that kept
        // Escape to itself would fail here.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
    QVERIFY(dialogs_->boxes.isEmpty());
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
    // Still the one box from the missing help file: the three windows opened since added none.
    QCOMPARE(dialogs_->boxes.size(), 1);
    for (QWidget* window :
         {static_cast<QWidget*>(windows_.FormAjuda), static_cast<QWidget*>(windows_.FormInfo),
          static_cast<QWidget*>(windows_.AboutBox)})
        window->hide();
}
