// vorlen-dat run as a user runs it, on real files in a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Runs vorlen-dat on small archives in a folder made for each test and compares exit status,
// standard output, standard error and the files left on disk. Tests either write an archive and
// its listing byte by byte or let "create" make them, then run further commands on the pair and
// read both files back. A few go past the command line and use the core's own functions, to show
// that both give the same bytes. Later tests start several processes on one archive through the
// shell or BackgroundWriters. Paths are given in full through at(), or as bare names with the
// folder as the second argument of vorlenDat.
class CommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }

    // The worked example's two files, LOGO.bmp (A1 A2 A3) and TEMA.mid (B1 B2).
    void writeExampleFiles() {
        writeFile(at("LOGO.bmp"), "\xA1\xA2\xA3");
        writeFile(at("TEMA.mid"), "\xB1\xB2");
    }
    // The listing's path is derived from the archive's name, so d.dat gets d.inc beside it. Both
    // files are needed: a lone archive makes "list" fail, as ExitStatusAndMessages shows.
    void writeExampleArchive(const std::string& name = "d.dat") {
        writeFile(at(name), kExampleArchive);
        writeFile(at(dat::listingPathFor(name)), kExampleListing);
    }
};

TEST_F(CommandsTest, CreateWritesWhatTheWindowSaves) {
    writeExampleFiles();
    const auto made = vorlenDat({"create", "ex.dat", "LOGO.bmp", "TEMA.mid"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(readFile(at("ex.dat")), kExampleArchive);
    EXPECT_EQ(readFile(at("ex.inc")), kExampleListing);

    // Names that test the identifier and type rules, through both fronts.
    writeFile(at("ação.wav"), "som");
    writeFile(at("LEIAME"), "texto sem extensão");
    // An empty file is a valid entry of size 0, and its mixed-case extension must still end up in
    // capitals.
    writeFile(at("vazio.Pcx"), "");
    writeFile(at("capa.bmp.old"), "x");
    // LOGO.bmp is given twice on purpose: repeated identifiers are allowed, and each file keeps
    // its own row in the order given.
    const std::vector<std::string> files = {at("LOGO.bmp"),  at("ação.wav"),     at("LEIAME"),
                                            at("vazio.Pcx"), at("capa.bmp.old"), at("LOGO.bmp")};
    std::vector<std::string> args = {"create", at("cli.dat")};
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_EQ(vorlenDat(args).status, 0);

    // The same files go through the core in this process, without the command line, so any
    // difference between the two results comes from the command's own handling. The core's calls
    // return something that tests true on failure, hence ASSERT_FALSE for success.
    EntryTable table;
    for (const auto& file : files) ASSERT_FALSE(addFile(table, file));
    ASSERT_FALSE(SalvaArquivo(table, "", at("window.dat")));
    EXPECT_EQ(readFile(at("cli.dat")), readFile(at("window.dat")));
    EXPECT_EQ(readFile(at("cli.inc")), readFile(at("window.inc")));
    // The folder is dropped, ASCII letters become capitals and each dot becomes "_", so
    // capa.bmp.old gives CAPA_BMP_OLD. The listing is Windows-1252: ç and ã are the single bytes
    // E7 and E3, and they stay lower case.
    EXPECT_EQ(readFile(at("cli.inc")),
              "LOGO_BMP\r\nA\xE7\xE3O_WAV\r\nLEIAME\r\nVAZIO_PCX\r\nCAPA_BMP_OLD\r\nLOGO_BMP\r\n");
}

TEST_F(CommandsTest, ListAndInfoShowTheArchive) {
    writeExampleArchive();
    const auto list = vorlenDat({"list", at("d.dat")});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "LOGO_BMP\tBMP\t3\nTEMA_MID\tMID\t2\n");

    // Offsets count from the start of the archive. The first entry begins right after the 24-byte
    // header, and the second at 24 + 3 = 27.
    const auto json = vorlenDat({"list", "--json", at("d.dat")});
    EXPECT_EQ(json.out,
              "[\n"
              "  {\"id\": \"LOGO_BMP\", \"type\": \"BMP\", \"size\": 3, \"offset\": 24},\n"
              "  {\"id\": \"TEMA_MID\", \"type\": \"MID\", \"size\": 2, \"offset\": 27}\n"
              "]\n");

    const auto info = vorlenDat({"info", "d.dat"}, dir.path());
    EXPECT_EQ(info.status, 0);
    // An archive without entries has a 14-byte header and each entry adds 5 bytes, so two entries
    // give 14 + 2 * 5 = 24. With 3 + 2 = 5 bytes of data the total is 29.
    EXPECT_EQ(info.out,
              "Nome do Arquivo: d.dat\nTotal de Arquivos: 2\nTamanho do Cabeçalho: 24\n"
              "Tamanho dos Arquivos: 5\nTamanho Total: 29\n");
    EXPECT_EQ(vorlenDat({"info", "--json", at("d.dat")}).out,
              "{\"name\": \"d.dat\", \"entries\": 2, \"header\": 24, \"data\": 5, \"total\": 29}\n");

    // An empty archive, and identifiers that must not reach a terminal or
    // break the JSON as they stand.
    writeFile(at("e.dat"), std::string("QuimbelDAT\0\0\0\0", 14));
    // The listing must exist even with nothing in it, and no lines agree with the archive's count
    // of zero.
    writeFile(at("e.inc"), "");
    EXPECT_EQ(vorlenDat({"list", at("e.dat")}).out, "");
    EXPECT_EQ(vorlenDat({"list", "--json", at("e.dat")}).out, "[]\n");
    // Only the listing changes; d.dat still holds the two example entries, so the types and sizes
    // below stay the same. The first identifier carries an escape sequence and a tab, the second a
    // quote, a Windows-1252 Ç and a backslash.
    writeFile(at("d.inc"), "\x1B]0;t\x07\tA\r\n\"\xC7\\\r\n");
    // Control bytes come out as visible \x codes. That includes the tab inside the identifier,
    // since a raw one would look like the separator between columns. Quote and backslash pass
    // unchanged here, and C7 is shown as Ç in UTF-8.
    EXPECT_EQ(vorlenDat({"list", at("d.dat")}).out, "\\x1B]0;t\\x07\\x09A\tBMP\t3\n\"Ç\\\tMID\t2\n");
    const auto hostile = vorlenDat({"list", "--json", at("d.dat")}).out;
    EXPECT_NE(hostile.find("\"id\": \"\\u001b]0;t\\u0007\\tA\""), std::string::npos) << hostile;
    EXPECT_NE(hostile.find("\"id\": \"\\\"Ç\\\\\""), std::string::npos) << hostile;
}

TEST_F(CommandsTest, ExtractAddAndRemoveRoundTrip) {
    writeExampleArchive();
    ASSERT_EQ(vorlenDat({"extract", at("d.dat"), "TEMA_MID", "-o", at("tema")}).status, 0);
    EXPECT_EQ(readFile(at("tema")), "\xB1\xB2");
    const auto piped = vorlenDat({"extract", at("d.dat"), "LOGO_BMP", "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "\xA1\xA2\xA3");
    // Without -o the name comes back from the identifier.
    ASSERT_EQ(vorlenDat({"extract", "d.dat", "LOGO_BMP"}, dir.path()).status, 0);
    // The last "_" part turns back into an extension in small letters, while the stem keeps its
    // capitals. This extracted file is also an input of ref.dat further down, so it has to be
    // right before that comparison means anything.
    EXPECT_EQ(readFile(at("LOGO.bmp")), "\xA1\xA2\xA3");

    writeFile(at("fase.wav"), "RIFF....WAVE");
    ASSERT_EQ(vorlenDat({"add", at("d.dat"), at("fase.wav")}).status, 0);
    EXPECT_EQ(vorlenDat({"list", at("d.dat")}).out,
              "LOGO_BMP\tBMP\t3\nTEMA_MID\tMID\t2\nFASE_WAV\tWAV\t12\n");
    EXPECT_EQ(vorlenDat({"extract", at("d.dat"), "FASE_WAV", "-o", "-"}).out, "RIFF....WAVE");

    // Removing the middle entry gives the archive that the other two make.
    ASSERT_EQ(vorlenDat({"remove", at("d.dat"), "TEMA_MID"}).status, 0);
    // ref.dat never held TEMA_MID. Equal bytes therefore show that "remove" rewrote the count, the
    // rows and the data, and left no trace of the entry.
    ASSERT_EQ(vorlenDat({"create", "ref.dat", "LOGO.bmp", "fase.wav"}, dir.path()).status, 0);
    EXPECT_EQ(readFile(at("d.dat")), readFile(at("ref.dat")));
    EXPECT_EQ(readFile(at("d.inc")), readFile(at("ref.inc")));
}

TEST_F(CommandsTest, AFailedWriteToStandardOutputIsAFailure) {
    writeExampleArchive();
    // On Linux /dev/full fails each write as if the disk had no space left. The command must
    // notice this and exit with 1, or a cut-off pipe would look like a complete entry. The message
    // names "-" as the destination.
    const auto extract = vorlenDat({"extract", at("d.dat"), "LOGO_BMP", "-o", "-"}, {}, {}, "/dev/full");
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "vorlen-dat: -: Disk full.\n");
    const auto list = vorlenDat({"list", at("d.dat")}, {}, {}, "/dev/full");
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "vorlen-dat: Disk full.\n");
}

TEST_F(CommandsTest, RemoveTakesRepeatsOrOnlyTheFirst) {
    std::filesystem::create_directories(at("a"));
    std::filesystem::create_directories(at("b"));
    writeFile(at("a/x.bmp"), "first");
    writeFile(at("b/x.bmp"), "second");
    writeFile(at("y.mid"), "other");
    // Both x.bmp files become X_BMP because folders are not part of an identifier. The contents
    // "first" and "second" tell the two rows apart afterwards.
    ASSERT_EQ(vorlenDat({"create", "r.dat", "a/x.bmp", "y.mid", "b/x.bmp"}, dir.path()).status, 0);
    const std::string archive = readFile(at("r.dat"));

    // A missing identifier writes nothing, even beside one that exists.
    const auto missing = vorlenDat({"remove", at("r.dat"), "Y_MID", "NADA"});
    // Y_MID does exist, so all identifiers have to be looked up before anything is saved.
    // Otherwise the archive would lose that entry although the command reports a failure.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vorlen-dat: NADA: Erro! Identificador não encontrado!\n");
    EXPECT_EQ(readFile(at("r.dat")), archive);

    // Rows 0 and 2 are both X_BMP. Taking out only row 0 leaves Y_MID with 5 bytes and the X_BMP
    // of 6 bytes, whose content is "second".
    ASSERT_EQ(vorlenDat({"remove", "--first", at("r.dat"), "X_BMP"}).status, 0);
    EXPECT_EQ(vorlenDat({"list", at("r.dat")}).out, "Y_MID\tMID\t5\nX_BMP\tBMP\t6\n");
    EXPECT_EQ(vorlenDat({"extract", at("r.dat"), "X_BMP", "-o", "-"}).out, "second");

    // The run before rewrote both files, so the archive and the listing are both put back; three
    // entries beside two listing lines would be refused.
    writeFile(at("r.dat"), archive);
    writeFile(at("r.inc"), "X_BMP\r\nY_MID\r\nX_BMP\r\n");
    // Naming X_BMP twice takes out both rows, and the second mention is not reported as missing.
    ASSERT_EQ(vorlenDat({"remove", at("r.dat"), "X_BMP", "X_BMP"}).status, 0);
    EXPECT_EQ(vorlenDat({"list", at("r.dat")}).out, "Y_MID\tMID\t5\n");
}

TEST_F(CommandsTest, ExistingFilesAreKeptUnlessForced) {
    writeExampleFiles();
    writeFile(at("old.dat"), "keep me");
    const auto refused = vorlenDat({"create", "old.dat", "LOGO.bmp"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "vorlen-dat: old.dat: Erro! O arquivo já existe! Use --force para substituí-lo.\n");
    EXPECT_EQ(readFile(at("old.dat")), "keep me");
    // A listing alone is half of an archive too.
    writeFile(at("only.inc"), "A\r\n");
    EXPECT_EQ(vorlenDat({"create", "only.dat", "LOGO.bmp"}, dir.path()).status, 1);
    EXPECT_FALSE(exists(at("only.dat")));
    // In other letter case too: it is the listing a save would replace.
    writeFile(at("outro.INC"), "A\r\n");
    const auto otherCase = vorlenDat({"create", "outro.dat", "LOGO.bmp"}, dir.path());
    EXPECT_EQ(otherCase.err,
              "vorlen-dat: outro.INC: Erro! O arquivo já existe! Use --force para substituí-lo.\n");
    EXPECT_EQ(readFile(at("outro.INC")), "A\r\n");
    EXPECT_FALSE(exists(at("outro.dat")));

    // --force replaces old.dat although it was no archive before, so the old content does not have
    // to be readable.
    ASSERT_EQ(vorlenDat({"create", "--force", "old.dat", "LOGO.bmp", "TEMA.mid"}, dir.path()).status, 0);
    EXPECT_EQ(readFile(at("old.dat")), kExampleArchive);

    writeFile(at("out"), "mine");
    EXPECT_EQ(vorlenDat({"extract", at("old.dat"), "LOGO_BMP", "-o", at("out")}).status, 1);
    EXPECT_EQ(readFile(at("out")), "mine");
    ASSERT_EQ(vorlenDat({"extract", "--force", at("old.dat"), "LOGO_BMP", "-o", at("out")}).status, 0);
    EXPECT_EQ(readFile(at("out")), "\xA1\xA2\xA3");
}

// Listing lines that must never become paths, beside ordinary ones.
TEST_F(CommandsTest, ExtractAllWritesOnlyInsideTheFolder) {
    // The position in this list ties everything together: entry k has identifier ids[k], type
    // codes[k] and content "entry k". Entries 0 to 5 and 9 cannot serve as file names: parent
    // folders, absolute and nested paths, an empty name, a control byte and a drive path.
    const std::vector<std::string> ids = {"../x",           "/etc/passwd", "a/b",      "",         "..",
                                          "\x01X",          "LOGO_BMP",    "LOGO_BMP", "TEMA_MID", "C:\\x",
                                          "A\xE7\xE3O_WAV", "LEIAME"};
    // Code 2 goes with BMP, 3 with MID and 4 with WAV; 0 is for entries without one of the known
    // types, such as LEIAME.
    std::vector<std::uint8_t> codes = {0, 0, 0, 0, 0, 0, 2, 2, 3, 0, 4, 0};
    std::vector<std::int32_t> sizes;
    std::string data;
    // Each content names its own row, so a file written from the wrong offset is noticed. Sizes
    // differ too: "entry 9" has 7 bytes and "entry 10" has 8.
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::string bytes = "entry " + std::to_string(k);
        sizes.push_back(static_cast<std::int32_t>(bytes.size()));
        data += bytes;
    }
    writeFile(at("h.dat"), dat::layoutHeader(codes, sizes) + data);
    std::string listing;
    for (const auto& id : ids) listing += id + "\r\n";
    writeFile(at("h.inc"), listing);

    // Links planted where two entries will go: one to a file, one dangling.
    std::filesystem::create_directories(at("out"));
    std::filesystem::create_directories(at("outside"));
    writeFile(at("outside/victim"), "untouched");
    // TEMA_MID would be written as TEMA.mid, so following this link would overwrite a file outside
    // the folder.
    std::filesystem::create_symlink(at("outside/victim"), at("out/TEMA.mid"));
    // The second LOGO_BMP is written as LOGO~2.bmp. An ordinary open for writing would follow the
    // dangling link and create outside/new.
    std::filesystem::create_symlink(at("outside/new"), at("out/LOGO~2.bmp"));

    for (const char* force : {"", "--force"}) {
        SCOPED_TRACE(force);
        std::vector<std::string> args = {"extract-all", at("h.dat"), at("out")};
        // The option is left out altogether in the first pass, since an empty argument would count
        // as an operand.
        if (*force) args.insert(args.begin() + 1, force);
        const auto run = vorlenDat(args);
        EXPECT_EQ(run.status, 1);  // the two links were not written
        // A refused identifier costs the entry its name but not its content: it is reported by
        // index and saved as entry-k, as the folder's names below show.
        for (int k : {0, 1, 2, 3, 4, 5, 9})
            EXPECT_NE(run.err.find("entrada " + std::to_string(k) + ": o identificador"), std::string::npos)
                << run.err;
        EXPECT_NE(run.err.find("\\x01X"), std::string::npos);  // shown, but harmless

        // Had "../x" been followed, a file x would appear here beside the archive.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"h.dat", "h.inc", "out", "outside"}));
        EXPECT_EQ(namesIn(at("outside")), std::vector<std::string>{"victim"});
        EXPECT_EQ(readFile(at("outside/victim")), "untouched");
        // All 12 entries have a place: three under their own names, two where the links stand,
        // seven as entry-k. The order is by byte value, so capitals come before "entry" and
        // "LOGO.bmp" before "LOGO~2.bmp".
        EXPECT_EQ(namesIn(at("out")),
                  (std::vector<std::string>{"A\xC3\xA7\xC3\xA3O.wav", "LEIAME", "LOGO.bmp", "LOGO~2.bmp",
                                            "TEMA.mid", "entry-0", "entry-1", "entry-2", "entry-3", "entry-4",
                                            "entry-5", "entry-9"}));
        EXPECT_TRUE(std::filesystem::is_symlink(at("out/TEMA.mid")));
        EXPECT_TRUE(std::filesystem::is_symlink(at("out/LOGO~2.bmp")));
        EXPECT_EQ(readFile(at("out/entry-0")), "entry 0");
        EXPECT_EQ(readFile(at("out/LOGO.bmp")), "entry 6");
        EXPECT_EQ(readFile(at("out/A\xC3\xA7\xC3\xA3O.wav")), "entry 10");
    }

    // Kept without --force, replaced with it.
    writeFile(at("out/LEIAME"), "mine");
    // The two links alone already make the status 1, so it is the content of LEIAME that shows the
    // file was kept.
    EXPECT_EQ(vorlenDat({"extract-all", at("h.dat"), at("out")}).status, 1);
    EXPECT_EQ(readFile(at("out/LEIAME")), "mine");
    // The status is not checked because the links still make this run fail; only the replaced file
    // matters.
    vorlenDat({"extract-all", "--force", at("h.dat"), at("out")});
    EXPECT_EQ(readFile(at("out/LEIAME")), "entry 11");
}

TEST_F(CommandsTest, ExtractAllNeverReplacesTheArchiveOrItsListing) {
    // Identifiers that name the archive and its listing in the folder they are read from.
    writeFile(at("D.DAT"), dat::layoutHeader({0, 0}, {4, 4}) + "dataDATA");
    // Both identifiers are plain names that pass the path rules, and extracting into the archive's
    // own folder makes them point at the pair itself. Here --force must not help: overwriting the
    // archive while reading from it would destroy the source.
    writeFile(at("D.inc"), "D.DAT\r\nD.inc\r\n");
    const std::string archive = readFile(at("D.DAT"));
    const auto run = vorlenDat({"extract-all", "--force", at("D.DAT"), dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("D.DAT: Erro! O destino é o próprio arquivo DAT!"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("D.inc: Erro! O destino é a listagem do arquivo DAT!"), std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(at("D.DAT")), archive);
    EXPECT_EQ(readFile(at("D.inc")), "D.DAT\r\nD.inc\r\n");
}

// Two runs that change one archive at the same moment take turns: every
// file each one adds is there, and the archive and listing are one pair.
TEST_F(CommandsTest, TwoWritersAtOnceLoseNoUpdate) {
    writeFile(at("a.bmp"), std::string(3000, 'a'));
    writeFile(at("b.wav"), std::string(2000, 'b'));
    writeFile(at("c.mid"), "c");
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(vorlenDat({"create", "--force", "C.DAT", "c.mid"}, dir.path()).status, 0);
        // One "add" runs in the background and the other in the foreground, whose status is kept
        // in s. "wait $!" then returns the status of the background run, so the line succeeds only
        // if both did.
        const std::string command = "cd '" + dir.path() +
                                    "' && { '" VORLEN_DAT "' add C.DAT a.bmp & '" VORLEN_DAT
                                    "' add C.DAT b.wav a.bmp; s=$?; wait $! && exit $s; }";
        ASSERT_EQ(std::system(command.c_str()), 0) << "round " << round;
        EntryTable table;
        ASSERT_FALSE(openArchive(table, at("C.DAT"))) << "round " << round;
        auto ids = table.ListDAT().rows();
        // Either writer may come first, so the added rows are sorted before comparing. The first
        // row is left out of the sorting: C_MID was there from the start and must still lead.
        std::sort(ids.begin() + 1, ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{"C_MID", "A_BMP", "A_BMP", "B_WAV"})) << "round " << round;
    }
    // Forty rounds leave only the pair and the inputs, with no temporary or lock file in the
    // folder.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"C.DAT", "C.inc", "a.bmp", "b.wav", "c.mid"}));
}

// Writers that keep replacing the pair in the background (a shell loop of
// the given vorlen-dat commands, taken in turn) until the test is done;
// each failed run leaves a line in "writer-failures".
class BackgroundWriters {
public:
    // The commands go into the shell text without quotes, so that "add X.DAT C.wav" splits into
    // words; the folder stands in single quotes and must not contain one. With two commands, i =
    // 0, 1, 2 runs the first, the second and the first again. A failed run is noted and the loop
    // goes on.
    BackgroundWriters(const std::string& folder, const std::vector<std::string>& commands, int writers)
        : folder_(folder) {
        std::string loop = "cd '" + folder + "' && i=0; while [ ! -e stop ]; do case $((i % " +
                           std::to_string(commands.size()) + ")) in ";
        for (std::size_t k = 0; k < commands.size(); ++k)
            loop += std::to_string(k) + ") '" VORLEN_DAT "' " + commands[k] +
                    " 2>>writer-failures || echo failed >>writer-failures;; ";
        loop += "esac; i=$((i + 1)); done";
        // Each child runs the whole loop from its first command, so with two writers the same
        // commands compete for the archive.
        for (int w = 0; w < writers; ++w) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Only the parent gets here, as the child either becomes the shell or exits with 127.
            children_.push_back(child);
        }
    }
    // A failed ASSERT leaves the test early, and the loops must still end before the fixture's
    // folder goes away.
    ~BackgroundWriters() { stop(); }
    // Stops the loops and tells what their runs said on failing.
    std::string stop() {
        // The loops look for this file between runs, so a command already under way finishes
        // normally and is not killed halfway through a save.
        writeFile(folder_ + "/stop", "");
        // The failures are read only after every child has ended, or a late one could be missed.
        // Clearing the list lets the destructor call stop() again without waiting for processes
        // already collected.
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
        children_.clear();
        return std::filesystem::exists(folder_ + "/writer-failures") ? readFile(folder_ + "/writer-failures")
                                                                     : "";
    }

private:
    std::string folder_;
    std::vector<pid_t> children_;
};

