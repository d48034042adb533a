// vorlen-dat diff and textconv, run as a user runs them.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "ArchiveDiff.h"
#include "DatFormat.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Checks exit status, standard output and standard error against text written out by hand.
// writePair builds an archive and its listing from one list of entries, and the fixture lays down
// a.dat and b.dat afresh for each test in a temporary folder. The commands run in that same
// folder, so bare names reach those files. Tests add further pairs or deliberately broken files
// beside them. Expected hashes come from contentHash through hex, so textconv's lines are held to
// the library's own hash of the bytes.
struct Named {
    std::string id;
    unsigned char code;
    std::string bytes;
};

// Both files get the entries in the same order, because line n of the listing names entry n. The
// id goes only into the listing and is written raw, so a test passes it in the listing's own
// encoding; code and bytes go only into the archive. An empty list gives an archive with no
// entries and an empty listing.
void writePair(const std::string& path, const std::vector<Named>& entries) {
    std::vector<HandEntry> hand;
    std::string listing;
    for (const auto& e : entries) {
        hand.push_back({e.code, e.bytes});
        listing += e.id + "\r\n";
    }
    writeFile(path, handArchive(hand));
    writeFile(dat::listingPathFor(path), listing);
}

std::string hex(const std::string& bytes) {
    // Sixteen hex digits and the closing zero; the %016 padding keeps leading zeros, so a hash of
    // 0xab still takes sixteen places.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, contentHash(bytes.data(), bytes.size()));
    return text;
}

class CompareCommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }
    void SetUp() override {
        // Against b.dat, LOGO_BMP only changes place, TEMA_MID keeps its size but not its bytes,
        // TIRO_WAV is gone, the second X changes code from 0 to 9, and FUNDO_PCX is new. Two
        // entries named X can be told apart only by occurrence.
        writePair(at("a.dat"), {{"LOGO_BMP", 2, "abc"},
                                {"TEMA_MID", 3, "de"},
                                {"TIRO_WAV", 4, "w"},
                                {"X", 0, "1"},
                                {"X", 0, "2"}});
        writePair(at("b.dat"), {{"TEMA_MID", 3, "df"},
                                {"LOGO_BMP", 2, "abc"},
                                {"X", 0, "1"},
                                {"X", 9, "2"},
                                {"FUNDO_PCX", 1, "pcx"}});
    }
};

TEST_F(CompareCommandsTest, DiffSaysWhatChangedAndAnswersAsDiffDoes) {
    const CliRun same = vorlenDat({"diff", "a.dat", "a.dat"}, dir.path());
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");

    const CliRun differ = vorlenDat({"diff", "a.dat", "b.dat"}, dir.path());
    EXPECT_EQ(differ.status, 1) << differ.err;
    EXPECT_EQ(differ.err, "");
    // A new position is not by itself a move. LOGO_BMP and TEMA_MID swap places, yet only LOGO_BMP
    // is called moved; the second X slides from 4 to 3 without the word, and the first X, going
    // from 3 to 2 with the same type and bytes, is not listed at all. Lines follow a.dat's order,
    // with additions last.
    EXPECT_EQ(differ.out,
              "alterada: \"LOGO_BMP\" (entrada 0 -> 1): movida\n"
              "alterada: \"TEMA_MID\" (entrada 1 -> 0): bytes diferentes\n"
              "removida: \"TIRO_WAV\" (entrada 2: WAV, 1 bytes)\n"
              "alterada: \"X\", 2ª (entrada 4 -> 3): tipo --- -> 9\n"
              "acrescentada: \"FUNDO_PCX\" (entrada 4: PCX, 3 bytes)\n");

    // Two differences in one entry share a line. A changed size is reported in place of differing
    // bytes, and a position equal in both archives is printed once.
    writePair(at("c.dat"), {{"LOGO_BMP", 0, "abcd"}});
    EXPECT_EQ(vorlenDat({"diff", "a.dat", "c.dat"}, dir.path()).out,
              "alterada: \"LOGO_BMP\" (entrada 0): tipo BMP -> ---; tamanho 3 -> 4 bytes\n"
              "removida: \"TEMA_MID\" (entrada 1: MID, 2 bytes)\n"
              "removida: \"TIRO_WAV\" (entrada 2: WAV, 1 bytes)\n"
              "removida: \"X\" (entrada 3: ---, 1 bytes)\n"
              "removida: \"X\", 2ª (entrada 4: ---, 1 bytes)\n");
}

