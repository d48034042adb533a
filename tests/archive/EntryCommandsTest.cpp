/*
 * Runs the commands that act on a table's entries, from adding and extracting to viewing,
 * dragging, renaming and moving, against small archives in temporary folders. Each entry's bytes
 * lie either in a row of the opened archive or in a file of their own, and the commands must
 * follow that link and not the entry's position. That is why many tests remove, move or replace
 * entries before they read bytes. Refusals come back as warning notices, while missing files and
 * bad indexes are failures that test::failureOf turns into text.
 */
#include <gtest/gtest.h>

#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "WindowCommands.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;
using Sizes = std::vector<std::int64_t>;

// The worked example on disk, opened.
struct OpenedExample {
    test::TempFolder dir;
    EntryTable table;
    OpenedExample() {
        test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
        test::writeFile(dir / "DADOS.inc", test::kExampleListing);
        // Both files must be written before this call, since opening takes the identifiers from
        // the listing beside the archive.
        openArchive(table, dir / "DADOS.DAT");
    }
};

// Every file under a folder, with its path from there.
Rows filesUnder(const std::string& folder) {
    // The iterator gives no fixed order, so a caller that expects more than one file has to sort
    // the result first.
    Rows files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(folder));
    return files;
}

}  // namespace

TEST(AddFile, AppendsOneEntryMeasuredFromDisk) {
    test::TempFolder dir;
    test::writeFile(dir / "Tiro.wav", std::string(1234, 't'));
    // An empty file is a valid entry of 0 bytes, unlike a file that merely claims to be empty.
    test::writeFile(dir / "vazio", "");
    EntryTable table;
    EXPECT_FALSE(addFile(table, dir / "Tiro.wav"));
    EXPECT_FALSE(addFile(table, dir / "vazio"));
    EXPECT_FALSE(addFile(table, dir / "Tiro.wav"));  // twice: no question, same identifier
    EXPECT_EQ(table.ListDAT().rows(), (Rows{"TIRO_WAV", "VAZIO", "TIRO_WAV"}));
    EXPECT_EQ(table.ListTipo().rows(), (Rows{"WAV", "---", "WAV"}));
    EXPECT_EQ(table.ListTamanho().rows(), (Sizes{1234, 0, 1234}));
    EXPECT_EQ(table.ListNomes().rows(), (Rows{dir / "Tiro.wav", dir / "vazio", dir / "Tiro.wav"}));
    // This list holds what was read from an archive, and adding files must not touch it.
    EXPECT_TRUE(table.ListLido().rows().empty());
}

TEST(AddFile, AFailedAddChangesNothing) {
    test::TempFolder dir;
    EntryTable table;
    EXPECT_EQ(test::failureOf([&] { addFile(table, dir / "nao-existe.bmp"); }), "File not found");
    EXPECT_EQ(test::failureOf([&] { addFile(table, dir.path()); }), "File access denied");
    // A file whose size is known only once read (procfs, sysfs) is no 0-byte entry.
    EXPECT_EQ(addFile(table, "/proc/version"),
              Notice::warning("Erro! O arquivo diz ter 0 bytes, mas tem conteúdo!"));
    // The lists run in parallel by index: an add that filled some of them before failing would
    // pair later entries with the wrong type, size or source.
    for (const int count : {table.ListDAT().count(), table.ListTipo().count(), table.ListTamanho().count(),
                            table.ListNomes().count()})
        EXPECT_EQ(count, 0);
}

// The mount's files keep their bytes under scratch names: the identifier and
// the code come as given, a code with no text too, with Add's refusals.
TEST(AddFile, AsTakesTheIdentifierAndCodeGiven) {
    test::TempFolder dir;
    test::writeFile(dir / "n7", "bytes");
    EntryTable table;
    EXPECT_FALSE(addFileAs(table, dir / "n7", "LOGO_BMP", 2));
    // Code 9 has no text and is shown as "---", which stands for code 0, so the number itself has
    // to be kept in the table for a later save.
    EXPECT_FALSE(addFileAs(table, dir / "n7", "SETE", 9));
    EXPECT_EQ(table.ListDAT().rows(), (Rows{"LOGO_BMP", "SETE"}));
    EXPECT_EQ(table.ListTipo().rows(), (Rows{"BMP", "---"}));
    EXPECT_EQ(table.addedCodes().rows(), (std::vector<int>{2, 9}));
    EXPECT_EQ(test::failureOf([&] { addFileAs(table, dir / "nao-existe", "X", 2); }), "File not found");
    EXPECT_EQ(addFileAs(table, "/proc/version", "X", 2),
              Notice::warning("Erro! O arquivo diz ter 0 bytes, mas tem conteúdo!"));
    // Neither the missing file nor the refused one left a row behind the two good adds.
    EXPECT_EQ(table.count(), 2);
}