// Readers beside writers that keep replacing the pair see one pair or the
// other, never a new archive beside the old listing: no wrong bytes, no
// healthy archive failed, and no writer kept waiting until it gives up.
TEST_F(CommandsTest, ReadersBesideWritersSeeOnePairOrTheOther) {
    // The sizes differ so that a mixed pair shows: a new archive read with the old listing would
    // give A_BMP 200 bytes.
    writeFile(at("A.bmp"), std::string(100, 'a'));
    writeFile(at("B.bmp"), std::string(200, 'b'));
    ASSERT_EQ(vorlenDat({"create", "X.DAT", "A.bmp", "B.bmp"}, dir.path()).status, 0);
    // The two orders the writers switch between, and the only outputs a reader may see.
    const std::string listed[] = {"A_BMP\tBMP\t100\nB_BMP\tBMP\t200\n", "B_BMP\tBMP\t200\nA_BMP\tBMP\t100\n"};
    BackgroundWriters writers(dir.path(),
                              {"create --force X.DAT A.bmp B.bmp", "create --force X.DAT B.bmp A.bmp"}, 2);
    for (int round = 0; round < 500; ++round) {
        // This string hides the fixture's at(), which is why the paths below are written
        // this->at().
        const std::string at = "round " + std::to_string(round);
        switch (round % 3) {
            case 0: {
                const auto run = vorlenDat({"list", "X.DAT"}, dir.path());
                ASSERT_EQ(run.status, 0) << at << ": " << run.err;
                ASSERT_TRUE(run.out == listed[0] || run.out == listed[1]) << at << ": " << run.out;
                break;
            }
            case 1: {
                // A_BMP is entry 0 in one pair and entry 1 in the other, so the lookup and the
                // data must come from the same pair to give 100 times "a".
                const auto run = vorlenDat({"extract", "X.DAT", "A_BMP", "-o", "-"}, dir.path());
                ASSERT_EQ(run.status, 0) << at << ": " << run.err;
                ASSERT_EQ(run.out, std::string(100, 'a')) << at;
                break;
            }
            case 2: {
                // The folder still has the files of earlier rounds, so --force is needed from the
                // second extraction on.
                const auto run = vorlenDat({"extract-all", "--force", "X.DAT", "out"}, dir.path());
                ASSERT_EQ(run.status, 0) << at << ": " << run.err;
                ASSERT_EQ(readFile(this->at("out/A.bmp")), std::string(100, 'a')) << at;
                ASSERT_EQ(readFile(this->at("out/B.bmp")), std::string(200, 'b')) << at;
                break;
            }
        }
    }
    EXPECT_EQ(writers.stop(), "");
}

