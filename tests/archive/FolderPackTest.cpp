/*
 * Checks that unpackArchive and packFolder undo each other. Most tests lay a hand-built pair a.dat
 * and a.inc in a temporary folder, unpack it into u, then pack u under another name and compare
 * bytes. The folder carries one file per entry plus manifesto.txt, whose lines give the order,
 * identifiers and type codes that packing uses. Refusals come back as a notice or an outcome,
 * missing files as a thrown failure, and these tests also check what is left on disk. The two
 * Manifest tests call formatManifest and parseManifest directly, without files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "DatFormat.h"
#include "FolderPack.h"
#include "Manifest.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;

// Every identifier ends in CR LF, the last one too. An empty identifier thus still takes a line of
// its own, and no identifiers at all give an empty listing.
std::string listingOf(const Rows& identifiers) {
    std::string text;
    for (const auto& id : identifiers) text += id + "\r\n";
    return text;
}

// What Open then Save As writes for the pair a.dat, a.inc of `dir`: b.dat, b.inc.
void saveAs(const test::TempFolder& dir) {
    // A failed ASSERT leaves only this helper, not the test that called it, which goes on with its
    // next line.
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "a.dat"));
    // The copy goes to a second name, so a.dat and a.inc stay untouched as the input of the unpack
    // that follows.
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "b.dat"));
}

// One pair to send round. With writtenByVorlen false the result is still compared with what Save
// As writes, but no longer with the input bytes.
struct RoundTripCase {
    const char* name;
    std::string archive;
    std::string listing;
    bool writtenByVorlen = true;  // then Save As gives the pair back unchanged
};

std::vector<RoundTripCase> roundTripCases() {
    // The bytes are Windows-1252, as in a listing. None holds CR, LF or Ctrl-Z, which would end a
    // listing line early. A C++ \x escape swallows every hex digit after it, so a letter from A to
    // F or a digit must not directly follow one here.
    const std::string oddIds[] = {
        "",                  // empty
        " LEADING",          // spaces at the ends
        "TRAILING ",         //
        "#HASH",             // would read as a comment
        "TAB\tIN",           // the manifest's separator
        "BACK\\SLASH\\x41",  // the escape character, and text that looks escaped
        "A\xC7\xC3O_WAV",    // Windows-1252 accents
        "HOLES\x81\x8D\x8F\x90\x9D",
        "NBSP\xA0SHY\xAD",
        "CTRL\x01\x1F\x7F",
        ".",
        "..",
        "A/B",
        "manifesto.txt",  // the name the manifest takes
        std::string(300, 'L'),
        "\xFF\xE9\x80",  // the euro sign too
    };
    std::vector<test::HandEntry> entries;
    Rows ids;
    // Each entry holds its own identifier as its bytes, so an entry that came back under the wrong
    // name would show. Both lists must grow together, since row k of the listing names entry k.
    for (const auto& id : oddIds) {
        entries.push_back({0, id});
        ids.push_back(id);
    }
    // Codes and identifier endings disagree on purpose in some cases: B_BMP has code 5, so the
    // code cannot be worked out again from the name. Byte 10 is the first one after the ten
    // characters of the magic. The Ctrl-Z ends the last listing down to two lines, which fits the
    // two entries.
    return {
        {"the worked example", test::kExampleArchive, test::kExampleListing},
        {"no entries", test::handArchive({}), ""},
        {"repeated identifiers with other bytes",
         test::handArchive({{2, "one"}, {2, "two"}, {3, "x"}, {2, "three"}}),
         listingOf({"LOGO_BMP", "LOGO_BMP", "TEMA_MID", "LOGO_BMP"})},
        {"--- and unknown type codes",
         test::handArchive({{0, "a"}, {5, "b"}, {7, "c"}, {128, "d"}, {255, "e"}, {1, "f"}, {4, "g"}}),
         listingOf({"A", "B_BMP", "C", "D_WAV", "E", "F_PCX", "G_WAV"})},
        {"empty entries", test::handArchive({{0, ""}, {2, ""}, {3, "x"}, {4, ""}}),
         listingOf({"VAZIO", "V_BMP", "X_MID", "FIM_WAV"})},
        {"identifiers no file may be named, or that need escapes", test::handArchive(entries),
         listingOf(ids)},
        {"a reserved field that is not zero", test::withByte(test::kExampleArchive, 10, 'x'),
         test::kExampleListing, false},
        {"a listing whose last line has no line end, then a Ctrl-Z", test::kExampleArchive,
         "LOGO_BMP\r\nTEMA_MID\x1Atail", false},
    };
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
    // The map sorts by name, so two folders compare equal whatever order the directory lists them
    // in.
    std::map<std::string, std::string> files;
    for (const auto& name : test::namesIn(folder)) files[name] = test::readFile(folder + "/" + name);
    return files;
}

// The folder's files made again in reverse order, each with another time.
void remakeReversed(const std::string& folder) {
    // All bytes are read before the first file is removed; from then until the loop below, this
    // map is their only copy.
    const auto files = filesIn(folder);
    for (const auto& [name, bytes] : files) std::filesystem::remove(folder + "/" + name);
    // Names are made from last to first, each 37 days (3,196,800 seconds) older than the one
    // before: 1000000000, then 996803200. Creation order and time order therefore oppose each
    // other, and the value stays positive for over 300 files.
    std::int64_t second = 1000000000;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        test::writeFile(folder + "/" + it->first, it->second);
        // Access time, then modification time. They are set after the write, which would otherwise
        // stamp the file with the present.
        const timespec times[2] = {{second, 0}, {second, 0}};
        ::utimensat(AT_FDCWD, (folder + "/" + it->first).c_str(), times, 0);
        second -= 86400 * 37;
    }
}

}  // namespace

// Two ways lead from a.dat: Save As gives b, unpacking and packing gives r, and both must hold the
// same bytes. Comparing with b rather than a lets the test cover inputs that Save As itself does
// not reproduce.
TEST(FolderPack, UnpackThenPackWritesWhatSaveAsWrites) {
    for (const auto& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        test::writeFile(dir / "a.dat", c.archive);
        test::writeFile(dir / "a.inc", c.listing);
        saveAs(dir);

        // The folder u does not exist yet; unpacking makes it. The last argument says whether
        // files already there may be replaced.
        ASSERT_TRUE(unpackArchive(dir / "a.dat", dir / "u", false).done());
        // Only the archive's path is given; the listing is written beside it as r.inc.
        ASSERT_EQ(packFolder(dir / "u", dir / "r.dat").notice, Notice::none());
        EXPECT_EQ(test::readFile(dir / "r.dat"), test::readFile(dir / "b.dat"));
        EXPECT_EQ(test::readFile(dir / "r.inc"), test::readFile(dir / "b.inc"));
        if (c.writtenByVorlen) {
            EXPECT_EQ(test::readFile(dir / "r.dat"), c.archive);
            EXPECT_EQ(test::readFile(dir / "r.inc"), c.listing);
        }

        // The folder's order and times play no part.
        remakeReversed(dir / "u");
        ASSERT_EQ(packFolder(dir / "u", dir / "s.dat").notice, Notice::none());
        EXPECT_EQ(test::readFile(dir / "s.dat"), test::readFile(dir / "b.dat"));
        EXPECT_EQ(test::readFile(dir / "s.inc"), test::readFile(dir / "b.inc"));
    }
}

// A known type's ending becomes the file's extension, so LOGO_BMP with code 2 gives LOGO.bmp. A
// name already taken gets ~2, before that extension or at the very end when the code adds none.
// A/B cannot be a file name and falls back to its row counted from zero, entry-2.
TEST(FolderPack, FilesAreNamedAsExtractAllNamesThem) {
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", test::handArchive({{2, "1"}, {2, "2"}, {0, "3"}, {0, "4"}, {9, "5"}}));
    test::writeFile(dir / "a.inc", listingOf({"LOGO_BMP", "LOGO_BMP", "A/B", "manifesto.txt", "SOM_WAV"}));
    ASSERT_TRUE(unpackArchive(dir / "a.dat", dir / "u", false).done());
    // The one-digit contents show which entry went to which file. The manifest's expected bytes
    // are read from the same file, so only its presence counts here; its lines are checked below.
    EXPECT_EQ(filesIn(dir / "u"), (std::map<std::string, std::string>{
                                      {"LOGO.bmp", "1"},
                                      {"LOGO~2.bmp", "2"},
                                      {"entry-2", "3"},
                                      {"manifesto.txt~2", "4"},
                                      {"SOM_WAV", "5"},  // code 9 has no type to take off
                                      {"manifesto.txt", test::readFile(dir / "u/manifesto.txt")}}));
    const auto manifest = test::readFile(dir / "u/manifesto.txt");
    // The newline in front pins the match to the start of a line, and searching for four rows in
    // one piece checks their order too.
    EXPECT_NE(manifest.find("\nLOGO_BMP\t2\tLOGO~2.bmp\nA/B\t0\tentry-2\nmanifesto.txt\t0\tmanifesto.txt~2\n"
                            "SOM_WAV\t9\tSOM_WAV\n"),
              std::string::npos)
        << manifest;
}

// 65,535 files are made and removed in memory where there is memory for it:
// a disk shared with other work may take a minute to remove them.
TEST(FolderPack, TheLargestArchiveRoundTrips) {
    test::TempFolder dir(test::TempFolder::Where::Memory);
    std::vector<test::HandEntry> entries;
    Rows ids;
    // The codes run through all 256 values again and again. Every 97th entry holds one byte, the
    // low eight bits of k: entry 291 holds 35. That makes 676 filled entries among 65,535.
    for (int k = 0; k < dat::kMaxEntries; ++k) {
        // Mostly empty entries: a small /dev/shm holds an empty file for nothing.
        entries.push_back(
            {static_cast<unsigned char>(k % 256), k % 97 ? "" : std::string(1, static_cast<char>(k))});
        // Every thousandth entry repeats one identifier, 66 times in all, so the numbering of
        // repeated names is exercised at full size.
        ids.push_back(k % 1000 ? "E" + std::to_string(k) + "_BMP" : "REPETIDO_BMP");
    }
    const std::string archive = test::handArchive(entries);
    test::writeFile(dir / "a.dat", archive);
    test::writeFile(dir / "a.inc", listingOf(ids));
    ASSERT_TRUE(unpackArchive(dir / "a.dat", dir / "u", false).done());
    // One file per entry plus the manifest makes 65,536. Two entries sharing a file name would
    // show as a smaller count.
    EXPECT_EQ(test::namesIn(dir / "u").size(), std::size_t{dat::kMaxEntries} + 1);
    ASSERT_EQ(packFolder(dir / "u", dir / "r.dat").notice, Notice::none());
    EXPECT_EQ(test::readFile(dir / "r.dat"), archive);
    EXPECT_EQ(test::readFile(dir / "r.inc"), listingOf(ids));
}

// Order, identifiers and codes come from the manifest alone; the file column only says where the
// bytes are.
TEST(FolderPack, AnEditedManifestRearrangesTheArchive) {
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", test::handArchive({{2, "logo"}, {3, "tema"}, {4, "tiro"}}));
    test::writeFile(dir / "a.inc", listingOf({"LOGO_BMP", "TEMA_MID", "TIRO_WAV"}));
    ASSERT_TRUE(unpackArchive(dir / "a.dat", dir / "u", false).done());

    // Lines swapped, one renamed with an escape and given code 200, one new
    // file in a subfolder, comments and a Windows editor's CR LF.
    std::filesystem::create_directory(dir / "u/novos");
    test::writeFile(dir / "u/novos/fundo.pcx", "fundo");
    // The fourth entry line in use is new, and the third keeps its file TEMA.mid under another
    // identifier. There \x20 takes exactly two digits and gives a space, the UTF-8 pair C3 87
    // becomes the single byte C7, and the doubled backslash becomes one.
    test::writeFile(dir / "u/manifesto.txt",
                    "# editado\r\nTIRO_WAV\t4\tTIRO.wav\r\n\r\nLOGO_BMP\t2\tLOGO.bmp\r\n"
                    "\\x20CAPA\xC3\x87\\\\\t200\tTEMA.mid\r\nFUNDO_PCX\t1\tnovos/fundo.pcx\r\n");
    ASSERT_EQ(packFolder(dir / "u", dir / "r.dat").notice, Notice::none());
    // The entries follow the lines of the edited manifest, with the comment and the blank line
    // skipped.
    EXPECT_EQ(test::readFile(dir / "r.dat"),
              test::handArchive({{4, "tiro"}, {2, "logo"}, {200, "tema"}, {1, "fundo"}}));
    EXPECT_EQ(test::readFile(dir / "r.inc"), listingOf({"TIRO_WAV", "LOGO_BMP", " CAPA\xC7\\", "FUNDO_PCX"}));
}

TEST(FolderPack, PathsOutsideTheFolderAndBrokenLinesAreRefused) {
    test::TempFolder dir;
    std::filesystem::create_directories(dir / "u/sub");
    test::writeFile(dir / "u/ok.bin", "ok");
    // This file really exists, so a refusal below comes from the path rule and not from a missing
    // file.
    test::writeFile(dir / "fora.bin", "outside");
    // Both links point inside the folder, which shows that a link is refused for being one,
    // wherever it leads.
    std::filesystem::create_symlink("ok.bin", dir / "u/link.bin");
    std::filesystem::create_symlink(dir / "u/sub", dir / "u/linked");
    test::writeFile(dir / "u/sub/x.bin", "x");
    const std::string outside = "Erro! O arquivo deve estar dentro da pasta; ";
    // The folder falta does not exist, yet its line is refused for the \"..\" and not as missing.
    // C5 82 is valid UTF-8 for a letter outside Windows-1252, while E9 before a tab is not UTF-8
    // at all. In the first row the / binds tighter than the +, so the path is joined before the
    // text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A\t0\t" + dir / "fora.bin", outside + "caminhos absolutos não são aceitos!"},
        {"A\t0\t../fora.bin", outside + "\"..\" não é aceito!"},
        {"A\t0\tsub/../../fora.bin", outside + "\"..\" não é aceito!"},
        {"A\t0\tfalta/../../fora.bin", outside + "\"..\" não é aceito!"},
        {"A\t0\tlink.bin", "Erro! O caminho do arquivo passa por um link; links não são seguidos!"},
        {"A\t0\tlinked/x.bin", "Erro! O caminho do arquivo passa por um link; links não são seguidos!"},
        {"A\t0\t", "Erro! Falta o nome do arquivo!"},
        {"A\t0\tok\\x00.bin", "Erro! O nome do arquivo tem um byte NUL (\\x00)!"},
        {"A\t0", "Erro! A linha deve ter identificador, tipo e arquivo, separados por tabulações!"},
        {"A\t0\tok.bin\t", "Erro! A linha deve ter identificador, tipo e arquivo, separados por tabulações!"},
        {"A\t256\tok.bin", "Erro! O tipo deve ser um número de 0 a 255!"},
        {"A\tBMP\tok.bin", "Erro! O tipo deve ser um número de 0 a 255!"},
        {"A\\t\t0\tok.bin", "Erro! Depois de \\ só vem \\ ou xNN (dois dígitos hexadecimais)!"},
        {"A\\x4\t0\tok.bin", "Erro! Depois de \\ só vem \\ ou xNN (dois dígitos hexadecimais)!"},
        {"\xC5\x82\t0\tok.bin", "Erro! O identificador tem caracteres que o Windows-1252 não tem!"},
        {"A\xE9\t0\tok.bin", "Erro! A linha não está em UTF-8!"},
        // What rename refuses: a listing would read CR and Ctrl-Z as line
        // ends, and an LF splits the line once its line ends are converted.
        {"A\\x0DB\t0\tok.bin", "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"A\\x0AB\t0\tok.bin", "Erro! O identificador tem caracteres que a listagem não comporta!"},
        {"A\\x1A\t0\tok.bin", "Erro! O identificador tem caracteres que a listagem não comporta!"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        // The broken line is the third: the first two are good.
        test::writeFile(dir / "u/manifesto.txt", "OK\t0\tok.bin\n# ok\n" + line + "\n");
        const Packing packing = packFolder(dir / "u", dir / "r.dat");
        EXPECT_EQ(packing.notice, Notice::warning(message));
        // The place is the manifest's path, a colon and the line number counted from one; comment
        // lines count too.
        EXPECT_EQ(packing.about, dir / "u/manifesto.txt:3");
        // A refusal leaves neither file of the pair, so the next case also starts without them.
        EXPECT_FALSE(test::exists(dir / "r.dat"));
        EXPECT_FALSE(test::exists(dir / "r.inc"));
    }

    // A well-formed line whose file is absent is no notice: packFolder throws.
    test::writeFile(dir / "u/manifesto.txt", "A\t0\tfalta.bin\n");
    EXPECT_EQ(test::failureOf([&] { packFolder(dir / "u", dir / "r.dat"); }), "File not found");
    // A manifest that is a link is not read.
    std::filesystem::remove(dir / "u/manifesto.txt");
    // The linked manifest is valid and its ok.bin exists, leaving the link as the sole reason to
    // refuse.
    test::writeFile(dir / "m.txt", "A\t0\tok.bin\n");
    std::filesystem::create_symlink(dir / "m.txt", dir / "u/manifesto.txt");
    EXPECT_EQ(packFolder(dir / "u", dir / "r.dat").notice,
              Notice::warning("Erro! O caminho do arquivo passa por um link; links não são seguidos!"));
    EXPECT_FALSE(test::exists(dir / "r.dat"));
}

TEST(FolderPack, UnpackWritesNothingOverExistingFilesUnlessToldTo) {
    test::TempFolder dir;
    test::writeFile(dir / "a.dat", test::kExampleArchive);
    test::writeFile(dir / "a.inc", test::kExampleListing);
    std::filesystem::create_directory(dir / "u");
    test::writeFile(dir / "u/TEMA.mid", "old");
    // One existing file is enough to hold back the whole unpack: LOGO.bmp and the manifest are not
    // written either.
    const Unpacking kept = unpackArchive(dir / "a.dat", dir / "u", false);
    EXPECT_EQ(kept.outcome, EntryFolder::Outcome::Kept);
    EXPECT_EQ(kept.file, dir / "u/TEMA.mid");
    EXPECT_EQ(filesIn(dir / "u"), (std::map<std::string, std::string>{{"TEMA.mid", "old"}}));

    EXPECT_TRUE(unpackArchive(dir / "a.dat", dir / "u", true).done());
    EXPECT_EQ(test::readFile(dir / "u/TEMA.mid"), "\xB1\xB2");

    // Neither is anything written when one of the files may not be, with
    // replace too: here the archive itself stands where its manifest goes.
    std::filesystem::remove(dir / "u/manifesto.txt");
    // The hard link makes both names the same file, so writing the manifest would overwrite the
    // archive being unpacked.
    std::filesystem::create_hard_link(dir / "a.dat", dir / "u/manifesto.txt");
    const auto before = filesIn(dir / "u");
    const Unpacking itself = unpackArchive(dir / "a.dat", dir / "u", true);
    EXPECT_EQ(itself.outcome, EntryFolder::Outcome::IsArchive);
    EXPECT_EQ(itself.file, dir / "u/manifesto.txt");
    EXPECT_EQ(filesIn(dir / "u"), before);

    // A link where an entry goes is never followed, not even with replace:
    // the files this run made are taken back, the manifest is not written.
    std::filesystem::remove_all(dir / "u");
    std::filesystem::create_directory(dir / "u");
    test::writeFile(dir / "alvo", "target");
    std::filesystem::create_symlink(dir / "alvo", dir / "u/TEMA.mid");
    const Unpacking refused = unpackArchive(dir / "a.dat", dir / "u", true);
    EXPECT_EQ(refused.outcome, EntryFolder::Outcome::NotRegular);
    // Only the link itself remains: LOGO.bmp, the entry before it, is gone again.
    EXPECT_EQ(test::namesIn(dir / "u"), Rows{"TEMA.mid"});
    EXPECT_EQ(test::readFile(dir / "alvo"), "target");

    // An archive Open refuses writes nothing, not even the folder.
    test::writeFile(dir / "n.dat", "no archive at all");
    // A bad archive is told in the notice, with the same text Open shows, not in the outcome.
    EXPECT_EQ(unpackArchive(dir / "n.dat", dir / "v", false).notice, Notice::warning(msg::kInvalidArchive));
    EXPECT_FALSE(test::exists(dir / "v"));
}

TEST(Manifest, EveryByteOfAnIdentifierSurvives) {
    std::vector<ManifestEntry> entries;
    for (int c = 0; c < 256; ++c) {
        // These are the three bytes packFolder refuses in an identifier.
        if (c == '\r' || c == '\n' || c == 0x1A) continue;
        const std::string byte(1, static_cast<char>(c));
        // The byte stands at both ends, where spaces and # need care. For c = 0 the file name
        // holds a NUL as well, which parseManifest has to let through; packFolder refuses it.
        entries.push_back(
            {byte + "x" + byte, static_cast<std::uint8_t>(c), byte + "y" + byte, 0, {}, {}, {}});
    }
    entries.push_back({"", 0, "a", 0, {}, {}, {}});
    const std::string text = formatManifest(entries);
    auto parsed = parseManifest(text);
    // The streamed std::get runs only when the assertion fails, which is when the variant holds a
    // problem.
    ASSERT_TRUE(std::holds_alternative<std::vector<ManifestEntry>>(parsed))
        << std::get<ManifestProblem>(parsed).text;
    auto read = std::get<std::vector<ManifestEntry>>(parsed);
    ASSERT_EQ(read.size(), entries.size());
    // The fields are compared one by one because parsing fills in the line number, which is 0 in
    // the entries built above.
    for (std::size_t k = 0; k < read.size(); ++k) {
        EXPECT_EQ(read[k].identifier, entries[k].identifier) << k;
        EXPECT_EQ(read[k].code, entries[k].code) << k;
        EXPECT_EQ(read[k].file, entries[k].file) << k;
    }
}

TEST(Manifest, WritesWhatAnEditorWouldHideAsEscapes) {
    // Left the identifier in Windows-1252, right its text in the manifest. A space is escaped only
    // at the ends and # only at the start. 80 is the euro sign and becomes UTF-8, while 81, A0 and
    // AD become escapes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LOGO_BMP", "LOGO_BMP"},
        {"A\xC7\xC3O", "A\xC3\x87\xC3\x83O"},  // UTF-8
        {" A B ", "\\x20A B\\x20"},
        {"#A#", "\\x23A#"},
        {"A\\B", "A\\\\B"},
        {"\t\n\x7F", "\\x09\\x0A\\x7F"},
        {"\x81\xA0\xAD\x80", "\\x81\\xA0\\xAD\xE2\x82\xAC"},
    };
    for (const auto& [identifier, written] : cases) {
        EXPECT_EQ(
            formatManifest({{identifier, 2, "f", 0, {}, {}, {}}}).ends_with("\n" + written + "\t2\tf\n"),
            true)
            << written;
    }
    // A byte-order mark and CR LF line ends, as Windows editors leave them.
    const auto parsed = parseManifest("\xEF\xBB\xBF# c\r\nA\t1\tb c \r\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<ManifestEntry>>(parsed));
    // The mark is dropped before the # is looked for, and the CR goes with the line end, but the
    // blank after c belongs to the file name. The 2 is the line the entry stood on.
    EXPECT_EQ(std::get<std::vector<ManifestEntry>>(parsed),
              (std::vector<ManifestEntry>{{"A", 1, "b c ", 2, {}, {}, {}}}));
}