TEST(Remove, WarnsWithoutASelectionAndKeepsTheReadLists) {
    OpenedExample ex;
    // An index of -1 means that nothing is selected.
    EXPECT_EQ(Remove(ex.table, -1), Notice::warning("Erro! Nenhuma seleção foi feita!"));
    EXPECT_FALSE(Remove(ex.table, 0));
    EXPECT_EQ(ex.table.ListDAT().rows(), (Rows{"TEMA_MID"}));
    // The entry left is now at position 0 but is still row 1 on disk. The read lists keep both
    // rows so that its bytes can be found.
    EXPECT_EQ(ex.table.ListLido().rows(), (Rows{"LOGO_BMP", "TEMA_MID"}));
    // Removing changes the table only; the archive on disk stays as it was.
    EXPECT_EQ(test::readFile(ex.dir / "DADOS.DAT"), test::kExampleArchive);
    EXPECT_FALSE(Remove(ex.table, 0));
    EXPECT_EQ(ex.table.count(), 0);
    EXPECT_EQ(Remove(ex.table, -1), Notice::warning("Erro! Nenhuma seleção foi feita!"));
}

TEST(Extract, CopiesTheEntryAfterRemovalsAbove) {
    OpenedExample ex;
    EXPECT_EQ(extractRefusal(ex.table, -1), Notice::warning("Erro! Nenhuma seleção foi feita!"));
    // TEMA_MID moves up to position 0 while its bytes stay in row 1. A copy made by position would
    // give A1 A2 A3 instead of B1 B2.
    Remove(ex.table, 0);
    EXPECT_FALSE(extractRefusal(ex.table, 0));
    // The old content is longer than the entry's 2 bytes, so a copy that wrote over it in place
    // would leave a tail behind.
    test::writeFile(ex.dir / "out.mid", "an older, longer file");
    EXPECT_EQ(Extract(ex.table, 0, ex.dir / "out.mid"), Notice::information("Arquivo extraído com sucesso!"));
    EXPECT_EQ(test::readFile(ex.dir / "out.mid"), "\xB1\xB2");

    test::writeFile(ex.dir / "novo.bmp", "n");
    addFile(ex.table, ex.dir / "novo.bmp");
    // The added file is entry 1, after the one archive entry left; its bytes already stand in a
    // file of their own.
    EXPECT_EQ(extractRefusal(ex.table, 1), Notice::warning("Este arquivo não precisa ser extraído!"));
}

TEST(Extract, RefusesTheArchiveItselfAsDestination) {
    OpenedExample ex;
    ASSERT_EQ(::symlink("DADOS.DAT", (ex.dir / "link").c_str()), 0);
    ASSERT_EQ(::link((ex.dir / "DADOS.DAT").c_str(), (ex.dir / "hard").c_str()), 0);
    // The three names lead to one file. Comparing path texts would catch only the first.
    for (const char* name : {"DADOS.DAT", "link", "hard"})
        EXPECT_EQ(Extract(ex.table, 0, ex.dir / name),
                  Notice::warning("Erro! O destino é o próprio arquivo DAT!"));
    // The refusal has to come before the destination is opened for writing, or the archive would
    // already be damaged.
    EXPECT_EQ(test::readFile(ex.dir / "DADOS.DAT"), test::kExampleArchive);
}