// The same beside writers that add and remove an entry: the listing always
// has as many lines as the archive it is read with.
TEST_F(CommandsTest, ReadersBesideAddAndRemoveNeverFailAHealthyArchive) {
    writeFile(at("A.bmp"), std::string(100, 'a'));
    writeFile(at("C.wav"), std::string(300, 'c'));
    ASSERT_EQ(vorlenDat({"create", "X.DAT", "A.bmp"}, dir.path()).status, 0);
    // One writer only: its loop adds and removes strictly in turn, so C_WAV is there for each
    // "remove". A second loop could take the entry away first and log a failure that is no fault
    // of the readers.
    BackgroundWriters writers(dir.path(), {"add X.DAT C.wav", "remove X.DAT C_WAV"}, 1);
    const char* readers[] = {"list", "check", "info"};
    for (int round = 0; round < 500; ++round) {
        const auto run = vorlenDat({readers[round % 3], "X.DAT"}, dir.path());
        // "check" prints its findings on standard output, so both streams go into the message.
        ASSERT_EQ(run.status, 0) << "round " << round << ", " << readers[round % 3] << ": " << run.out
                                 << run.err;
    }
    EXPECT_EQ(writers.stop(), "");
}

// A typed identifier names exactly what it says: one that Windows-1252
// cannot hold is no other identifier with "?" in its place.
TEST_F(CommandsTest, TypedIdentifiersMatchExactly) {
    writeFile(at("X.DAT"), dat::layoutHeader({0, 0}, {1, 1}) + "qe");
    // The literal is split because a hex escape takes in every hex digit that follows, and "\xC9B"
    // would swallow the B.
    writeFile(at("X.inc"),
              "A?B\r\nA\xC9"
              "B\r\n");
    // The snowman has no place in Windows-1252 and the byte FF is not valid UTF-8. If either were
    // converted to "?", "remove" would delete the unrelated entry A?B.
    for (const char* typed : {"A\u2603B",
                              "A\xFF"
                              "B"}) {
        const auto run = vorlenDat({"remove", "X.DAT", typed}, dir.path());
        EXPECT_EQ(run.status, 1) << typed;
        EXPECT_NE(run.err.find("Erro! Identificador não encontrado!"), std::string::npos) << run.err;
    }
    // É does exist in Windows-1252, as C9, so the typed UTF-8 name finds the second entry, whose
    // content is "e".
    ASSERT_EQ(vorlenDat({"extract", "X.DAT", "A\u00C9B", "-o", "-"}, dir.path()).out, "e");
    ASSERT_EQ(vorlenDat({"remove", "X.DAT", "A?B"}, dir.path()).status, 0);
    EXPECT_EQ(readFile(at("X.inc")),
              "A\xC9"
              "B\r\n");
}

