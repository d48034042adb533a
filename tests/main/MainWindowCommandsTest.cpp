// The commands: open, save, add, remove, extract, view, the warnings and
// failures they show, the file named at start, and the ways out.

#include "MainWindowTest.h"

// One archive goes through its whole life here, and each step starts from the state the one before
// it left. Answers are queued before the command that opens the dialog, and the files on disk are
// compared whole, so a change in header, offsets or line ends shows up as well as a change in
// content.
void MainWindowTest::mainRoadByteForByte() {
    const QByteArray logo = "BM\x01\x02\x03", tema = "MThd", leiame = "texto\r\n";
    writeFile(file("logo.bmp"), logo);
    writeFile(file("tema.mid"), tema);
    writeFile(file("LEIAME"), leiame);

    add(file("logo.bmp"));
    add(file("tema.mid"));
    add(file("LEIAME"));
    // The entry's name comes from the file's: upper case, with the dot turned into an underscore,
    // so logo.bmp gives LOGO_BMP. A file with no extension keeps its bare name and gets the type
    // "---".
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "TEMA_MID", "LEIAME"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "MID", "---"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"5", "4", "7"}));

    // Save asks for a name the first time.
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->asked.last(), QString("SaveDialog1"));
    // The first number of each pair is the entry's type code in the archive: 2 for BMP, 3 for MID,
    // 0 for no type. The names are not in the .dat; they go to the .inc beside it, one per line in
    // row order.
    QCOMPARE(readAll(file("dados.dat")), archiveOf({{2, logo}, {3, tema}, {0, leiame}}));
    QCOMPARE(readAll(file("dados.inc")), QByteArray("LOGO_BMP\r\nTEMA_MID\r\nLEIAME\r\n"));
    QVERIFY(!ui_->table().SemNome());

    // New must empty the table first, so that the rows seen after the open below can only have
    // come from the two files on disk.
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

    // Row 1 was LEIAME's neighbour until the removal; LEIAME itself was row 2. The extraction
    // therefore has to find the entry at its new row, in the file that Save has just rewritten.
    selectRow(ui_->ListDAT, 1);
    dialogs_->answers << file("saida.txt");
    ui_->BtnExt->click();
    QCOMPARE(dialogs_->asked.last(), QString("ExtDialog"));
    QCOMPARE(readAll(file("saida.txt")), leiame);
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>({{BoxKind::Information, utf8("Arquivo extraído com sucesso!")}}));
}

// Two failures are provoked: adding a missing file to an empty table, then opening a missing
// archive over a table that holds a row. The second needs that row, since an empty table could not
// show whether the failed open had cleared it.
void MainWindowTest::failureShowsErrorBox() {
    add(file("a.bmp"));  // missing
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));
    QCOMPARE(ui_->ListDAT->model()->rowCount(), 0);

    writeFile(file("a.bmp"), "BM");
    add(file("a.bmp"));
    // Boxes pile up over the run and the whole list is compared, so the first failure's box has to
    // go before the second is checked.
    dialogs_->boxes.clear();
    dialogs_->answers << file("nada.dat");
    ui_->MenuArquivoAbrir->trigger();
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>({{BoxKind::Error, "File not found."}}));
    // The run goes on, with the table as it was.
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP"}));
    // "Nenhum.dat" is the name the table carries while it is unnamed. The failed open must not
    // leave nada.dat here, or a later Save would have a target the user never opened.
    QCOMPARE(ui_->table().ArquivoAtual(), std::string("Nenhum.dat"));
    QVERIFY(ui_->table().SemNome());
    // Selecting in one list still selects the same row in the others, so the lists are still tied
    // together after the failure.
    selectRow(ui_->ListDAT, 0);
    QCOMPARE(selectedRow(ui_->ListTamanho), 0);
}

// The warnings are gathered in a single run and compared at the end as one list, so the order of
// the commands below is the order of the expected boxes.
void MainWindowTest::warnings() {
    writeFile(file("texto.dat"), "isto nao e um arquivo DAT");
    writeFile(file("som.wav"), "RIFF");
    const QString noSelection = utf8(vorlen::msg::kNoSelection);

    ui_->BtnRem->click();
    ui_->BtnExt->click();
    ui_->BtnVer->click();
    dialogs_->answers << file("texto.dat");
    ui_->MenuArquivoAbrir->trigger();
    // This entry comes straight from a file on disk and was never saved into an archive, which is
    // why extracting it is refused although a row is selected.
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
    // Taken after the add and before Save, so an equal listing afterwards shows that neither a
    // .dat nor a .inc was created.
    const QStringList before = QDir(dir_->path()).entryList(QDir::Files);
    // A nullopt answer plays the user cancelling the dialog.
    dialogs_->answers << std::nullopt;
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->asked.last(), QString("SaveDialog1"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), before);
    QVERIFY(ui_->table().SemNome());
    QCOMPARE(ui_->table().ArquivoAtual(), std::string("Nenhum.dat"));
    // The entry still points at its source file. Had the cancelled save gone part of the way, the
    // row could already refer to an archive that does not exist.
    QCOMPARE(ui_->table().ListNomes().at(0), file("a.bmp").toStdString());
    QVERIFY(dialogs_->boxes.isEmpty());
}