TEST(Extract, FailuresAreReportedAndLeaveTheDestination) {
    OpenedExample ex;
    test::writeFile(ex.dir / "dest", "keep");
    // An entry the archive's table does not reach: eight entries read from
    // this archive of two, of which entry 1 is then row 7.
    ex.table.adoptOpened(ex.dir / "DADOS.DAT", Rows(8, "E"), Rows(8, "---"), Sizes(8, 1),
                         *ex.table.describedPair());
    // Deleting position 1 six times takes out rows 1 to 6, as the later rows move up each time,
    // and leaves rows 0 and 7.
    for (int removed = 0; removed < 6; ++removed) ex.table.deleteEntry(1);
    ASSERT_EQ(ex.table.diskRows().rows(), (std::vector<int>{0, 7}));
    // The archive's own table has two rows, so there is no row 7 to take a range from.
    EXPECT_EQ(test::failureOf([&] { Extract(ex.table, 1, ex.dir / "dest"); }), "Read beyond end of file");
    EXPECT_EQ(test::readFile(ex.dir / "dest"), "keep");
    std::filesystem::remove(ex.dir / "DADOS.DAT");
    EXPECT_EQ(test::failureOf([&] { Extract(ex.table, 0, ex.dir / "dest"); }), "File not found");
    // Neither failure may leave a partial or temporary file beside the destination. DADOS.DAT is
    // gone because the test removed it.
    EXPECT_EQ(test::namesIn(ex.dir.path()), (Rows{"DADOS.inc", "dest"}));
}

// The range of an entry comes from the header read now only where that
// header gives the entry the size the table has: otherwise the archive is
// not the one described, and no command copies from it.
TEST(Extract, AHeaderThatDisagreesWithTheTableLocatesNothing) {
    OpenedExample ex;
    // Writes the bytes to a file, reads the header from it and returns that header by value; the
    // file is closed on return, and the next call writes over it.
    const auto headerOf = [&](const std::string& bytes) {
        test::writeFile(ex.dir / "other.dat", bytes);
        ByteFile file = ByteFile::openExisting(ex.dir / "other.dat");
        return dat::readHeader(file);
    };
    const dat::Header same = headerOf(test::kExampleArchive);
    ASSERT_TRUE(locateEntry(ex.table, 1, same));
    EXPECT_EQ(locateEntry(ex.table, 1, same)->offset, 27);
    EXPECT_EQ(locateEntry(ex.table, 1, same)->length, 2);
    // This archive also has 29 bytes and the same codes, but its entries hold 2 and 3 bytes where
    // the table says 3 and 2. The file size alone would not tell the two apart, so each entry's
    // size has to be compared.
    const dat::Header moved = headerOf(test::handArchive({{2, "\xA1\xA2"}, {3, "\xA3\xB1\xB2"}}));
    EXPECT_FALSE(locateEntry(ex.table, 0, moved));
    EXPECT_FALSE(locateEntry(ex.table, 1, moved));
}

TEST(ArchiveFigures, CountsHeaderDataAndTotal) {
    EntryTable table;
    ArchiveFigures f = archiveFigures(table);
    EXPECT_EQ(f.fileName, "Nenhum.dat");
    EXPECT_EQ((std::vector<std::int64_t>{f.entries, f.headerSize, f.dataSize, f.totalSize}),
              (std::vector<std::int64_t>{0, 14, 0, 14}));

    // The figures come from the table alone, so neither this path nor the "/x" sources need to
    // exist.
    table.adoptOpened("/jogos.v2/SONS.DAT", {}, {}, {}, {});
    for (const int size : {100, 200, 300}) table.appendAdded("/x", "X", "---", size);
    // Three entries give a header of 14 + 5 * 3 = 29 bytes, and 29 + 600 = 629 in total.
    f = archiveFigures(table);
    EXPECT_EQ(f.fileName, "SONS.DAT");
    EXPECT_EQ((std::vector<std::int64_t>{f.entries, f.headerSize, f.dataSize, f.totalSize}),
              (std::vector<std::int64_t>{3, 29, 600, 629}));

    // Sums beyond 32 bits keep their true value.
    table.Limpa();
    // 13105 is the first count whose header passes 65535 bytes: 14 + 5 * 13104 = 65534, and one
    // more entry makes 65539. Each size is the largest a signed 32-bit number holds, so the data
    // sum needs 64 bits from the second entry on.
    for (int i = 0; i < 13105; ++i) table.appendAdded("/x", "X", "---", 2147483647);
    f = archiveFigures(table);
    EXPECT_EQ(f.headerSize, 65539);
    // The LL suffixes make this product 64-bit; in plain int it would overflow.
    EXPECT_EQ(f.dataSize, 13105LL * 2147483647LL);
    EXPECT_EQ(f.totalSize, f.dataSize + 65539);
}

