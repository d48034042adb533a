/*
 * Checks what SalvaArquivo writes, refuses and leaves alone, using files in temporary folders. A
 * test fills an EntryTable by opening an archive or adding files, edits it, saves it, and compares
 * the .dat and .inc bytes with a pair laid out by hand. The save takes the table, the current
 * archive path and the target path; an empty Notice means success, a warning means refusal, and a
 * thrown Failure means a file could not be read or written. A successful save points the table at
 * the new archive, so later steps of a test depend on the earlier saves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "EntryTablePeer.h"
#include "Failure.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;
using Sizes = std::vector<std::int64_t>;

// The worked example's two files, added in order.
EntryTable exampleTable(const test::TempFolder& dir) {
    test::writeFile(dir / "logo.bmp", "\xA1\xA2\xA3");
    test::writeFile(dir / "tema.mid", "\xB1\xB2");
    EntryTable table;
    // The table keeps the path, and the bytes are read only when it is saved, so `dir` must
    // outlive the returned table's first save.
    addFile(table, dir / "logo.bmp");
    addFile(table, dir / "tema.mid");
    return table;
}

}  // namespace

TEST(SaveArchive, WritesTheWorkedExampleAndNamesTheDocument) {
    test::TempFolder dir;
    EntryTable table = exampleTable(dir);
    // A Notice tests true when it carries a message, so EXPECT_FALSE here means the save had
    // nothing to report.
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "DADOS.DAT"));
    EXPECT_EQ(test::readFile(dir / "DADOS.DAT"), test::kExampleArchive);
    EXPECT_EQ(test::readFile(dir / "DADOS.inc"), test::kExampleListing);
    // The full list of names also shows that the save leaves no temporary file behind. The listing
    // takes the archive's name with its extension changed to inc.
    EXPECT_EQ(test::namesIn(dir.path()), (Rows{"DADOS.DAT", "DADOS.inc", "logo.bmp", "tema.mid"}));

    // The table now describes the archive just written.
    EXPECT_EQ(table.ArquivoAtual(), dir / "DADOS.DAT");
    EXPECT_FALSE(table.SemNome());
    // A "*" stands where an added entry has its file's path: the bytes now come from the archive,
    // no longer from logo.bmp or tema.mid.
    EXPECT_EQ(table.ListNomes().rows(), (Rows{"*", "*"}));
    EXPECT_EQ(table.ListLido().rows(), (Rows{"LOGO_BMP", "TEMA_MID"}));
    EXPECT_EQ(table.ListLidoTamanho().rows(), (Sizes{3, 2}));
    // Each entry's row in the archive on disk. Later saves and extracts find the bytes through it,
    // so it has to be renumbered after every archive written.
    EXPECT_EQ(table.diskRows().rows(), (std::vector<int>{0, 1}));
}

TEST(SaveArchive, EmptyTable) {
    test::TempFolder dir;
    EntryTable table;
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "v.dat"));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // Ten letters, two reserved bytes and a two-byte count of 0 make 14.
    EXPECT_EQ(test::readFile(dir / "v.dat"), std::string("QuimbelDAT\0\0\0\0", 14));
    EXPECT_EQ(test::readFile(dir / "v.inc"), "");
}

TEST(SaveArchive, OpenThenSaveRewritesByteForByte) {
    test::TempFolder dir;
    // Each pair is a type code and the entry's bytes. The set covers a known code, an unknown one,
    // an empty entry and one of 5000 bytes.
    const std::string archive =
        test::handArchive({{2, "bmp"}, {9, "odd code"}, {0, ""}, {4, std::string(5000, 'w')}});
    // The third entry has an empty identifier, which takes a line of its own. \xC7 is a single
    // byte above ASCII that must come back as the same byte, not as a UTF-8 pair.
    const std::string listing = std::string("LOGO_BMP\r\nESTRANHO\r\n\r\nSOM\xC7_WAV\r\n");
    test::writeFile(dir / "j.dat", archive);
    test::writeFile(dir / "j.inc", listing);
    EntryTable table;
    openArchive(table, dir / "j.dat");
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    EXPECT_EQ(test::readFile(dir / "j.dat"), archive);  // the unknown code 9 too
    EXPECT_EQ(test::readFile(dir / "j.inc"), listing);
}

TEST(SaveArchive, RemovalThenSavesAndExtractsReadTheRightBytes) {
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", test::handArchive({{0, "AAAA"}, {0, "BB"}, {0, "CCCCCC"}}));
    test::writeFile(dir / "a.inc", "A\r\nB\r\nC\r\n");
    test::writeFile(dir / "novo.wav", "NEW");
    EntryTable table;
    openArchive(table, dir / "a.dat");
    // The table now starts with B, whose bytes are still at row 1 of the file, so from here on
    // table rows and disk rows differ.
    Remove(table, 0);
    addFile(table, dir / "novo.wav");
    SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
    EXPECT_EQ(test::readFile(dir / "a.dat"), test::handArchive({{0, "BB"}, {0, "CCCCCC"}, {4, "NEW"}}));

    // A second removal and save, with no Open between: rows must follow the new file.
    Remove(table, 0);
    // After the first save C is at disk row 1 and NOVO_WAV at row 2. Had the table kept the rows
    // from the Open, C would still point at row 2 and the save would copy "NEW" in its place.
    SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
    EXPECT_EQ(test::readFile(dir / "a.dat"), test::handArchive({{0, "CCCCCC"}, {4, "NEW"}}));
    EXPECT_EQ(test::readFile(dir / "a.inc"), "C\r\nNOVO_WAV\r\n");
    // Extract reads through the same disk rows: table row 1 is the added file, which by now exists
    // in the archive as well as in novo.wav.
    Extract(table, 1, dir / "out");
    EXPECT_EQ(test::readFile(dir / "out"), "NEW");
}

TEST(SaveArchive, RepeatedIdentifiersKeepTheirOwnBytes) {
    test::TempFolder dir;
    std::filesystem::create_directory(dir / "um");
    std::filesystem::create_directory(dir / "dois");
    test::writeFile(dir / "um/som.wav", "first");
    test::writeFile(dir / "dois/som.wav", "second!");
    EntryTable table;
    // Both files are called som.wav, so their names cannot tell the entries apart. Only the path,
    // and after the save the row, leads to the right bytes.
    addFile(table, dir / "um/som.wav");
    addFile(table, dir / "dois/som.wav");
    SalvaArquivo(table, table.ArquivoAtual(), dir / "s.dat");

    EntryTable reopened;
    openArchive(reopened, dir / "s.dat");
    // Saving the reopened table to another file copies both entries out of s.dat, so the lookup by
    // row is tested without the added files playing a part.
    SalvaArquivo(reopened, reopened.ArquivoAtual(), dir / "copia.dat");
    EXPECT_EQ(test::readFile(dir / "copia.dat"), test::handArchive({{4, "first"}, {4, "second!"}}));
    Extract(reopened, 1, dir / "segundo");
    EXPECT_EQ(test::readFile(dir / "segundo"), "second!");
}

TEST(SaveArchive, SaveAsLeavesTheSourceAlone) {
    test::TempFolder dir;
    test::writeFile(dir / "orig.dat", test::kExampleArchive);
    test::writeFile(dir / "orig.inc", test::kExampleListing);
    test::writeFile(dir / "extra.pcx", "P");
    test::writeFile(dir / "outro.dat", "an unrelated file that Save As replaces");
    EntryTable table;
    openArchive(table, dir / "orig.dat");
    addFile(table, dir / "extra.pcx");
    // The new archive draws on two sources, the opened orig.dat for rows 0 and 1 and extra.pcx for
    // row 2, and replaces a target that already exists.
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "outro.dat"));
    EXPECT_EQ(test::readFile(dir / "orig.dat"), test::kExampleArchive);
    EXPECT_EQ(test::readFile(dir / "orig.inc"), test::kExampleListing);
    EXPECT_EQ(test::readFile(dir / "outro.dat"),
              test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {1, "P"}}));
    // Later saves go to the new file, so the table must take its name as the current archive.
    EXPECT_EQ(table.ArquivoAtual(), dir / "outro.dat");
}

TEST(SaveArchive, AddingTheArchiveToItselfAndSavingOntoIt) {
    test::TempFolder dir;
    test::writeFile(dir / "self.dat", test::kExampleArchive);
    test::writeFile(dir / "self.inc", test::kExampleListing);
    EntryTable table;
    openArchive(table, dir / "self.dat");
    // The file to be added is also the one the save will replace. The third entry must hold
    // self.dat as it was before the save, so the old bytes must stay readable until the new
    // archive is complete.
    addFile(table, dir / "self.dat");
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    EXPECT_EQ(test::readFile(dir / "self.dat"),
              test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {0, test::kExampleArchive}}));
}

TEST(SaveArchive, SizesAreMeasuredAgainWhenTheSaveStarts) {
    test::TempFolder dir;
    test::writeFile(dir / "cresce.bmp", "ab");
    EntryTable table;
    addFile(table, dir / "cresce.bmp");
    // The size noted when the file was added is 2, but the file now holds 6 bytes. Saving with the
    // old size would cut the entry to "ab" and leave ListTamanho wrong.
    test::writeFile(dir / "cresce.bmp", "abcdef");
    SalvaArquivo(table, table.ArquivoAtual(), dir / "c.dat");
    EXPECT_EQ(test::readFile(dir / "c.dat"), test::handArchive({{2, "abcdef"}}));
    EXPECT_EQ(table.ListTamanho().rows(), (Sizes{6}));
}

TEST(SaveArchive, RefusalsTouchNoFile) {
    test::TempFolder dir;
    test::writeFile(dir / "x.inc", "previous");
    test::writeFile(dir / "empty", "");
    EntryTable table;
    addFile(table, dir / "empty");

    EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), dir / "x.inc"),
              Notice::warning("Erro! O arquivo DAT não pode ter a extensão inc!"));
    // The extension is compared without regard to letter case.
    EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), dir / "X.INC"),
              Notice::warning("Erro! O arquivo DAT não pode ter a extensão inc!"));
    // Here the name looks harmless, but h.inc is a symbolic link to h.dat, so archive and listing
    // would be written to one file. h.dat is itself a hard link to x.inc, so reading x.inc below
    // shows whether either was touched.
    ASSERT_EQ(::link((dir / "x.inc").c_str(), (dir / "h.dat").c_str()), 0);
    ASSERT_EQ(::symlink("h.dat", (dir / "h.inc").c_str()), 0);
    EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), dir / "h.dat"),
              Notice::warning("Erro! O arquivo DAT não pode ter a extensão inc!"));
    EXPECT_EQ(test::readFile(dir / "x.inc"), "previous");

    // A sparse file just under the limit, and one entry more, is too large.
    const std::string big = dir / "big";
    test::writeFile(big, "");
    // The limit is 2147483647 bytes for the whole archive: 14 of header, 5 for each of two
    // entries, and the data. This file alone fills it exactly, and the 8 bytes of x.inc go over
    // it. Resizing makes the file sparse, so it takes almost no disk space.
    std::filesystem::resize_file(big, 2147483647 - 14 - 10);
    EntryTable large;
    addFile(large, big);
    addFile(large, dir / "x.inc");
    EXPECT_EQ(SalvaArquivo(large, large.ArquivoAtual(), dir / "l.dat"),
              Notice::warning("Erro! O arquivo DAT ficaria maior que 2 GB!"));

    // One byte past the largest signed 32-bit value. addFile refuses such a file by itself, and
    // the count of 2 shows that no row was added.
    std::filesystem::resize_file(big, 2147483648LL);
    EXPECT_EQ(addFile(large, big), Notice::warning("Erro! Arquivo muito grande!"));
    EXPECT_EQ(large.count(), 2);

    EntryTable many;
    // The header's count has two bytes, so 65535 is the most it can hold and 65536 is the first
    // number refused. appendAdded fills the table without looking at the file each time.
    for (int i = 0; i < 65536; ++i) many.appendAdded(dir / "empty", "E", "---", 0);
    EXPECT_EQ(SalvaArquivo(many, many.ArquivoAtual(), dir / "m.dat"),
              Notice::warning("Erro! O arquivo DAT comporta no máximo 65535 entradas!"));
    // None of l.dat, m.dat or their listings exists, so each refusal came before any output file
    // was made.
    EXPECT_EQ(test::namesIn(dir.path()), (Rows{"big", "empty", "h.dat", "h.inc", "x.inc"}));
}

// Save writes no listing that Open would refuse, whoever made its names: one
// over 32 MiB, or a name holding a line end (CR) or an end of text (Ctrl-Z).
// Nothing is written, and the pair still opens as it was.
TEST(SaveArchive, AListingOpenWouldRefuseIsNotWritten) {
    // 33554432 bytes. The 5 more are the CR LF after the first name, the "B" and its own CR LF, so
    // a name of kLimit - 5 bytes fills the limit exactly and one of kLimit - 4 passes it by one.
    constexpr std::size_t kLimit = std::size_t{32} << 20;
    // Two entries: a name of `length` bytes, then "B"; the listing takes 5 more.
    struct Case {
        const char* name;
        std::string identifier;
        bool refused;
    };
    const Case cases[] = {
        {"a listing of 32 MiB", std::string(kLimit - 5, 'L'), false},
        {"a listing a byte over 32 MiB", std::string(kLimit - 4, 'L'), true},
        {"a CR", "A\rB", true},
        {"a Ctrl-Z", "A\x1A", true},
        {"an LF, which reads back in its line", "A\nB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        test::writeFile(dir / "a.dat", test::kExampleArchive);
        test::writeFile(dir / "a.inc", test::kExampleListing);
        EntryTable table;
        ASSERT_FALSE(openArchive(table, dir / "a.dat"));
        table.renameEntry(0, c.identifier);  // the table's own step, which judges nothing
        table.renameEntry(1, "B");
        const std::string listing = c.identifier + "\r\nB\r\n";
        if (c.refused) {
            const std::string text =
                c.identifier.size() > 3 ? "Erro! A listagem ficaria maior que 32 MB!"
                                        : "Erro! O identificador tem caracteres que a listagem não comporta!";
            EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()), Notice::warning(text));
            // Saving to a new name is refused in the same way, and the list of names below proves
            // that b.dat was not created.
            EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), dir / "b.dat"), Notice::warning(text));
            EXPECT_EQ(test::readFile(dir / "a.inc"), test::kExampleListing);
            EXPECT_EQ(test::namesIn(dir.path()), (Rows{"a.dat", "a.inc"}));
            continue;
        }
        ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
        EXPECT_EQ(test::readFile(dir / "a.inc"), listing);
        EntryTable reopened;
        ASSERT_FALSE(openArchive(reopened, dir / "a.dat"));
        EXPECT_EQ(reopened.ListDAT().rows(), (Rows{c.identifier, "B"}));
    }
}

// The listing is written under the name Open read it by, in whatever letter
// case it has, whether the archive is rewritten or not: never a second one.
TEST(SaveArchive, TheListingKeepsTheNameOpenFoundItBy) {
    // The first pass changes only a name, so the archive can stay as it is; the second adds a
    // file, so the archive must be written anew. The listing has to be found in both.
    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "archive rewritten" : "listing alone");
        test::TempFolder dir;
        // The usual name for the listing of J.DAT would be J.inc. On a file system that tells
        // letter case apart, writing that name would leave two listings beside one archive.
        test::writeFile(dir / "J.DAT", test::kExampleArchive);
        test::writeFile(dir / "j.INC", test::kExampleListing);
        test::writeFile(dir / "novo.wav", "w");
        EntryTable table;
        ASSERT_FALSE(openArchive(table, dir / "J.DAT"));
        ASSERT_FALSE(renameEntryTo(table, 0, "LOGO", false));
        if (rewritten) {
            ASSERT_FALSE(addFile(table, dir / "novo.wav"));
        }
        ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
        EXPECT_EQ(test::namesIn(dir.path()), (Rows{"J.DAT", "j.INC", "novo.wav"}));
        EXPECT_EQ(test::readFile(dir / "j.INC"),
                  rewritten ? "LOGO\r\nTEMA_MID\r\nNOVO_WAV\r\n" : "LOGO\r\nTEMA_MID\r\n");
        // The next Save finds the listing it wrote.
        ASSERT_FALSE(renameEntryTo(table, 1, "TEMA", false));
        ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
        EXPECT_EQ(test::namesIn(dir.path()), (Rows{"J.DAT", "j.INC", "novo.wav"}));
    }
}

TEST(SaveArchive, FailuresLeaveThePreviousArchiveAndTheDocumentState) {
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", test::kExampleArchive);
    test::writeFile(dir / "a.inc", test::kExampleListing);
    test::writeFile(dir / "gone.wav", "soon gone");
    EntryTable table;
    openArchive(table, dir / "a.dat");
    addFile(table, dir / "gone.wav");
    // The entry still names this path, so the save meets the missing file only when it goes to
    // read it.
    std::filesystem::remove(dir / "gone.wav");
    test::EntryTablePeer::markUnnamed(table);  // as after a Save whose dialog named another file

    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(table, dir / "a.dat", dir / "a.dat"); }), "File not found");
    EXPECT_EQ(test::readFile(dir / "a.dat"), test::kExampleArchive);
    EXPECT_EQ(test::readFile(dir / "a.inc"), test::kExampleListing);
    EXPECT_EQ(table.ArquivoAtual(), dir / "a.dat");
    // The mark set above must survive, as must the current path and the added entry's own path.
    // With nothing lost, the user can put the file back and save again.
    EXPECT_TRUE(table.SemNome());
    EXPECT_EQ(table.ListNomes().at(2), dir / "gone.wav");
    EXPECT_EQ(test::namesIn(dir.path()), (Rows{"a.dat", "a.inc"}));

    // The source archive is gone while its entries remain: nothing is written.
    Remove(table, 2);
    std::filesystem::rename(dir / "a.dat", dir / "moved.dat");
    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(table, dir / "a.dat", dir / "b.dat"); }), "File not found");
    EXPECT_EQ(test::namesIn(dir.path()), (Rows{"a.inc", "moved.dat"}));
}

TEST(SaveArchive, FullDiskKeepsThePreviousArchive) {
    test::SmallTmpfs tmpfs("size=64k");
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.whyNot();
    test::writeFile(tmpfs / "a.dat", test::kExampleArchive);
    test::writeFile(tmpfs / "a.inc", test::kExampleListing);
    test::TempFolder elsewhere;
    // The entry is 200 KiB and the volume holds 64 KiB, so the new archive cannot fit. The file
    // lies outside the small volume, where it could not be created either.
    test::writeFile(elsewhere / "big.wav", std::string(200 * 1024, 'w'));
    EntryTable table;
    openArchive(table, tmpfs / "a.dat");
    addFile(table, elsewhere / "big.wav");
    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()); }),
              "Disk full");
    EXPECT_EQ(test::readFile(tmpfs / "a.dat"), test::kExampleArchive);
    EXPECT_EQ(test::readFile(tmpfs / "a.inc"), test::kExampleListing);
    // Only the old pair remains: the part written before the disk filled up has been removed.
    EXPECT_EQ(test::namesIn(tmpfs / ""), (Rows{"a.dat", "a.inc"}));
}

namespace {

// The word struct is needed because stat is also the name of a function. The check is an EXPECT
// since ASSERT works only in functions returning void; on failure the caller gets a zeroed result.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

// A Save that would write the archive as it stands writes only the listing:
// the archive keeps its inode, bytes and times.
TEST(SaveArchive, ARenameRewritesOnlyTheListing) {
    test::TempFolder dir;
    const std::string archive = test::handArchive({{2, "\xA1\xA2\xA3"}, {9, "odd"}, {0, ""}});
    test::writeFile(dir / "r.dat", archive);
    test::writeFile(dir / "r.inc", "LOGO_BMP\r\nESTRANHO\r\nVAZIO\r\n");
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "r.dat"));
    const struct stat before = statOf(dir / "r.dat");
    const ino_t listingBefore = statOf(dir / "r.inc").st_ino;

    // The table takes UTF-8 while the listing has one byte for each character, so Ç and Ã are
    // written as \xC7 and \xC3.
    ASSERT_FALSE(renameEntryTo(table, 1, "CORAÇÃO", false));
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    const struct stat after = statOf(dir / "r.dat");
    // A file replaced by a new one gets another inode, so an equal inode together with equal times
    // shows that the archive was neither replaced nor written to.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::readFile(dir / "r.dat"), archive);
    EXPECT_EQ(test::readFile(dir / "r.inc"), "LOGO_BMP\r\nCORA\xC7\xC3O\r\nVAZIO\r\n");
    EXPECT_NE(statOf(dir / "r.inc").st_ino, listingBefore);  // replaced whole, never edited in place

    // The table took the new listing's stamp: the next Save is no stranger to it.
    ASSERT_FALSE(renameEntryTo(table, 2, "VAZIA", false));
    // Moving a row onto itself must not count as a change of the entries, or the archive would be
    // rewritten.
    ASSERT_FALSE(moveEntryTo(table, 1, 1));
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    EXPECT_EQ(statOf(dir / "r.dat").st_ino, before.st_ino);
    EXPECT_EQ(test::readFile(dir / "r.inc"), "LOGO_BMP\r\nCORA\xC7\xC3O\r\nVAZIA\r\n");
    EntryTable reopened;
    ASSERT_FALSE(openArchive(reopened, dir / "r.dat"));
    EXPECT_EQ(reopened.ListDAT().rows(), table.ListDAT().rows());

    // Another program's change of the listing since is still refused.
    test::writeFile(dir / "r.inc", "A\r\nB\r\nC\r\n");
    ASSERT_FALSE(renameEntryTo(table, 0, "LOGO", false));
    EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()),
              Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!"));
    EXPECT_EQ(test::readFile(dir / "r.inc"), "A\r\nB\r\nC\r\n");
}

// The archive is written again when its entries change: an entry at another
// row or from a file, and a Save As to another file. Entries that stand where
// they stood keep the archive as it is, even one Save would lay out otherwise
// (a reserved field not 0, bytes between the table and the data).
TEST(SaveArchive, TheArchiveIsRewrittenOnlyWhenItsEntriesChange) {
    const std::string two = test::handArchive({{2, "abc"}, {3, "de"}});
    std::string reserved = two;
    // The ten letters fill bytes 0 to 9, so byte 10 is the first of the reserved field.
    reserved[10] = 'x';
    std::string gap = test::handArchive({{2, "-abc"}, {3, "de"}});
    // Byte 14 is the type code of entry 0 and bytes 15 to 18 are its offset, lowest byte first.
    // With two entries the data starts at 14 + 10 = 24. Raising the offset to 25 leaves the "-" as
    // a stray byte and makes the entry "abc".
    gap[15] = static_cast<char>(gap[15] + 1);  // entry 0 starts a byte later
    struct Case {
        const char* name;
        std::string archive;
        std::function<void(EntryTable&, const test::TempFolder&)> edit;
        // Empty when the archive must stay untouched and only the listing may be written;
        // otherwise the bytes of the rewritten archive.
        std::string expected;
    };
    const Case cases[] = {
        {"a move", two, [](EntryTable& t, const test::TempFolder&) { moveEntryTo(t, 1, 0); },
         test::handArchive({{3, "de"}, {2, "abc"}})},
        {"a move and back", two,
         [](EntryTable& t, const test::TempFolder&) {
             moveEntryTo(t, 1, 0);
             // Both entries are back at their disk rows, so the decision must rest on where the
             // entries stand now, not on whether something was ever moved.
             moveEntryTo(t, 0, 1);
         },
         ""},
        {"a replace by the same bytes", two,
         [](EntryTable& t, const test::TempFolder& dir) {
             test::writeFile(dir / "de.mid", "de");
             // The entry now comes from a file, and that alone calls for a rewrite. The result has
             // the same bytes as before, so only the inode can show it.
             replaceEntryFile(t, 1, dir / "de.mid");
         },
         two},
        {"a removal", two, [](EntryTable& t, const test::TempFolder&) { Remove(t, 1); },
         test::handArchive({{2, "abc"}})},
        {"a reserved field not 0", reserved, [](EntryTable&, const test::TempFolder&) {}, ""},
        {"bytes before the data, a rename", gap,
         [](EntryTable& t, const test::TempFolder&) { renameEntryTo(t, 0, "C", false); }, ""},
        {"a reserved field not 0, a removal", reserved,
         [](EntryTable& t, const test::TempFolder&) { Remove(t, 1); }, test::handArchive({{2, "abc"}})},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        test::writeFile(dir / "a.dat", c.archive);
        test::writeFile(dir / "a.inc", "A\r\nB\r\n");
        EntryTable table;
        ASSERT_FALSE(openArchive(table, dir / "a.dat")) << c.name;
        const ino_t before = statOf(dir / "a.dat").st_ino;
        c.edit(table, dir);
        ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual())) << c.name;
        const bool listingOnly = c.expected.empty();
        EXPECT_EQ(test::readFile(dir / "a.dat"), listingOnly ? c.archive : c.expected) << c.name;
        // The bytes alone cannot tell a kept archive from one rewritten alike, so the inode must
        // be the same exactly when only the listing is due.
        EXPECT_EQ(statOf(dir / "a.dat").st_ino == before, listingOnly) << c.name;
    }
    // Save As onto a new name writes both files, even of an unchanged table.
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", two);
    test::writeFile(dir / "a.inc", "A\r\nB\r\n");
    EntryTable table;
    openArchive(table, dir / "a.dat");
    // Nothing has changed, but the target is not the file the entries came from, so the archive
    // cannot be left out.
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "b.dat"));
    EXPECT_EQ(test::readFile(dir / "b.dat"), two);
    EXPECT_EQ(test::readFile(dir / "b.inc"), "A\r\nB\r\n");
}

// Moves and replaces mix added and archive-origin entries in any order; the
// saved pair is the one laid out by hand for that order, and it opens.
TEST(SaveArchive, AnInterleavedTableSavesByteForByte) {
    test::TempFolder dir;
    test::writeFile(dir / "i.dat",
                    test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {7, "sete"}, {0, ""}}));
    test::writeFile(dir / "i.inc", "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\nVAZIO\r\n");
    test::writeFile(dir / "tiro.wav", "RIFF");
    test::writeFile(dir / "capa.pcx", std::string(70000, 'p'));  // long enough to be copied by the kernel
    test::writeFile(dir / "novo", "n");
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "i.dat"));
    ASSERT_FALSE(addFile(table, dir / "tiro.wav"));
    ASSERT_FALSE(addFile(table, dir / "capa.pcx"));
    ASSERT_FALSE(moveEntryTo(table, 4, 0));  // TIRO_WAV LOGO_BMP TEMA_MID SETE VAZIO CAPA_PCX
    ASSERT_FALSE(moveEntryTo(table, 5, 2));  // TIRO_WAV LOGO_BMP CAPA_PCX TEMA_MID SETE VAZIO
    ASSERT_FALSE(moveEntryTo(table, 4, 1));  // TIRO_WAV SETE LOGO_BMP CAPA_PCX TEMA_MID VAZIO
    // Only the bytes are replaced. The entry keeps the identifier LOGO_BMP and type code 2,
    // although "novo" has no extension to suggest a type.
    ASSERT_FALSE(replaceEntryFile(table, 2, dir / "novo"));
    ASSERT_FALSE(renameEntryTo(table, 4, "TEMA", false));

    const std::string expected = test::handArchive(
        {{4, "RIFF"}, {7, "sete"}, {2, "n"}, {1, std::string(70000, 'p')}, {3, "\xB1\xB2"}, {0, ""}});
    const std::string listing = "TIRO_WAV\r\nSETE\r\nLOGO_BMP\r\nCAPA_PCX\r\nTEMA\r\nVAZIO\r\n";
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "copia.dat"));  // Save As
    // The first save made copia.dat the table's source, so this one reads every entry from there
    // and can overwrite i.dat, which still holds the entries in their old order.
    ASSERT_FALSE(SalvaArquivo(table, dir / "copia.dat", dir / "i.dat"));         // and back onto the source
    for (const char* name : {"copia", "i"}) {
        EXPECT_EQ(test::readFile(dir / (std::string(name) + ".dat")), expected) << name;
        EXPECT_EQ(test::readFile(dir / (std::string(name) + ".inc")), listing) << name;
    }
    EXPECT_EQ(table.ListNomes().rows(), Rows(6, "*"));

    EntryTable reopened;
    ASSERT_FALSE(openArchive(reopened, dir / "i.dat"));
    // Codes 7 and 0 both show as "---", yet the archive compared above still holds the 7. The type
    // comes from the stored code, so the entry renamed to TEMA is still MID.
    EXPECT_EQ(reopened.ListTipo().rows(), (Rows{"WAV", "---", "BMP", "PCX", "MID", "---"}));
    // Only a warning fails this step; another kind of notice is let through. Row 4 is the renamed
    // entry, whose bytes have by now passed through two saves.
    ASSERT_FALSE(Extract(reopened, 4, dir / "tema.out").notice().kind == Notice::Kind::Warning);
    EXPECT_EQ(test::readFile(dir / "tema.out"), "\xB1\xB2");
}