void MainWindowTest::dialogsOfferLastName() {
    dialogs_->answers << file("um.dat") << file("dois.dat");
    ui_->MenuArquivoSalvarComo->trigger();
    ui_->MenuArquivoSalvarComo->trigger();
    // Index 1 is what the second dialog proposed: the name chosen in the first. value() gives an
    // empty string when there is no such element, so a dialog that was not shown fails the
    // comparison instead of stopping the program.
    QCOMPARE(dialogs_->offered.value(1), file("um.dat"));
    QVERIFY(QFile::exists(file("dois.dat")));
    QCOMPARE(ui_->table().ArquivoAtual(), file("dois.dat").toStdString());
    QCOMPARE(QDir::currentPath(), dir_->path());
}

void MainWindowTest::viewGoesThroughScratchFolder() {
    writeFile(file("dados.dat"), archiveOf({{0, "abc"}, {1, "PCX"}}));
    writeFile(file("dados.inc"), "OUTRO\r\nCAPA_PCX\r\n");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    QListView* list = ui_->ListDAT;
    // visualRect() answers in the viewport's coordinates, and the viewport is also what receives
    // the mouse in an item view, so both clicks go there and not to the list.
    const QPoint row0 = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row0);
    selectRow(list, 1);
    ui_->Visualizar1->trigger();
    // A PCX goes to the conversion library's decoder, which reads no picture in "PCX".
    QCOMPARE(dialogs_->boxes.size(), 2);
    QCOMPARE(dialogs_->boxes[0], ScriptedDialogs::Box({BoxKind::Warning, utf8(vorlen::msg::kUnknownType)}));
    QCOMPARE(dialogs_->boxes[1].kind, BoxKind::Error);
    // Just the start is compared, because the rest of the text is the decoder's own reason.
    QVERIFY2(dialogs_->boxes[1].text.startsWith("PCX image is not valid: "),
             qPrintable(dialogs_->boxes[1].text));
    // The scratch file is named after the entry's type, so the two views leave two files side by
    // side. This one exists although the view failed: the bytes are written out before they are
    // decoded.
    QCOMPARE(readAll(QString::fromStdString(ui_->scratch().path()) + "/$$$vtemp.PCX"), QByteArray("PCX"));
    // The entry's bytes went to the run's private folder, not the working one.
    const QString scratch = QString::fromStdString(ui_->scratch().path());
    QCOMPARE(readAll(scratch + "/$$$vtemp.---"), QByteArray("abc"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList({"dados.dat", "dados.inc"}));
    form_->close();
    QVERIFY(!QFileInfo::exists(scratch));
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
    // An argument with a leading dash is skipped as an option until "--" is met; from there on
    // even "-x.dat" is a file name.
    QTest::newRow("options are no files")
        << QStringList({"-x.dat", "dados.dat"}) << "dados.dat" << none << "";
    QTest::newRow("after --, files") << QStringList({"--", "-x.dat"}) << "-x.dat" << none << "";
}

void MainWindowTest::openFileGivenAtStart() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, opened);
    QFETCH(int, box);
    QFETCH(QString, text);
    // Both archives exist for every data row, so the one that ends up open depends on the
    // arguments alone. nada.dat is left unwritten for the "missing" row.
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

void MainWindowTest::exitCommands_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"BtnSair", "MenuArquivoSair", "PopUpSair", "close box"})
        QTest::newRow(how) << how;
}

void MainWindowTest::exitCommands() {
    QFETCH(QString, how);
    // A file of the old scratch names in the working folder is not ours to delete.
    writeFile(file("$$$vtemp.bmp"), "x");
    // The path is copied while the window is open, to be looked up again once the folder should be
    // gone.
    const QString scratch = QString::fromStdString(ui_->scratch().path());
    // With a file inside, the folder cannot be removed as an empty one: its contents have to go
    // too.
    writeFile(scratch + "/$$$vtemp.---", "y");
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // The spy must be connected before the command runs. A count of exactly one also catches a way
    // out that closes the window twice.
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