TEST(PrepareView, ArchiveEntriesGoThroughThePrivateScratchFolder) {
    OpenedExample ex;
    ScratchFolder scratch;
    std::vector<std::string> released;
    ViewRequest r =
        prepareView(ex.table, 0, scratch.path(), [&](const std::string& p) { released.push_back(p); });
    EXPECT_EQ(r.show, ViewRequest::Show::Picture);
    // The scratch name is fixed but for the type text, so a caller must not count on an earlier
    // view's file outliving the next view of the same type.
    EXPECT_EQ(r.file, scratch.path() + "/$$$vtemp.BMP");
    EXPECT_EQ(r.identifier, "LOGO_BMP");
    // The callback is called once, with the same path that the request returns.
    EXPECT_EQ(released, (Rows{r.file}));
    EXPECT_EQ(test::readFile(r.file), "\xA1\xA2\xA3");

    // The release callback may be left out, as here.
    r = prepareView(ex.table, 1, scratch.path());
    EXPECT_EQ(r.show, ViewRequest::Show::Media);
    EXPECT_EQ(test::readFile(r.file), "\xB1\xB2");

    EXPECT_EQ(prepareView(ex.table, -1, scratch.path()).notice,
              Notice::warning("Erro! Nenhuma seleção foi feita!"));
    EXPECT_TRUE(test::namesIn(ex.dir.path()) ==
                (Rows{"DADOS.DAT", "DADOS.inc"}));  // nothing in the archive's folder
    const std::string folder = scratch.path();
    // The folder goes together with the scratch files still in it.
    scratch.remove();
    EXPECT_FALSE(test::exists(folder));
}

TEST(PrepareView, PcxAndRefusedTypesAfterTheirScratchFile) {
    test::TempFolder dir;
    // Code 1 is a PCX; code 0 has the text "---" and cannot be shown.
    test::writeFile(dir / "t.dat", test::handArchive({{1, "pcx"}, {0, "other"}}));
    test::writeFile(dir / "t.inc", "P\r\nO\r\n");
    test::writeFile(dir / "som.wav", "RIFF");
    EntryTable table;
    openArchive(table, dir / "t.dat");
    addFile(table, dir / "som.wav");
    ScratchFolder scratch;
    // A PCX is shown through the conversion library, from its bytes.
    const ViewRequest pcx = prepareView(table, 0, scratch.path());
    EXPECT_EQ(pcx.show, ViewRequest::Show::EntryPicture);
    EXPECT_FALSE(pcx.notice);
    EXPECT_EQ(test::readFile(pcx.file), "pcx");
    EXPECT_EQ(prepareView(table, 1, scratch.path()).notice, Notice::warning("Erro! Arquivo desconhecido!"));
    // The refused entry has a scratch file too: the type is turned down only after the bytes have
    // been copied out.
    EXPECT_EQ(test::namesIn(scratch.path()), (Rows{"$$$vtemp.---", "$$$vtemp.PCX"}));

    const ViewRequest added = prepareView(table, 2, scratch.path());
    EXPECT_EQ(added.show, ViewRequest::Show::Media);
    EXPECT_EQ(added.file, dir / "som.wav");
    // An added file is shown from where it lies, so the two scratch files from before are still
    // the only ones.
    EXPECT_EQ(test::namesIn(scratch.path()).size(), 2u);
}

TEST(PrepareDrag, ArchiveEntriesAreCopiedUnderTheirOwnNames) {
    OpenedExample ex;
    ScratchFolder scratch;
    const DragRequest first = prepareDrag(ex.table, 0, scratch);
    EXPECT_FALSE(first.notice);
    EXPECT_EQ(test::readFile(first.file), "\xA1\xA2\xA3");
    // Searching backwards from position 0 can match only at the start, which makes this a test
    // that the path begins with the scratch folder.
    EXPECT_EQ(first.file.rfind(scratch.path() + "/", 0), 0u) << first.file;
    // The identifier's type suffix turns into a lower-case extension: LOGO_BMP gives LOGO.bmp.
    EXPECT_EQ(fs::nameOf(first.file), "LOGO.bmp");

    // An identifier that is no file name gets extract-all's stand-in.
    test::writeFile(ex.dir / "DADOS.inc", "LOGO_BMP\r\n../TEMA_MID\r\n");
    ASSERT_FALSE(openArchive(ex.table, ex.dir / "DADOS.DAT"));
    EXPECT_EQ(fs::nameOf(prepareDrag(ex.table, 1, scratch).file), "entry-1");

    const std::string folder = scratch.path();
    scratch.remove();
    EXPECT_FALSE(test::exists(folder));
}

