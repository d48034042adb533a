/*
 * Checks how openArchive fills an EntryTable from an archive and the listing beside it. Each test
 * writes a pair into a temporary folder, opens it and compares the table's parallel lists row by
 * row. A refused Open answers in one of two ways, a returned warning or a thrown Failure, and in
 * both the table must stay as it was. The accepted and refused layouts come from a shared list,
 * test::layoutCases. The last test covers isArchiveFile, which looks at the first bytes only.
 */
#include <gtest/gtest.h>

#include "ArchiveRead.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;
using Sizes = std::vector<std::int64_t>;

// A table with something in it, to show what a refused Open leaves alone.
EntryTable tableWithAnAddedEntry(const test::TempFolder& dir) {
    // The path before.dat is only a label for the current archive and need not exist. The added
    // file gives one row: KEEP_WAV, type WAV, and its full path as the name. The refusal test
    // below looks for exactly these values.
    test::writeFile(dir / "keep.wav", "RIFF");
    EntryTable table;
    table.adoptOpened("/somewhere/before.dat", {}, {}, {}, {});
    addFile(table, dir / "keep.wav");
    return table;
}

}  // namespace

TEST(OpenArchive, ReadsTheWorkedExample) {
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
    test::writeFile(dir / "DADOS.inc", test::kExampleListing);
    // Starting from a table in use shows that Open replaces the old rows instead of adding to
    // them.
    EntryTable table = tableWithAnAddedEntry(dir);

    EXPECT_FALSE(openArchive(table, dir / "DADOS.DAT"));
    EXPECT_EQ(table.ListDAT().rows(), (Rows{"LOGO_BMP", "TEMA_MID"}));
    EXPECT_EQ(table.ListTipo().rows(), (Rows{"BMP", "MID"}));
    EXPECT_EQ(table.ListTamanho().rows(), (Sizes{3, 2}));
    // A * marks an entry whose bytes lie in the opened archive; an added file has its path here.
    EXPECT_EQ(table.ListNomes().rows(), (Rows{"*", "*"}));
    // The Lido lists hold the rows as they were read, so right after Open they equal the current
    // ones.
    EXPECT_EQ(table.ListLido().rows(), table.ListDAT().rows());
    EXPECT_EQ(table.ListLidoTamanho().rows(), table.ListTamanho().rows());
    // Each row's position in the archive on disk, counted from zero.
    EXPECT_EQ(table.diskRows().rows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(table.ArquivoAtual(), dir / "DADOS.DAT");
    EXPECT_FALSE(table.SemNome());
}

TEST(OpenArchive, EmptyArchiveAndEmptyEntries) {
    test::TempFolder dir;
    test::writeFile(dir / "vazio.dat", test::handArchive({}));
    test::writeFile(dir / "vazio.inc", "");
    EntryTable table = tableWithAnAddedEntry(dir);
    EXPECT_FALSE(openArchive(table, dir / "vazio.dat"));
    // KEEP_WAV is gone, so an archive without entries still replaces the table.
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.ListTamanho().count(), 0);
    EXPECT_FALSE(table.SemNome());

    // Equal offsets and a last offset at the end of the file are empty entries.
    test::writeFile(dir / "e.dat", test::handArchive({{0, ""}, {2, "abc"}, {3, ""}}));
    test::writeFile(dir / "e.inc", "A\r\nB\r\nC\r\n");
    EXPECT_FALSE(openArchive(table, dir / "e.dat"));
    // A size is the distance to the next offset, or to the end of the file for the last entry,
    // hence 0, 3, 0.
    EXPECT_EQ(table.ListTamanho().rows(), (Sizes{0, 3, 0}));
}

TEST(OpenArchive, RefusalsLeaveTheTableAsItWas) {
    const std::string valid = test::handArchive({{2, "abc"}, {3, "de"}});

    // Exactly one of failure and warning is set in a case; the other stays null and is then
    // expected not to occur.
    struct Case {
        std::string what;
        std::string archive;  // the bytes of a.dat (none for "missing archive")
        std::string listing;
        const char* failure;  // the error box's message, or
        const char* warning;  // the warning box's text
        std::int64_t archiveSize = -1;
    };
    // Only CR LF or the end of the text closes a line here, so \"A\\nB\\n\" counts as one line
    // against two entries.
    std::vector<Case> cases = {
        {"missing archive", "", "", "File not found", nullptr},
        {"missing listing", valid, "", "File not found", nullptr},
        {"listing too long", valid, "A\r\nB\r\nC\r\n", nullptr,
         "Erro! A listagem tem 3 linhas, mas o arquivo tem 2 entradas!"},
        {"listing with LF line ends", valid, "A\nB\n", nullptr,
         "Erro! A listagem tem 1 linhas, mas o arquivo tem 2 entradas!"},
    };
    // Every refused layout of the table the games' reader shares, with a
    // listing that would fit the archive.
    for (const auto& layout : test::layoutCases()) {
        if (layout.outcome == test::Layout::Accepted) continue;
        // A layout that ends too early surfaces as a thrown read failure; the other refused ones
        // return the invalid-archive warning.
        const bool endsEarly = layout.outcome == test::Layout::EndsEarly;
        cases.push_back({layout.what, layout.bytes, "A\r\n", endsEarly ? "Read beyond end of file" : nullptr,
                         endsEarly ? nullptr : "Erro! Arquivo Inválido!", layout.fileSize});
    }
    for (const auto& c : cases) {
        test::TempFolder dir;
        if (c.what != "missing archive")
            test::writeLayoutCase(dir / "a.dat", {"", c.archive, {}, {}, {}, {}, c.archiveSize});
        // An empty listing text means that no a.inc is written, which is how the missing-listing
        // case arises.
        if (!c.listing.empty()) test::writeFile(dir / "a.inc", c.listing);
        EntryTable table = tableWithAnAddedEntry(dir);
        std::string failure;
        Notice notice;
        try {
            notice = openArchive(table, dir / "a.dat");
        } catch (const Failure& f) {
            failure = f.message();
        }
        // Both channels are checked in every case, so a refusal that came through the wrong one,
        // or through both, would fail.
        EXPECT_EQ(failure, c.failure ? c.failure : "") << c.what;
        EXPECT_EQ(notice, c.warning ? Notice::warning(c.warning) : Notice::none()) << c.what;
        // The rows, the path and the named state are those set up by tableWithAnAddedEntry.
        EXPECT_EQ(table.ListDAT().rows(), (Rows{"KEEP_WAV"})) << c.what;
        EXPECT_EQ(table.ListTipo().rows(), (Rows{"WAV"})) << c.what;
        EXPECT_EQ(table.ListNomes().rows(), (Rows{dir / "keep.wav"})) << c.what;
        EXPECT_EQ(table.ArquivoAtual(), "/somewhere/before.dat") << c.what;
        EXPECT_FALSE(table.SemNome()) << c.what;
    }
}

