#include <gtest/gtest.h>

#include "EntryTable.h"
#include "Failure.h"
#include "RowRecorder.h"
#include "TestFiles.h"

using namespace vorlen;
using test::Recorder;

TEST(EntryTable, StartsEmptyAndUnnamed) {
    EntryTable table;
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.ArquivoAtual, "Nenhum.dat");
    EXPECT_TRUE(table.SemNome);
}

TEST(EntryTable, RowsTheListDoesNotHoldAreListFailures) {
    EntryTable table;
    table.ListDAT.append("A");
    EXPECT_EQ(test::failureOf([&] { (void)table.ListDAT.at(1); }), "List index out of bounds (1)");
    EXPECT_EQ(test::failureOf([&] { (void)table.ListDAT.at(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(test::failureOf([&] { table.ListTipo.deleteAt(0); }), "List index out of bounds (0)");
    EXPECT_EQ(test::failureOf([&] { (void)table.ListTamanho.at(3); }), "List index out of bounds (3)");
}

TEST(EntryTable, LimpaAndNovoClearEverythingButTheArchivePath) {
    EntryTable table;
    table.appendAdded("/x/a.bmp", "A_BMP", "BMP", 3);
    table.ListLido.append("A_BMP");
    table.ListLidoTamanho.append("3");
    table.ArquivoAtual = "/x/d.dat";
    table.SemNome = false;
    table.Novo();
    for (const RowList* list : {&table.ListDAT, &table.ListTipo, &table.ListTamanho, &table.ListNomes,
                                &table.ListLido, &table.ListLidoTamanho})
        EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(table.diskRows.empty());
    EXPECT_EQ(table.ArquivoAtual, "/x/d.dat");
    EXPECT_TRUE(table.SemNome);
}

TEST(EntryTable, DeletingAnEntryKeepsTheColumnsSideBySide) {
    EntryTable table;
    table.appendAdded("/a", "A", "BMP", 1);
    table.appendAdded("/b", "B", "MID", 2);
    table.appendAdded("/c", "C", "WAV", 3);
    Recorder recorder;
    table.ListDAT.setObserver(&recorder);
    table.deleteEntry(1);
    EXPECT_EQ(table.ListDAT.rows(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(table.ListTipo.rows(), (std::vector<std::string>{"BMP", "WAV"}));
    EXPECT_EQ(table.ListTamanho.rows(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(table.ListNomes.rows(), (std::vector<std::string>{"/a", "/c"}));
    EXPECT_EQ(table.diskRows.size(), 2u);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"remove 1-1"}));
    EXPECT_THROW(table.deleteEntry(2), Failure);
    EXPECT_EQ(table.ListTipo.count(), 2);  // nothing deleted from any column
}