TEST(PrepareDrag, OnlyTheLastDragKeepsItsCopy) {
    OpenedExample ex;
    ScratchFolder scratch;
    Rows offered;
    for (int drag = 0; drag < 5; ++drag) offered.push_back(prepareDrag(ex.table, 0, scratch).file);
    // Each in a folder of its own: a drop that opens the path it was given
    // never reads another drag's copy.
    std::sort(offered.begin(), offered.end());
    // std::unique finds only neighbouring repeats, hence the sort before it; getting the end back
    // means that all five paths differ.
    EXPECT_EQ(std::unique(offered.begin(), offered.end()), offered.end());
    const Rows files = filesUnder(scratch.path());
    // Five drags were made and one file is left, so each new drag clears the copy of the one
    // before.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::nameOf(files[0]), "LOGO.bmp");
    EXPECT_EQ(test::readFile(scratch.path() + "/" + files[0]), "\xA1\xA2\xA3");

    // A drag that copies nothing discards the last copy too: its drop is over.
    test::writeFile(ex.dir / "som.wav", "RIFF");
    addFile(ex.table, ex.dir / "som.wav");
    // Entry 2 is the added file. Its own path is offered, with no copy in the scratch folder.
    EXPECT_EQ(prepareDrag(ex.table, 2, scratch).file, ex.dir / "som.wav");
    EXPECT_TRUE(test::namesIn(scratch.path()).empty());
}

TEST(PrepareDrag, AddedEntriesOfferTheirSourceAndAChangedArchiveIsRefused) {
    OpenedExample ex;
    test::writeFile(ex.dir / "som.wav", "RIFF");
    addFile(ex.table, ex.dir / "som.wav");
    ScratchFolder scratch;
    EXPECT_EQ(prepareDrag(ex.table, 2, scratch).file, ex.dir / "som.wav");
    EXPECT_EQ(prepareDrag(ex.table, -1, scratch).notice, Notice::warning("Erro! Nenhuma seleção foi feita!"));

    // One byte at the end keeps the layout valid and entry 0 exactly where it was. The drag must
    // be refused all the same, because the file is no longer the one the table was read from.
    test::writeFile(ex.dir / "DADOS.DAT", test::kExampleArchive + "x");
    const DragRequest refused = prepareDrag(ex.table, 0, scratch);
    EXPECT_EQ(refused.notice, Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!"));
    EXPECT_TRUE(refused.file.empty());
    EXPECT_TRUE(test::namesIn(scratch.path()).empty());
}

namespace {

// The worked example with a third entry whose code has no text, and files
// to replace entries with.
struct EditFixture {
    test::TempFolder dir;
    EntryTable table;
    EditFixture() {
        test::writeFile(dir / "d.dat",
                        test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {7, "sete"}}));
        // SETE has code 7, which is shown as "---", so its real code cannot be told from the type
        // list.
        test::writeFile(dir / "d.inc", "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\n");
        test::writeFile(dir / "novo.wav", "RIFF");
        test::writeFile(dir / "sem-tipo", "bytes");
        openArchive(table, dir / "d.dat");
    }
    // A snapshot to compare before and after a command. Sizes become text so that all the lists
    // share one type. Disk rows and kept codes are not in it; tests that depend on those check
    // them separately.
    std::vector<Rows> lists() const {
        Rows sizes;  // as the window shows them
        for (const std::int64_t size : table.ListTamanho().rows()) sizes.push_back(std::to_string(size));
        return {table.ListDAT().rows(), table.ListTipo().rows(), sizes, table.ListNomes().rows()};
    }
};

}  // namespace