TEST_F(CompareCommandsTest, DiffTroubleIsTwo) {
    writeFile(at("lixo.dat"), "not an archive");
    writeFile(at("curta.dat"), handArchive({{0, "x"}}));
    writeFile(at("curta.inc"), "A\r\nB\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"diff", "a.dat", "falta.dat"}, "vorlen-dat: falta.dat: File not found.\n"},
        {{"diff", "lixo.dat", "a.dat"}, "vorlen-dat: lixo.dat: Erro! Arquivo Inválido!\n"},
        {{"diff", "a.dat", "curta.dat"},
         "vorlen-dat: curta.dat: Erro! A listagem tem 2 linhas, mas o arquivo tem 1 entradas!\n"},
        {{"diff", "a.dat"},
         "vorlen-dat: faltam argumentos\nvorlen-dat: use \"vorlen-dat diff --help\" para ajuda\n"},
        {{"diff", "--force", "a.dat", "b.dat"},
         "vorlen-dat: opção que diff não aceita: --force\n"
         "vorlen-dat: use \"vorlen-dat diff --help\" para ajuda\n"},
    };
    // Bad arguments and unreadable archives both end in 2, which keeps 1 free to mean that the
    // archives differ.
    for (const auto& c : cases) {
        const CliRun run = vorlenDat(c.args, dir.path());
        EXPECT_EQ(run.status, 2) << c.args[2];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CompareCommandsTest, DiffJson) {
    const CliRun run = vorlenDat({"diff", "--json", "a.dat", "b.dat"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    // A code without a type name shows its number as the type, as 9 does here, while code 0 shows
    // as ---. TEMA_MID has moved false although its positions differ, as in the text form.
    EXPECT_EQ(run.out,
              "{\"same\": false, \"entries\": [\n"
              "  {\"change\": \"changed\", \"id\": \"LOGO_BMP\", \"occurrence\": 1, "
              "\"a\": {\"position\": 0, \"type\": \"BMP\", \"code\": 2, \"size\": 3}, "
              "\"b\": {\"position\": 1, \"type\": \"BMP\", \"code\": 2, \"size\": 3}, "
              "\"moved\": true, \"type\": false, \"bytes\": false},\n"
              "  {\"change\": \"changed\", \"id\": \"TEMA_MID\", \"occurrence\": 1, "
              "\"a\": {\"position\": 1, \"type\": \"MID\", \"code\": 3, \"size\": 2}, "
              "\"b\": {\"position\": 0, \"type\": \"MID\", \"code\": 3, \"size\": 2}, "
              "\"moved\": false, \"type\": false, \"bytes\": true},\n"
              "  {\"change\": \"removed\", \"id\": \"TIRO_WAV\", \"occurrence\": 1, "
              "\"a\": {\"position\": 2, \"type\": \"WAV\", \"code\": 4, \"size\": 1}, \"b\": null},\n"
              "  {\"change\": \"changed\", \"id\": \"X\", \"occurrence\": 2, "
              "\"a\": {\"position\": 4, \"type\": \"---\", \"code\": 0, \"size\": 1}, "
              "\"b\": {\"position\": 3, \"type\": \"9\", \"code\": 9, \"size\": 1}, "
              "\"moved\": false, \"type\": true, \"bytes\": false},\n"
              "  {\"change\": \"added\", \"id\": \"FUNDO_PCX\", \"occurrence\": 1, \"a\": null, "
              "\"b\": {\"position\": 4, \"type\": \"PCX\", \"code\": 1, \"size\": 3}}\n"
              "]}\n");
    const CliRun same = vorlenDat({"diff", "b.dat", "b.dat", "--json"}, dir.path());
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "{\"same\": true, \"entries\": []}\n");
}

TEST_F(CompareCommandsTest, DiffShowsIdentifiersAsListShowsThem) {
    writePair(at("acento.dat"), {{"A\xC7\xC3O", 0, "a"}, {"BIP\x07", 0, "b"}});
    const CliRun run = vorlenDat({"diff", "acento.dat", "a.dat"}, dir.path());
    EXPECT_EQ(run.status, 1);
    // Keeps the first two lines: the inner find ends the first, the outer one starts just past it,
    // and the last + 1 takes in the second newline. The entries of a.dat follow as additions and
    // are not compared.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
              "removida: \"AÇÃO\" (entrada 0: ---, 1 bytes)\n"
              "removida: \"BIP\\x07\" (entrada 1: ---, 1 bytes)\n");
}

TEST_F(CompareCommandsTest, TextconvLinesFromTheArchiveAlone) {
    const std::string lines = "0\tBMP\t3\t" + hex("abc") + "\n1\tMID\t2\t" + hex("de") + "\n2\tWAV\t1\t" +
                              hex("w") + "\n3\t---\t1\t" + hex("1") + "\n4\t---\t1\t" + hex("2") + "\n";
    const CliRun run = vorlenDat({"textconv", "a.dat"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, lines);

    const CliRun named = vorlenDat({"textconv", "--ids", "a.dat"}, dir.path());
    EXPECT_EQ(named.out, "0\tBMP\t3\t" + hex("abc") + "\tLOGO_BMP\n1\tMID\t2\t" + hex("de") +
                             "\tTEMA_MID\n2\tWAV\t1\t" + hex("w") + "\tTIRO_WAV\n3\t---\t1\t" + hex("1") +
                             "\tX\n4\t---\t1\t" + hex("2") + "\tX\n");

    // A bare copy, as git hands one over: the same lines, with --ids too.
    writeFile(at("copia"), readFile(at("a.dat")));
    // There is no listing beside copia, so --ids finds no identifiers to add and the lines stop at
    // the hash.
    EXPECT_EQ(vorlenDat({"textconv", "--ids", "copia"}, dir.path()).out, lines);

    writePair(at("vazio.dat"), {});
    EXPECT_EQ(vorlenDat({"textconv", "vazio.dat"}, dir.path()).out, "");
}

// git diff goes on past a .dat that is no archive, or a damaged one: it is
// one line with its size and the hash of all its bytes, and the exit is 0.
TEST_F(CompareCommandsTest, TextconvTurnsAFileOpenRefusesIntoOneLine) {
    const std::string example = readFile(at("a.dat"));
    std::string beyond = example;
    beyond[20] = '\x7F';  // row 1's offset points far past the end
    // The first ten bytes decide the wording. Without exactly QuimbelDAT there, case included, the
    // file is no archive, even when the rest is intact; with them it is a damaged archive, even
    // when nothing follows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"notas de texto\n", "não é um arquivo DAT"},
        {"", "não é um arquivo DAT"},
        {"Quimb", "não é um arquivo DAT"},
        {"quimbelDAT" + example.substr(10), "não é um arquivo DAT"},
        {"QuimbelDAT", "arquivo DAT danificado"},
        {example.substr(0, 20), "arquivo DAT danificado"},  // the table cut short
        {beyond, "arquivo DAT danificado"},
    };
    for (const auto& [bytes, what] : cases) {
        SCOPED_TRACE(what + ", " + std::to_string(bytes.size()) + " bytes");
        writeFile(at("x.dat"), bytes);
        for (const char* option : {"--ids", "--"}) {
            const CliRun run = vorlenDat({"textconv", option, "x.dat"}, dir.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out,
                      what + ": " + std::to_string(bytes.size()) + " bytes, XXH3-64 " + hex(bytes) + "\n");
            EXPECT_EQ(run.err, "");
        }
    }
    // A file that is not there is no file to show.
    const CliRun missing = vorlenDat({"textconv", "falta.dat"}, dir.path());
    // The status is 1 here, where diff answers 2 for a missing file.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vorlen-dat: falta.dat: File not found.\n");
}

}  // namespace
}  // namespace vorlen::test
