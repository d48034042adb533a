/*
 * Checks the table that keeps an archive's entries as columns side by side, where one row number
 * means the same entry in each column. The tests edit a table, read the columns back, and compare
 * the events its observer received. Rows outside the lists must fail and leave the columns as they
 * were. The last test also saves the table and reads the archive again, to see which code each
 * entry got.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryTable.h"
#include "Failure.h"
#include "RowRecorder.h"
#include "TestFiles.h"

using namespace vorlen;
using test::Recorder;

TEST(EntryTable, StartsEmptyAndUnnamed) {
    EntryTable table;
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.ArquivoAtual(), "Nenhum.dat");
    EXPECT_TRUE(table.SemNome());
}

TEST(EntryTable, TellsItsObserverOfEachChange) {
    EntryTable table;
    Recorder recorder;
    // The table gets only a pointer, so the recorder must be alive during every edit that follows.
    table.setObserver(&recorder);
    table.appendAdded("/a", "a", "---", 1);
    table.appendAdded("/b", "b", "---", 1);
    table.renameEntry(0, "c");
    table.deleteEntry(1);
    table.adoptOpened("/x.dat", {"x", "y"}, {"---", "---"}, {1, 2}, {});
    table.Limpa();
    table.Limpa();  // already empty: nothing to tell
    // The numbers are the first and last row touched. Adopting an archive is one reset, not a
    // removal and an insertion for each row, and the first Limpa is the other reset.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"insert 0-0", "insert 1-1", "change 0-0",
                                                         "remove 1-1", "reset", "reset"}));
}

TEST(EntryTable, RowsTheListDoesNotHoldAreListFailures) {
    EntryTable table;
    EXPECT_EQ(test::failureOf([&] { table.deleteEntry(0); }), "List index out of bounds (0)");
    table.appendAdded("/a", "A", "---", 1);
    EXPECT_EQ(test::failureOf([&] { (void)table.ListDAT().at(1); }), "List index out of bounds (1)");
    EXPECT_EQ(test::failureOf([&] { (void)table.ListDAT().at(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(test::failureOf([&] { (void)table.ListTamanho().at(3); }), "List index out of bounds (3)");
    // Lists of an opened archive that do not agree are refused before any changes.
    EXPECT_EQ(test::failureOf([&] {
                  // Two identifiers but one type: row 1 has no type, hence the 1 in the message.
                  table.adoptOpened("/x.dat", {"A", "B"}, {"---"}, {1, 2}, {});
              }),
              "List index out of bounds (1)");
    // The row appended earlier and the placeholder path show that the refused lists replaced
    // nothing.
    EXPECT_EQ(table.ListDAT().rows(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(table.ArquivoAtual(), "Nenhum.dat");
}

TEST(EntryTable, LimpaAndNovoClearEverythingButTheArchivePath) {
    EntryTable table;
    table.adoptOpened("/x/d.dat", {"A_BMP"}, {"BMP"}, {3}, {});
    table.appendAdded("/x/b.bmp", "B_BMP", "BMP", 4);
    ASSERT_FALSE(table.SemNome());
    table.Novo();
    for (const int count :
         {table.ListDAT().count(), table.ListTipo().count(), table.ListTamanho().count(),
          table.ListNomes().count(), table.ListLido().count(), table.ListLidoTamanho().count()})
        EXPECT_EQ(count, 0);
    EXPECT_EQ(table.diskRows().count(), 0);
    // The old path outlives Novo, so the path alone cannot tell whether the table has a name;
    // SemNome must be asked.
    EXPECT_EQ(table.ArquivoAtual(), "/x/d.dat");
    EXPECT_TRUE(table.SemNome());
}

TEST(EntryTable, DeletingAnEntryKeepsTheColumnsSideBySide) {
    EntryTable table;
    table.appendAdded("/a", "A", "BMP", 1);
    table.appendAdded("/b", "B", "MID", 2);
    table.appendAdded("/c", "C", "WAV", 3);
    Recorder recorder;
    // Set after the appends, so that only the deletion is recorded.
    table.setObserver(&recorder);
    table.deleteEntry(1);
    EXPECT_EQ(table.ListDAT().rows(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(table.ListTipo().rows(), (std::vector<std::string>{"BMP", "WAV"}));
    EXPECT_EQ(table.ListTamanho().rows(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(table.ListNomes().rows(), (std::vector<std::string>{"/a", "/c"}));
    EXPECT_EQ(table.diskRows().count(), 2);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove 1-1"}));
    // Two rows are left, so 2 is now the first row past the end.
    EXPECT_THROW(table.deleteEntry(2), Failure);
    EXPECT_EQ(table.ListTipo().count(), 2);  // nothing deleted from any column
}

// Replace, rename and move keep the columns side by side; a moved entry
// takes its disk row along, so its bytes are still found.
TEST(EntryTable, EditsInPlaceKeepTheColumnsSideBySide) {
    test::TempFolder dir;
    test::writeFile(dir / "D.DAT", test::kExampleArchive);
    test::writeFile(dir / "D.inc", test::kExampleListing);
    EntryTable table;
    table.adoptOpened(dir / "D.DAT", {"LOGO_BMP", "TEMA_MID"}, {"BMP", "MID"}, {3, 2}, {});
    table.appendAdded("/c.wav", "C_WAV", "WAV", 7);
    // Replacing an entry leaves its identifier alone, so this recorder hears nothing of
    // replaceEntry below.
    Recorder recorder(EntryObserver::Identifier);  // as ListDAT's view sees them
    table.setObserver(&recorder);

    // The added entry goes from last to first and pushes the two archive entries to rows 1 and 2.
    // Observers see this as a removal at 2 and an insertion at 0.
    table.moveEntry(2, 0);
    table.renameEntry(1, "logo");
    table.replaceEntry(2, "/novo.mid", 3, 9);
    EXPECT_EQ(table.ListDAT().rows(), (std::vector<std::string>{"C_WAV", "logo", "TEMA_MID"}));
    EXPECT_EQ(table.ListTipo().rows(), (std::vector<std::string>{"WAV", "BMP", "MID"}));
    EXPECT_EQ(table.ListTamanho().rows(), (std::vector<std::int64_t>{7, 3, 9}));
    // "*" stands where the bytes are still in the opened archive; the other rows give the path of
    // the file that holds them.
    EXPECT_EQ(table.ListNomes().rows(), (std::vector<std::string>{"/c.wav", "*", "/novo.mid"}));
    // -1 means no row on disk: C_WAV was added and TEMA_MID was replaced. The renamed entry keeps
    // disk row 0 although it now stands at row 1, and without that its bytes would be looked up
    // under the wrong row.
    EXPECT_EQ(table.diskRows().rows(), (std::vector<int>{-1, 0, -1}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove 2-2", "insert 0-0", "change 1-1"}));

    // With three rows, 3 is past the end as a source, as a target of a move and for an edit. Each
    // call must throw before it touches a column.
    for (const auto& edit : std::vector<std::function<void()>>{
             [&] { table.moveEntry(0, 3); }, [&] { table.moveEntry(-1, 0); },
             [&] { table.renameEntry(3, "X"); }, [&] { table.replaceEntry(3, "/x", 1, 1); }})
        EXPECT_THROW(edit(), Failure);
    EXPECT_EQ(table.ListDAT().rows(), (std::vector<std::string>{"C_WAV", "logo", "TEMA_MID"}));
    EXPECT_EQ(table.ListNomes().count(), 3);
}

// A code that pack keeps (one with no type text) travels with its entry
// through a move, goes with a delete and yields to the code of a
// replacement; Save writes each entry's own code.
TEST(EntryTable, AnAddedEntrysCodeTravelsWithIt) {
    test::TempFolder dir;
    // Each file holds its own name, five bytes, which agrees with the size of 5 passed below.
    for (const char* name : {"a.bmp", "b.bin", "c.bin", "d.wav"}) test::writeFile(dir / name, name);
    EntryTable table;
    table.appendAdded(dir / "a.bmp", "A_BMP", "BMP", 5);
    table.appendAddedWithCode(dir / "b.bin", "B", 9, 5);
    table.appendAddedWithCode(dir / "c.bin", "C", 200, 5);
    EXPECT_EQ(table.ListTipo().rows(), (std::vector<std::string>{"BMP", "---", "---"}));

    table.moveEntry(1, 2);                       // A C B
    table.replaceEntry(1, dir / "d.wav", 4, 5);  // C takes a WAV's bytes
    table.appendAddedWithCode(dir / "a.bmp", "E", 4, 5);
    // The rows are A, C, B, E. A has a type text and keeps no code, shown as -1; C's 200 gave way
    // to 4; B's 9 moved with it to row 2.
    EXPECT_EQ(table.addedCodes().rows(), (std::vector<int>{-1, 4, 9, 4}));
    table.deleteEntry(3);
    ASSERT_FALSE(SalvaArquivo(table, std::string(), dir / "s.dat"));
    // Once saved, the codes are in the archive and the table keeps none of its own.
    EXPECT_EQ(table.addedCodes().rows(), (std::vector<int>{-1, -1, -1}));

    auto read = LeArquivo(dir / "s.dat");
    // Reading can also yield something other than an image, and std::get would then throw, so the
    // kind is checked first.
    ASSERT_TRUE(std::holds_alternative<ArchiveImage>(read));
    // A's 2 comes from its BMP type text; 4 and 9 are the codes kept for C and B.
    EXPECT_EQ(std::get<ArchiveImage>(read).codes, (std::vector<std::uint8_t>{2, 4, 9}));
}