TEST(ReplaceEntry, TakesTheFileKeepingIdentifierAndPosition) {
    EditFixture ex;
    // A known extension names the type; another keeps the entry's own,
    // a code with no text of its own too.
    EXPECT_FALSE(replaceEntryFile(ex.table, 0, ex.dir / "novo.wav"));
    // "sem-tipo" has no extension, so entry 1 stays a MID although its bytes now come from another
    // file.
    EXPECT_FALSE(replaceEntryFile(ex.table, 1, ex.dir / "sem-tipo"));
    EXPECT_FALSE(replaceEntryFile(ex.table, 2, ex.dir / "sem-tipo"));
    EXPECT_EQ(ex.lists(),
              (std::vector<Rows>{{"LOGO_BMP", "TEMA_MID", "SETE"},
                                 {"WAV", "MID", "---"},
                                 {"4", "5", "5"},
                                 {ex.dir / "novo.wav", ex.dir / "sem-tipo", ex.dir / "sem-tipo"}}));
    // A row of -1 marks an entry that no longer has bytes in the archive.
    EXPECT_EQ(ex.table.diskRows().rows(), (std::vector<int>{-1, -1, -1}));
    // 4 comes from the .wav extension, 3 is the entry's own MID, and 7 is kept as a number, since
    // its text "---" would turn it into 0.
    EXPECT_EQ(ex.table.addedCodes().rows(), (std::vector<int>{4, 3, 7}));
    // Saves over the archive that was opened, so the new files' bytes and the kept codes can be
    // read back from disk.
    ASSERT_FALSE(SalvaArquivo(ex.table, ex.table.ArquivoAtual(), ex.table.ArquivoAtual()));
    EXPECT_EQ(test::readFile(ex.dir / "d.dat"), test::handArchive({{4, "RIFF"}, {3, "bytes"}, {7, "bytes"}}));
    EXPECT_EQ(test::readFile(ex.dir / "d.inc"), "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\n");
}

TEST(ReplaceEntry, RefusalsChangeNothing) {
    EditFixture ex;
    ASSERT_EQ(::link((ex.dir / "d.dat").c_str(), (ex.dir / "hard").c_str()), 0);
    std::filesystem::create_directory(ex.dir / "pasta");
    // A file beyond the archive's limit, sparse so that it costs no disk.
    test::writeFile(ex.dir / "grande.bmp", "");
    // Truncating to a larger size extends the file without writing data. One byte over the limit
    // is the smallest size that must be refused.
    ASSERT_EQ(::truncate((ex.dir / "grande.bmp").c_str(), dat::kMaxArchiveSize + 1), 0);
    const std::vector<Rows> before = ex.lists();
    struct Case {
        int entry;
        std::string file;
        std::string outcome;
    };
    // The outcome column holds warnings and failures alike. Entry 3 is one past the last of three
    // entries, which is a failure, while -1 is the missing selection and only a warning.
    const Case cases[] = {
        {-1, ex.dir / "novo.wav", "Erro! Nenhuma seleção foi feita!"},
        {0, ex.dir / "d.dat", "Erro! O arquivo é o próprio arquivo DAT!"},
        {0, ex.dir / "hard", "Erro! O arquivo é o próprio arquivo DAT!"},
        {0, ex.dir / "d.inc", "Erro! O arquivo é a listagem do arquivo DAT!"},
        {0, ex.dir / "grande.bmp", "Erro! Arquivo muito grande!"},
        {0, ex.dir / "nao-existe.bmp", "File not found"},
        {0, ex.dir / "pasta", "File access denied"},
        {0, "/proc/version", "Erro! O arquivo diz ter 0 bytes, mas tem conteúdo!"},
        {3, ex.dir / "novo.wav", "List index out of bounds (3)"},
    };
    for (const Case& c : cases) {
        // The lambda fills this in only if the command returns. When it fails instead, failureOf
        // gives the failure's text, and "no failure" tells the two apart.
        std::string outcome;
        const std::string failure =
            test::failureOf([&] { outcome = replaceEntryFile(ex.table, c.entry, c.file).notice().text; });
        EXPECT_EQ(failure == "no failure" ? outcome : failure, c.outcome) << c.file;
        // Compared after every case, so that a partial change is pinned on the file that caused
        // it.
        EXPECT_EQ(ex.lists(), before) << c.file;
    }
    // The code kept for an entry shown as "---" comes from the archive,
    // which must still be the one the table describes.
    test::writeFile(ex.dir / "d.dat",
                    test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {7, "seis"}}) + "x");
    EXPECT_EQ(replaceEntryFile(ex.table, 2, ex.dir / "sem-tipo"),
              Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!"));
    EXPECT_EQ(ex.lists(), before);
}

