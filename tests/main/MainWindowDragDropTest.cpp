// Drag and drop: files dropped in from another program, entries dragged out
// and between rows, and those gestures saved as the core would save them.

#include "MainWindowTest.h"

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