// "*" marks an entry of the archive in the table; a file of that name is
// still a file.
TEST_F(CommandsTest, AFileNamedStarIsAddedLikeAnyOther) {
    writeFile(at("*"), "star");
    ASSERT_EQ(vorlenDat({"create", "S.DAT", "*"}, dir.path()).status, 0);
    ASSERT_EQ(vorlenDat({"add", "S.DAT", "*"}, dir.path()).status, 0);
    // The name has no dot and no letters, so the identifier is the bare "*", once from "create"
    // and once from "add".
    EXPECT_EQ(readFile(at("S.inc")), "*\r\n*\r\n");
    EXPECT_EQ(vorlenDat({"extract", "S.DAT", "*", "-o", "-"}, dir.path()).out, "star");
}

// Standard output on the archive, a pipe or a device at the destination:
// refused before a byte is written.
TEST_F(CommandsTest, ExtractWritesOnlyRegularFilesAndNeverTheArchive) {
    writeExampleArchive("X.DAT");
    // "<>" opens the file for reading and writing without emptying it. A plain ">" would let the
    // shell truncate the archive before vorlen-dat even starts.
    for (const char* output : {"1<>X.DAT", "1<>X.inc"}) {
        const std::string command = "cd '" + dir.path() +
                                    "' && '" VORLEN_DAT "' extract X.DAT TEMA_MID -o - " + output +
                                    " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << output;
    }
    EXPECT_EQ(readFile(at("X.DAT")), kExampleArchive);
    EXPECT_EQ(readFile(at("X.inc")), kExampleListing);

    // Opening a pipe for writing normally waits for a reader, so a command that did not look at
    // the file type first would hang here.
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const auto run = vorlenDat({"extract", "--force", "X.DAT", "TEMA_MID", "-o", "fifo"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vorlen-dat: fifo: File access denied.\n");
    EXPECT_EQ(std::filesystem::status(at("fifo")).type(), std::filesystem::file_type::fifo);
    // Replacing a name in /dev normally takes root, so only then does the test show that the
    // device itself is spared.
    if (::geteuid() == 0) {
        const auto full =
            vorlenDat({"extract", "--force", "X.DAT", "TEMA_MID", "-o", "/dev/full"}, dir.path());
        EXPECT_EQ(full.err, "vorlen-dat: /dev/full: File access denied.\n");
        EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);
    }
}

TEST_F(CommandsTest, CheckReportsProblemsAndExitsWithOne) {
    writeExampleArchive();
    const auto clean = vorlenDat({"check", at("d.dat")});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");

    std::string broken = kExampleArchive;
    // Row 0 starts after the 14 bytes of signature and count and takes 5 bytes, so row 1 starts at
    // 14 + 5 = 19 with its type code.
    broken[19] = '\x07';  // row 1's type code
    writeFile(at("d.dat"), broken);
    writeFile(at("d.inc"), "LOGO_BMP\r\n");
    const auto run = vorlenDat({"check", at("d.dat")});
    EXPECT_EQ(run.status, 1);
    // Both problems are reported in one run, the bad code and the listing that is one line short;
    // the first does not stop the check.
    EXPECT_EQ(run.out,
              "Entrada 1: código de tipo 7 desconhecido (os códigos vão de 0 a 4).\n"
              "Erro! A listagem tem 1 linhas, mas o arquivo tem 2 entradas!\n");
    EXPECT_EQ(readFile(at("d.dat")), broken);
}

TEST_F(CommandsTest, AfterTwoDashesEveryArgumentIsAnOperand) {
    writeFile(at("-tiro.wav"), "RIFF");
    writeFile(at("--help"), "ajuda");
    writeFile(at("--"), "dois tra\xC3\xA7os");
    // Without the two dashes the names are read as options.
    const auto refused = vorlenDat({"create", "-n.dat", "-tiro.wav"}, dir.path());
    // Status 2 stands for a command line that cannot be understood, 1 for a command that ran and
    // failed.
    EXPECT_EQ(refused.status, 2);
    // rfind with position 0 can match only at the start, so this asks whether the message comes
    // first; more text may follow it.
    EXPECT_EQ(refused.err.rfind("vorlen-dat: op\xC3\xA7\xC3\xA3o desconhecida: -n.dat\n", 0), 0u)
        << refused.err;

    // Only the first "--" ends the options. The later "--help" and "--" are files to add, and each
    // gets a line in the listing.
    const auto made = vorlenDat({"create", "--", "-n.dat", "-tiro.wav", "--help", "--"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(readFile(at("-n.inc")), "-TIRO_WAV\r\n--HELP\r\n--\r\n");
    const auto listed = vorlenDat({"list", "--json", "--", "-n.dat"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"--HELP\""), std::string::npos) << listed.out;
    const auto missing = vorlenDat({"list", "--", "--json"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vorlen-dat: --json: File not found.\n");
}

// One command line, run in the test's folder, with its expected outcome. None of the cases may
// print to standard output.
struct UsageCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // a line stderr must hold
};

TEST_F(CommandsTest, ExitStatusAndMessages) {
    writeExampleArchive();
    writeFile(at("text.dat"), "not an archive at all");
    writeFile(at("nolisting.dat"), kExampleArchive);
    writeFile(at("short.dat"), kExampleArchive);
    writeFile(at("short.inc"), "LOGO_BMP\r\n");
    const std::vector<UsageCase> cases = {
        {{}, 2, "vorlen-dat: falta o comando"},
        {{"zip"}, 2, "vorlen-dat: comando desconhecido: zip"},
        {{"list"}, 2, "vorlen-dat: faltam argumentos"},
        {{"info", "d.dat", "A_BMP", "d.dat"}, 2, "vorlen-dat: argumentos demais"},
        {{"list", "--force", "d.dat"}, 2, "vorlen-dat: opção que list não aceita: --force"},
        {{"extract", "d.dat", "LOGO_BMP", "-o"}, 2, "vorlen-dat: falta o arquivo depois de -o"},
        {{"list", "--bogus", "d.dat"}, 2, "vorlen-dat: opção desconhecida: --bogus"},
        {{"list", "none.dat"}, 1, "vorlen-dat: none.dat: File not found."},
        {{"list", "no/such/folder.dat"}, 1, "vorlen-dat: no/such/folder.dat: Invalid filename."},
        {{"info", "text.dat"}, 1, "vorlen-dat: text.dat: Erro! Arquivo Inválido!"},
        {{"list", "nolisting.dat"}, 1, "vorlen-dat: nolisting.inc: File not found."},
        {{"list", "short.dat"},
         1,
         "vorlen-dat: short.dat: Erro! A listagem tem 1 linhas, mas o arquivo tem 2 entradas!"},
        {{"create", "n.dat", "none.bmp"}, 1, "vorlen-dat: none.bmp: File not found."},
        {{"extract", "d.dat", "NONE"}, 1, "vorlen-dat: NONE: Erro! Identificador não encontrado!"},
        {{"extract", "--force", "d.dat", "LOGO_BMP", "-o", "d.dat"},
         1,
         "vorlen-dat: d.dat: Erro! O destino é o próprio arquivo DAT!"},
        {{"create", "x.inc", "d.dat"},
         1,
         "vorlen-dat: x.inc: Erro! O arquivo DAT não pode ter a extensão inc!"},
    };
    for (const auto& c : cases) {
        const auto run = vorlenDat(c.args, dir.path());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(run.status, c.status) << shown << run.err;
        // The added line end means the message must run to the end of its line, while other lines
        // may stand around it.
        EXPECT_NE(run.err.find(c.err + "\n"), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
    // Neither failed "create" may leave an archive behind, and the forced extraction onto d.dat
    // must not have touched it.
    EXPECT_FALSE(exists(at("n.dat")));
    EXPECT_FALSE(exists(at("x.inc")));
    EXPECT_EQ(readFile(at("d.dat")), kExampleArchive);

    // The empty name asks for the help of the program as a whole, which then has to begin with
    // "Uso: vorlen-dat " alone. Help that was asked for goes to standard output with status 0.
    for (const std::string command :
         {"", "list", "info", "create", "add", "remove", "extract", "extract-all", "check", "relist"}) {
        const auto help = command.empty() ? vorlenDat({"--help"}) : vorlenDat({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind("Uso: vorlen-dat " + command, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

}  // namespace
}  // namespace vorlen::test
