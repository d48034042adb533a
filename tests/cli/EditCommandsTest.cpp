// replace, rename and move run as a user runs them, on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Runs each editing command on a small archive and compares the archive and listing left on disk
// with bytes laid out by hand, or with the same edits made through the library. The starting pair
// is held in constants, and tests that want it call writePair themselves, since others begin from
// a different archive. Within a test the commands build on one another, so positions and names
// refer to the state the previous command left. Refused commands must leave both files as they
// were, and inode numbers show whether an archive was left in place or replaced by a new file.
class EditCommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }

    // LOGO_BMP, TEMA_MID, SETE (a code with no text) and the first again.
    const std::string archive =
        handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {7, "sete"}, {2, "logo 2"}});
    const std::string listing = "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\nLOGO_BMP\r\n";
    // Overwrites both files, so calling it again undoes whatever an earlier command did to the
    // pair.
    void writePair() {
        writeFile(at("d.dat"), archive);
        writeFile(at("d.inc"), listing);
    }
    // Tells a file left alone from one replaced by a new file with the same bytes, which comparing
    // contents cannot do. A missing file gives 0.
    ino_t inode(const std::string& name) const {
        struct stat st {};
        return ::stat(at(name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(EditCommandsTest, EachCommandWritesWhatTheCoreWrites) {
    writePair();
    writeFile(at("tiro.wav"), "RIFF");
    writeFile(at("sem-tipo"), "bytes");
    const auto replaced = vorlenDat({"replace", "d.dat", "TEMA_MID", "tiro.wav"}, dir.path());
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    // An entry whose code has no text keeps it when the file names no type;
    // its code is read under the lock the command already holds.
    ASSERT_EQ(vorlenDat({"replace", at("d.dat"), "SETE", at("sem-tipo")}).status, 0);
    // The new file's extension sets the code, so entry 1 goes from 3 to 4 for a .wav, while
    // sem-tipo has no extension and entry 2 stays at 7.
    EXPECT_EQ(readFile(at("d.dat")),
              handArchive({{2, "\xA1\xA2\xA3"}, {4, "RIFF"}, {7, "bytes"}, {2, "logo 2"}}));
    // Replacing never renames: the entry called TEMA_MID now holds a WAV.
    EXPECT_EQ(readFile(at("d.inc")), listing);

    // Rename: the text as typed, in Windows-1252, and the archive untouched.
    const std::string before = readFile(at("d.dat"));
    const ino_t archiveInode = inode("d.dat");
    ASSERT_EQ(vorlenDat({"rename", at("d.dat"), "SETE", "Coração"}).status, 0);
    // Changing only the case of an entry's own name must not count as a clash with an existing
    // identifier.
    ASSERT_EQ(vorlenDat({"rename", at("d.dat"), "Coração", "CORAÇÃO"}).status, 0);
    EXPECT_EQ(inode("d.dat"), archiveInode);
    EXPECT_EQ(readFile(at("d.dat")), before);
    EXPECT_EQ(readFile(at("d.inc")), "LOGO_BMP\r\nTEMA_MID\r\nCORA\xC7\xC3O\r\nLOGO_BMP\r\n");

    ASSERT_EQ(vorlenDat({"move", at("d.dat"), "CORAÇÃO", "0"}).status, 0);
    // After the first move the order is CORAÇÃO, LOGO_BMP of 3 bytes, TEMA_MID, LOGO_BMP of 6
    // bytes. Position 3 is thus the longer LOGO_BMP, and moving it to 1 pushes the other two down.
    ASSERT_EQ(vorlenDat({"move", at("d.dat"), "--at", "3", "LOGO_BMP", "1"}).status, 0);
    EXPECT_EQ(vorlenDat({"list", at("d.dat")}).out,
              "CORAÇÃO\t---\t5\nLOGO_BMP\tBMP\t6\nLOGO_BMP\tBMP\t3\nTEMA_MID\tWAV\t4\n");

    // The same edits through the core give the same pair, byte for byte.
    writeFile(at("w.dat"), archive);
    writeFile(at("w.inc"), listing);
    EntryTable table;
    // The library calls return something that tests true on failure, so ASSERT_FALSE means the
    // step worked.
    ASSERT_FALSE(openArchive(table, at("w.dat")));
    ASSERT_FALSE(replaceEntryFile(table, 1, at("tiro.wav")));
    ASSERT_FALSE(replaceEntryFile(table, 2, at("sem-tipo")));
    ASSERT_FALSE(renameEntryTo(table, 2, "CORAÇÃO", false));
    ASSERT_FALSE(moveEntryTo(table, 2, 0));
    // Positions are those of the table as it stands after the move above, just as on the command
    // line.
    ASSERT_FALSE(moveEntryTo(table, 3, 1));
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    EXPECT_EQ(readFile(at("d.dat")), readFile(at("w.dat")));
    EXPECT_EQ(readFile(at("d.inc")), readFile(at("w.inc")));
    EXPECT_EQ(readFile(at("d.dat")),
              handArchive({{7, "bytes"}, {2, "logo 2"}, {2, "\xA1\xA2\xA3"}, {4, "RIFF"}}));
}

TEST_F(EditCommandsTest, RefusalsSayWhyAndWriteNothing) {
    writeFile(at("tiro.wav"), "RIFF");
    std::filesystem::create_directory(at("pasta"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 is for a request that is well formed but cannot be carried out, 2 for a wrong
    // command line, which also gets the line pointing to --help. With four entries the positions
    // run from 0 to 3, so 4 is refused with 1, and so is a number too long for 64 bits, while a
    // word is a usage error. The -- before -1 keeps it from being read as an option.
    const Case cases[] = {
        {{"rename", "d.dat", "TEMA_MID", "日本"},
         1,
         "vorlen-dat: 日本: Erro! O identificador tem caracteres que a listagem não comporta!\n"},
        {{"rename", "d.dat", "TEMA_MID", ""}, 1, "vorlen-dat: Erro! O identificador não pode ser vazio!\n"},
        {{"rename", "d.dat", "TEMA_MID", "SETE"},
         1,
         "vorlen-dat: SETE: Erro! Já existe uma entrada com este identificador!\n"},
        {{"rename", "d.dat", "NADA", "X"}, 1, "vorlen-dat: NADA: Erro! Identificador não encontrado!\n"},
        {{"rename", "d.dat", "日本", "X"}, 1, "vorlen-dat: 日本: Erro! Identificador não encontrado!\n"},
        {{"rename", "d.dat", "LOGO_BMP", "X"},
         1,
         "vorlen-dat: LOGO_BMP: Erro! Há várias entradas com este identificador! Use --first ou --at "
         "POSIÇÃO.\n"},
        {{"move", "d.dat", "--at", "1", "LOGO_BMP", "0"},
         1,
         "vorlen-dat: LOGO_BMP: Erro! A entrada nesta posição não tem este identificador!\n"},
        {{"move", "d.dat", "--at", "4", "LOGO_BMP", "0"},
         1,
         "vorlen-dat: LOGO_BMP: Erro! A entrada nesta posição não tem este identificador!\n"},
        {{"move", "d.dat", "TEMA_MID", "4"}, 1, "vorlen-dat: 4: Erro! Posição inválida!\n"},
        {{"move", "d.dat", "TEMA_MID", "99999999999999999999"},
         1,
         "vorlen-dat: 99999999999999999999: Erro! Posição inválida!\n"},
        {{"move", "d.dat", "TEMA_MID", "um"},
         2,
         "vorlen-dat: posição inválida: um\nvorlen-dat: use \"vorlen-dat move --help\" para ajuda\n"},
        {{"move", "d.dat", "--", "TEMA_MID", "-1"},
         2,
         "vorlen-dat: posição inválida: -1\nvorlen-dat: use \"vorlen-dat move --help\" para ajuda\n"},
        {{"move", "--first", "--at=0", "d.dat", "LOGO_BMP", "1"},
         2,
         "vorlen-dat: use --first ou --at, não os dois\nvorlen-dat: use \"vorlen-dat move --help\" para "
         "ajuda\n"},
        {{"move", "d.dat", "TEMA_MID", "1", "--at"},
         2,
         "vorlen-dat: falta a posição depois de --at\nvorlen-dat: use \"vorlen-dat move --help\" para "
         "ajuda\n"},
        {{"move", "--force", "d.dat", "TEMA_MID", "1"},
         2,
         "vorlen-dat: opção que move não aceita: --force\nvorlen-dat: use \"vorlen-dat move --help\" para "
         "ajuda\n"},
        {{"replace", "d.dat", "TEMA_MID"},
         2,
         "vorlen-dat: faltam argumentos\nvorlen-dat: use \"vorlen-dat replace --help\" para ajuda\n"},
        {{"replace", "d.dat", "TEMA_MID", "nao-existe.wav"},
         1,
         "vorlen-dat: nao-existe.wav: File not found.\n"},
        {{"replace", "d.dat", "TEMA_MID", "pasta"}, 1, "vorlen-dat: pasta: File access denied.\n"},
        {{"replace", "d.dat", "TEMA_MID", "d.dat"},
         1,
         "vorlen-dat: d.dat: Erro! O arquivo é o próprio arquivo DAT!\n"},
        {{"replace", "d.dat", "TEMA_MID", "d.inc"},
         1,
         "vorlen-dat: d.inc: Erro! O arquivo é a listagem do arquivo DAT!\n"},
        {{"replace", "nada.dat", "TEMA_MID", "tiro.wav"}, 1, "vorlen-dat: nada.dat: File not found.\n"},
        // A file whose size is known only once read: never stored as 0 bytes.
        {{"replace", "d.dat", "TEMA_MID", "/proc/version"},
         1,
         "vorlen-dat: /proc/version: Erro! O arquivo diz ter 0 bytes, mas tem conteúdo!\n"},
    };
    // The pair is written again for each case, so that one that did change a file cannot upset
    // those after it.
    for (const Case& c : cases) {
        writePair();
        const auto run = vorlenDat(c.args, dir.path());
        const std::string shown = c.args[0] + " " + c.args.back();
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
        EXPECT_EQ(readFile(at("d.dat")), archive) << shown;
        EXPECT_EQ(readFile(at("d.inc")), listing) << shown;
        // The exact folder contents, so that a refused command leaves no temporary or extra file
        // behind either.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"d.dat", "d.inc", "pasta", "tiro.wav"}))
            << shown;
    }
}

// A file nobody may write, root included: a read-only bind mount of the
// file itself where the test runs as root, its mode otherwise.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : path_(path) {
        // Root may write a file whatever its mode says, so chmod is enough only for other users.
        if (::geteuid() != 0) {
            ready_ = ::chmod(path.c_str(), 0444) == 0;
            return;
        }
        // The file is first mounted onto itself, because only a mount point can then be remounted
        // read-only. The path stands between single quotes in the shell command and so must not
        // contain one.
        mounted_ = std::system(("mount --bind '" + path + "' '" + path + "' 2>/dev/null").c_str()) == 0;
        // The two results are kept apart: if the remount fails, ready() is false but the first
        // mount still has to be undone.
        ready_ =
            mounted_ &&
            std::system(("mount -o remount,ro,bind '" + path + "' '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    // Runs at the end of the test body, before the fixture's TempFolder goes, so the file is no
    // longer a mount point when the folder is destroyed. A changed mode is left as it is.
    ~ReadOnlyFile() {
        if (!mounted_) return;
        [[maybe_unused]] const int unmounted = std::system(("umount '" + path_ + "'").c_str());
    }
    bool ready() const { return ready_; }

private:
    std::string path_;
    bool mounted_ = false;
    bool ready_ = false;
};

// Rename writes the listing alone, whatever the archive's header holds that
// Save would write otherwise, and so needs no right to write the archive.
TEST_F(EditCommandsTest, RenameTouchesNoArchiveEvenAReadOnlyOne) {
    std::string odd = withByte(archive, 10, 'x');                      // a reserved field not 0
    // The table has four rows of five bytes and ends at byte 34, where the data begins.
    odd = odd.substr(0, 34) + "-" + odd.substr(34);                    // a byte before the data
    // The low byte of each row's offset is at 15, 20, 25 and 30. The archive is under 100 bytes
    // long, so adding 1 never needs a carry.
    for (std::size_t row = 0; row < 4; ++row) odd[15 + 5 * row] += 1;  // every entry a byte later
    writeFile(at("d.dat"), odd);
    writeFile(at("d.inc"), listing);
    const ReadOnlyFile readOnly(at("d.dat"));
    if (!readOnly.ready()) GTEST_SKIP() << "the archive cannot be made read-only here";
    // The altered archive must still open with the same sizes; otherwise a failure below could
    // come from the layout and not from the rename.
    ASSERT_EQ(vorlenDat({"list", at("d.dat")}).out,
              "LOGO_BMP\tBMP\t3\nTEMA_MID\tMID\t2\nSETE\t---\t4\nLOGO_BMP\tBMP\t6\n");
    const ino_t archiveInode = inode("d.dat");

    const auto renamed = vorlenDat({"rename", "--at", "3", at("d.dat"), "LOGO_BMP", "LOGO2_BMP"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.err, "");
    EXPECT_EQ(readFile(at("d.inc")), "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\nLOGO2_BMP\r\n");
    EXPECT_EQ(readFile(at("d.dat")), odd);
    EXPECT_EQ(inode("d.dat"), archiveInode);

    // A command that changes the entries must write the archive, and cannot.
    const auto moved = vorlenDat({"move", at("d.dat"), "SETE", "0"});
    EXPECT_EQ(moved.status, 1);
    EXPECT_EQ(moved.err, "vorlen-dat: " + at("d.dat") + ": File access denied.\n");
    // The listing must not change either when the archive cannot be written, or its lines would no
    // longer match the entries.
    EXPECT_EQ(readFile(at("d.inc")), "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\nLOGO2_BMP\r\n");
}

TEST_F(EditCommandsTest, ARepeatedIdentifierTakesFirstOrPosition) {
    writePair();
    ASSERT_EQ(vorlenDat({"rename", "--first", at("d.dat"), "LOGO_BMP", "PRIMEIRO"}).status, 0);
    // The first rename left a single LOGO_BMP, at 3. Its new name is already taken by entry 1, so
    // this is refused until --force allows the duplicate.
    ASSERT_EQ(vorlenDat({"rename", "--at", "3", at("d.dat"), "LOGO_BMP", "TEMA_MID"}).status, 1);
    ASSERT_EQ(vorlenDat({"rename", "--force", "--at", "3", at("d.dat"), "LOGO_BMP", "TEMA_MID"}).status, 0);
    EXPECT_EQ(readFile(at("d.inc")), "PRIMEIRO\r\nTEMA_MID\r\nSETE\r\nTEMA_MID\r\n");
    writeFile(at("novo.pcx"), "pcx");
    ASSERT_EQ(vorlenDat({"replace", "--first", at("d.dat"), "TEMA_MID", at("novo.pcx")}).status, 0);
    // Both TEMA_MID entries are now in play: --first gave the file to the one at 1, and position 3
    // names the former LOGO_BMP, which moves to the front.
    ASSERT_EQ(vorlenDat({"move", "--at=3", at("d.dat"), "TEMA_MID", "0"}).status, 0);
    EXPECT_EQ(readFile(at("d.dat")),
              handArchive({{2, "logo 2"}, {2, "\xA1\xA2\xA3"}, {1, "pcx"}, {7, "sete"}}));
    EXPECT_EQ(readFile(at("d.inc")), "TEMA_MID\r\nPRIMEIRO\r\nTEMA_MID\r\nSETE\r\n");
}

// The largest table an archive holds: every edit still finds its entry and
// the pair saved is the one laid out by hand.
TEST_F(EditCommandsTest, SixtyFiveThousandFiveHundredThirtyFiveEntries) {
    constexpr int n = dat::kMaxEntries;
    std::vector<HandEntry> entries;
    std::string names;
    for (int k = 0; k < n; ++k) {
        // Codes run from 0 to 4, and every seventh entry is empty, beginning with the first. The
        // last, 65534, is a multiple of 7, so the entry moved below is an empty one.
        entries.push_back({static_cast<unsigned char>(k % 5), k % 7 ? std::to_string(k) : ""});
        names += "E" + std::to_string(k) + "\r\n";
    }
    writeFile(at("m.dat"), handArchive(entries));
    writeFile(at("m.inc"), names);
    writeFile(at("novo.mid"), "MThd");
    ASSERT_EQ(vorlenDat({"replace", at("m.dat"), "E30000", at("novo.mid")}).status, 0);
    // From the last position to the first, which shifts every other entry by one.
    ASSERT_EQ(vorlenDat({"move", at("m.dat"), "E65534", "0"}).status, 0);
    const ino_t archiveInode = inode("m.dat");
    ASSERT_EQ(vorlenDat({"rename", at("m.dat"), "E65534", "ÚLTIMO"}).status, 0);
    EXPECT_EQ(inode("m.dat"), archiveInode);

    // Set before the rotation, while the replaced entry is still at index 30000; afterwards it is
    // at 30001.
    entries[30000] = {3, "MThd"};
    std::rotate(entries.begin(), entries.end() - 1, entries.end());
    EXPECT_EQ(readFile(at("m.dat")), handArchive(entries));
    const std::string listing = readFile(at("m.inc"));
    // Twenty bytes are four whole lines: 8 for the renamed entry, whose accented letter is a
    // single byte, and 4 for each of the others.
    EXPECT_EQ(listing.substr(0, 20), "\xDALTIMO\r\nE0\r\nE1\r\nE2\r\n");
    EXPECT_EQ(listing.substr(listing.size() - 8), "E65533\r\n");
    EntryTable reopened;
    ASSERT_FALSE(openArchive(reopened, at("m.dat")));
    EXPECT_EQ(reopened.count(), n);
}

}  // namespace
}  // namespace vorlen::test