TEST(RenameEntry, TakesTheTextAsTypedInWindows1252) {
    struct Case {
        std::string typed;
        bool allowRepeat;
        std::string outcome;  // the warning, or the identifier stored
    };
    // A stored identifier is in Windows-1252, one byte per character: "€" is three bytes as typed
    // and the single byte 80 in the table. The entry's own name is no repeat, as long as no other
    // entry bears it.
    const Case cases[] = {
        {"CORAÇÃO", false, "CORA\xC7\xC3O"},
        {"minúsculas e espaços", false, "min\xFAsculas e espa\xE7os"},
        {"€‚ƒ„…†", false, "\x80\x82\x83\x84\x85\x86"},
        {"\tLOGO", false, "\tLOGO"},      // a tab does not break a line
        {"LOGO_BMP", false, "LOGO_BMP"},  // its own identifier again
        {"TEMA_MID", false, "Erro! Já existe uma entrada com este identificador!"},
        {"TEMA_MID", true, "TEMA_MID"},
        {"", false, "Erro! O identificador não pode ser vazio!"},
        {"日本", false, "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"A\rB", false, "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"A\nB", false, "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"A\x1A", false, "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"\xFF\xFE", false, "Erro! O identificador tem caracteres que a listagem não comporta!"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh table, so that a name stored by one case cannot count as a repeat
        // in the next.
        EditFixture ex;
        const Notice notice = renameEntryTo(ex.table, 0, c.typed, c.allowRepeat);
        EXPECT_EQ(notice ? notice.text : ex.table.ListDAT().at(0), c.outcome) << c.typed;
        if (notice) {
            EXPECT_EQ(ex.table.ListDAT().at(0), "LOGO_BMP") << c.typed;
        }
        // The rest of the entry stays, and so do the read lists.
        EXPECT_EQ(ex.table.ListNomes().at(0), "*");
        // Even after a successful rename this list keeps the old identifier, since it describes
        // the file on disk.
        EXPECT_EQ(ex.table.ListLido().rows(), (Rows{"LOGO_BMP", "TEMA_MID", "SETE"}));
        EXPECT_EQ(ex.table.diskRows().rows(), (std::vector<int>{0, 1, 2}));
    }
    EditFixture ex;
    EXPECT_EQ(renameEntryTo(ex.table, -1, "X", false), Notice::warning("Erro! Nenhuma seleção foi feita!"));
    EXPECT_EQ(test::failureOf([&] { renameEntryTo(ex.table, 3, "X", false); }),
              "List index out of bounds (3)");
}

TEST(RenameEntry, RepeatsAreTakenOnlyWhenAllowed) {
    EditFixture ex;
    // With repeats allowed, entry 2 takes the name that entry 0 already has.
    ASSERT_FALSE(renameEntryTo(ex.table, 2, "LOGO_BMP", true));
    // Now two entries bear it: renaming one of them to it again is a repeat too.
    EXPECT_EQ(renameEntryTo(ex.table, 0, "LOGO_BMP", false),
              Notice::warning("Erro! Já existe uma entrada com este identificador!"));
    // Entry 1 can still be renamed: the repeat between the other two does not stand in the way of
    // a new name.
    EXPECT_FALSE(renameEntryTo(ex.table, 1, "CORAÇÃO", false));
    EXPECT_EQ(ex.table.ListDAT().rows(), (Rows{"LOGO_BMP", "CORA\xC7\xC3O", "LOGO_BMP"}));
}

TEST(MoveEntry, TheOthersKeepTheirOrder) {
    struct Case {
        int from, to;
        Rows order;
    };
    // The target is the position the entry has afterwards, not a gap between entries: moving 0 to
    // 2 in a table of three makes it the last one.
    const Case cases[] = {
        {0, 2, {"TEMA_MID", "SETE", "LOGO_BMP"}},
        {2, 0, {"SETE", "LOGO_BMP", "TEMA_MID"}},
        {1, 2, {"LOGO_BMP", "SETE", "TEMA_MID"}},
        {1, 1, {"LOGO_BMP", "TEMA_MID", "SETE"}},
    };
    for (const Case& c : cases) {
        EditFixture ex;
        EXPECT_FALSE(moveEntryTo(ex.table, c.from, c.to));
        EXPECT_EQ(ex.table.ListDAT().rows(), c.order);
        // Every list moves with it: each entry keeps its type, size and row on disk.
        for (int i = 0; i < 3; ++i) {
            // The disk row travels with the entry and leads back to the read lists, which stay in
            // file order. After moving 0 to 2, position 2 holds row 0, and both sides must say
            // LOGO_BMP.
            const int row = ex.table.diskRows().at(i);
            EXPECT_EQ(ex.table.ListLido().at(row), ex.table.ListDAT().at(i));
            EXPECT_EQ(ex.table.ListLidoTamanho().at(row), ex.table.ListTamanho().at(i));
        }
        // The type expected at the target is the one the entry had at its old position.
        EXPECT_EQ(ex.table.ListTipo().rows()[static_cast<std::size_t>(c.to)],
                  (Rows{"BMP", "MID", "---"}[static_cast<std::size_t>(c.from)]));
    }
    EditFixture ex;
    const std::vector<Rows> before = ex.lists();
    EXPECT_EQ(moveEntryTo(ex.table, -1, 0), Notice::warning("Erro! Nenhuma seleção foi feita!"));
    // With three entries the valid targets are 0 to 2. A bad target is a warning, but a bad source
    // index is a failure, as line by line below.
    EXPECT_EQ(moveEntryTo(ex.table, 0, 3), Notice::warning("Erro! Posição inválida!"));
    EXPECT_EQ(moveEntryTo(ex.table, 0, -1), Notice::warning("Erro! Posição inválida!"));
    EXPECT_EQ(test::failureOf([&] { moveEntryTo(ex.table, 3, 0); }), "List index out of bounds (3)");
    EXPECT_EQ(ex.lists(), before);
}

// After a move or a replace, added and archive-origin entries stand in any
// order: every command that reads an entry's bytes finds its own.
TEST(MoveEntry, AnInterleavedTableReadsEachEntrysOwnBytes) {
    EditFixture ex;
    // The added file becomes entry 3, behind the three from the archive.
    addFile(ex.table, ex.dir / "novo.wav");
    ASSERT_FALSE(moveEntryTo(ex.table, 3, 0));                         // NOVO_WAV, LOGO_BMP, TEMA_MID, SETE
    ASSERT_FALSE(moveEntryTo(ex.table, 3, 1));                         // NOVO_WAV, SETE, LOGO_BMP, TEMA_MID
    ASSERT_FALSE(replaceEntryFile(ex.table, 2, ex.dir / "sem-tipo"));  // LOGO_BMP from a file
    ASSERT_EQ(ex.table.ListNomes().rows(), (Rows{ex.dir / "novo.wav", "*", ex.dir / "sem-tipo", "*"}));

    EXPECT_EQ(extractRefusal(ex.table, 0), Notice::warning("Este arquivo não precisa ser extraído!"));
    // SETE is now at position 1 but is row 2 on disk. Its bytes start after the 29-byte header and
    // the 3 + 2 bytes of the rows before it, at 34.
    EXPECT_EQ(Extract(ex.table, 1, ex.dir / "sete"), Notice::information("Arquivo extraído com sucesso!"));
    EXPECT_EQ(test::readFile(ex.dir / "sete"), "sete");
    ScratchFolder scratch;
    // TEMA_MID is at position 3, yet its bytes come from row 1.
    const ViewRequest view = prepareView(ex.table, 3, scratch.path());
    EXPECT_EQ(view.show, ViewRequest::Show::Media);
    EXPECT_EQ(test::readFile(view.file), "\xB1\xB2");
    EXPECT_EQ(test::readFile(prepareDrag(ex.table, 1, scratch).file), "sete");
    // LOGO_BMP was replaced, so the drag offers the replacing file and not the 3 bytes still in
    // the archive.
    EXPECT_EQ(prepareDrag(ex.table, 2, scratch).file, ex.dir / "sem-tipo");
    const ArchiveFigures figures = archiveFigures(ex.table);
    // In table order: RIFF, sete, the 5 bytes that replaced LOGO_BMP, and TEMA_MID.
    EXPECT_EQ(figures.dataSize, 4 + 4 + 5 + 2);

    // Removing an entry between the two kinds keeps the others' bytes.
    ASSERT_FALSE(Remove(ex.table, 1));
    // With SETE gone, TEMA_MID has moved from position 3 to 2 and must still be read from row 1.
    EXPECT_EQ(Extract(ex.table, 2, ex.dir / "tema"), Notice::information("Arquivo extraído com sucesso!"));
    EXPECT_EQ(test::readFile(ex.dir / "tema"), "\xB1\xB2");
}