TEST(OpenArchive, TakesEveryAcceptedLayoutWithItsSizes) {
    for (const auto& layout : test::layoutCases()) {
        if (layout.outcome != test::Layout::Accepted) continue;
        test::TempFolder dir;
        test::writeLayoutCase(dir / "a.dat", layout);
        std::string listing;
        Rows types;
        Sizes sizes;
        // The layout's codes and sizes run in parallel, one pair per entry. The listing needs as
        // many lines as there are entries, and the same identifier may serve for all of them.
        for (std::size_t k = 0; k < layout.codes.size(); ++k) {
            listing += "E\r\n";
            types.emplace_back(dat::typeTextForCode(layout.codes[k]));
            sizes.push_back(layout.sizes[k]);
        }
        test::writeFile(dir / "a.inc", listing);
        EntryTable table;
        EXPECT_FALSE(openArchive(table, dir / "a.dat")) << layout.what;
        EXPECT_EQ(table.ListTipo().rows(), types) << layout.what;
        EXPECT_EQ(table.ListTamanho().rows(), sizes) << layout.what;
    }
}

TEST(OpenArchive, ListingInOtherLetterCase) {
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
    test::writeFile(dir / "DADOS.INC", test::kExampleListing);
    EntryTable table;
    EXPECT_FALSE(openArchive(table, dir / "DADOS.DAT"));
    // With no DADOS.inc in the folder, the one name that differs from it only in letter case is
    // taken.
    EXPECT_EQ(table.ListDAT().rows(), (Rows{"LOGO_BMP", "TEMA_MID"}));

    // Two candidates: neither is guessed.
    test::writeFile(dir / "dados.INC", test::kExampleListing);
    EXPECT_EQ(test::failureOf([&] { openArchive(table, dir / "DADOS.DAT"); }), "File not found");
}

TEST(OpenArchive, UnknownTypeCodesShowAsOtherFiles) {
    test::TempFolder dir;
    test::writeFile(dir / "t.dat", test::handArchive({{7, "x"}, {255, "yz"}}));
    test::writeFile(dir / "t.inc", "A\r\nB\r\n");
    EntryTable table;
    EXPECT_FALSE(openArchive(table, dir / "t.dat"));
    // An unknown code does not make Open refuse; the entry is listed with the type text ---.
    EXPECT_EQ(table.ListTipo().rows(), (Rows{"---", "---"}));
}

TEST(OpenArchive, IdentifiersAreKeptByteForByte) {
    test::TempFolder dir;
    test::writeFile(dir / "t.dat", test::handArchive({{0, "x"}, {0, "y"}, {0, ""}}));
    // The length counts every byte: 4 + 2 for the first line, 2 for the empty one, 5 + 2 for the
    // last, 15 in all. The empty line is an entry with an empty identifier, not a line to skip.
    test::writeFile(dir / "t.inc", std::string("A\xE7\xE3O\r\n\r\n a b \r\n", 15));
    EntryTable table;
    EXPECT_FALSE(openArchive(table, dir / "t.dat"));
    EXPECT_EQ(table.ListDAT().rows(), (Rows{"A\xE7\xE3O", "", " a b "}));
}

TEST(IsArchiveFile, TheMagicAloneDecides) {
    test::TempFolder dir;
    // The magic is ten bytes long. \"Quimbel\" has seven, and QuimbelDAX differs in the tenth
    // alone.
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},
        {"Quimbel", false},  // shorter than the magic: a file to add, not a failure
        {"QuimbelDAX and more", false},
        {"QuimbelDAT", true},  // Open then reports the missing header
        {test::kExampleArchive, true},
    };
    for (const auto& [bytes, archive] : cases) {
        test::writeFile(dir / "f", bytes);
        EXPECT_EQ(isArchiveFile(dir / "f"), archive) << bytes;
    }
    // A file that is not there throws instead of answering false.
    EXPECT_EQ(test::failureOf([&] { isArchiveFile(dir / "missing"); }), "File not found");
}
