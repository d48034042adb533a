// vorlen-dat unpack and pack, run as a user runs them.

#include <gtest/gtest.h>

#include <filesystem>

#include "DatFormat.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Runs unpack and pack in a temporary folder and compares the exit status, the messages and the
// files left behind. Each test gets its own fixture object and with it its own TempFolder; the
// commands are given dir.path() and mostly relative names, while the test reaches the same files
// through at(). Some tests start from writeOddArchive and unpack J.DAT into pasta, and the others
// write pasta/manifesto.txt by hand. Refusals are expected with status 1 and an exact message, a
// call with too few arguments with status 2.
class FolderCommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }

    // Repeats, an unknown code, an empty entry and an accent.
    void writeOddArchive() {
        // Codes and listing lines pair up by position: entry 2 has code 200 and the name ESTRANHO,
        // entry 3 has no bytes and the name VAZIO.
        writeFile(at("J.DAT"), handArchive({{2, "logo"}, {2, "outro"}, {200, "x"}, {0, ""}, {4, "som"}}));
        // C7 and C3 are Ç and Ã in Windows-1252, one byte each; the round trip has to turn them
        // into UTF-8 for the file name and back again.
        writeFile(at("J.inc"), "LOGO_BMP\r\nLOGO_BMP\r\nESTRANHO\r\nVAZIO\r\nA\xC7\xC3O_WAV\r\n");
    }
};

TEST_F(FolderCommandsTest, UnpackThenPackGivesThePairBack) {
    writeOddArchive();
    const auto unpacked = vorlenDat({"unpack", "J.DAT", "pasta"}, dir.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out + unpacked.err, "");
    // The repeated LOGO_BMP gets ~2 before its extension, so that entry 1 does not overwrite entry
    // 0.
    EXPECT_EQ(namesIn(at("pasta")), (std::vector<std::string>{"AÇÃO.wav", "ESTRANHO", "LOGO.bmp",
                                                              "LOGO~2.bmp", "VAZIO", "manifesto.txt"}));

    const auto packed = vorlenDat({"pack", "pasta", "K.DAT"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.out + packed.err, "");
    // Comparing bytes covers what the file names in the folder do not show, such as code 200 and
    // the repeated identifier. The command did not name K.inc: pack writes it beside K.DAT.
    EXPECT_EQ(readFile(at("K.DAT")), readFile(at("J.DAT")));
    EXPECT_EQ(readFile(at("K.inc")), readFile(at("J.inc")));
}

TEST_F(FolderCommandsTest, NothingIsReplacedWithoutForce) {
    writeOddArchive();
    ASSERT_EQ(vorlenDat({"unpack", "J.DAT", "pasta"}, dir.path()).status, 0);
    const std::string exists = "Erro! O arquivo já existe! Use --force para substituí-lo.\n";
    const auto again = vorlenDat({"unpack", "J.DAT", "pasta"}, dir.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "vorlen-dat: pasta/manifesto.txt: " + exists);
    EXPECT_EQ(vorlenDat({"unpack", "--force", "J.DAT", "pasta"}, dir.path()).status, 0);

    const auto over = vorlenDat({"pack", "pasta", "J.DAT"}, dir.path());
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "vorlen-dat: J.DAT: " + exists);
    // --force rewrites the pair, here as it was.
    const std::string before = readFile(at("J.DAT"));
    EXPECT_EQ(vorlenDat({"pack", "--force", "pasta", "J.DAT"}, dir.path()).status, 0);
    EXPECT_EQ(readFile(at("J.DAT")), before);
}

TEST_F(FolderCommandsTest, RefusalsNameTheManifestLine) {
    std::filesystem::create_directory(at("pasta"));
    // This file exists beside pasta, so the first two cases point at something real and are
    // refused for where it lies, not for being absent.
    writeFile(at("fora.bin"), "x");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# ok\nA\t0\t../fora.bin\n",
         "vorlen-dat: pasta/manifesto.txt:2: Erro! O arquivo deve estar dentro da pasta; \"..\" não é "
         "aceito!\n"},
        {"A\t0\t" + at("fora.bin") + "\n",
         "vorlen-dat: pasta/manifesto.txt:1: Erro! O arquivo deve estar dentro da pasta; caminhos absolutos "
         "não "
         "são aceitos!\n"},
        {"A\tWAV\tfora.bin\n",
         "vorlen-dat: pasta/manifesto.txt:1: Erro! O tipo deve ser um número de 0 a 255!\n"},
        {"A\t0\tfalta.bin\n", "vorlen-dat: pasta/falta.bin: File not found.\n"},
    };
    for (const auto& [manifest, message] : cases) {
        SCOPED_TRACE(manifest);
        writeFile(at("pasta/manifesto.txt"), manifest);
        const auto run = vorlenDat({"pack", "pasta", "N.DAT"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        EXPECT_FALSE(exists(at("N.DAT")));
    }
    std::filesystem::create_directory(at("vazia"));
    const auto noManifest = vorlenDat({"pack", "vazia", "N.DAT"}, dir.path());
    EXPECT_EQ(noManifest.status, 1);
    EXPECT_EQ(noManifest.err, "vorlen-dat: vazia/manifesto.txt: File not found.\n");

    const auto usage = vorlenDat({"pack", "pasta"}, dir.path());
    EXPECT_EQ(usage.status, 2);
}

// Pack writes nothing inside the folder it reads, however the path gets
// there; unpack writes into a folder only.
TEST_F(FolderCommandsTest, EachCommandKeepsToItsOwnSideOfTheFolder) {
    writeOddArchive();
    ASSERT_EQ(vorlenDat({"unpack", "J.DAT", "pasta"}, dir.path()).status, 0);
    std::filesystem::create_directory(at("pasta/sub"));
    // The target is relative to the folder holding the link, so atalho leads to pasta and gives
    // the cases a way inside whose path does not begin with pasta.
    std::filesystem::create_directory_symlink("pasta", at("atalho"));
    writeFile(at("F"), "um arquivo");
    // Taken after sub is made, so that each case can be held to the same list.
    const auto before = namesIn(at("pasta"));
    const std::string manifest = readFile(at("pasta/manifesto.txt"));
    const std::string inside = "Erro! O arquivo DAT deve ficar fora da pasta do manifesto!\n";
    // The first case shows that --force does not lift the refusal, where it would replace the very
    // manifest being read. The fifth reads through the link and writes to an absolute path: the
    // two spellings differ, yet both lead to one folder.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"pack", "--force", "pasta", "pasta/manifesto.txt"}, "vorlen-dat: pasta/manifesto.txt: " + inside},
        {{"pack", "pasta", "pasta/K.DAT"}, "vorlen-dat: pasta/K.DAT: " + inside},
        {{"pack", "pasta", "pasta/sub/K.DAT"}, "vorlen-dat: pasta/sub/K.DAT: " + inside},
        {{"pack", "pasta", "atalho/K.DAT"}, "vorlen-dat: atalho/K.DAT: " + inside},
        {{"pack", "atalho", at("pasta/K.DAT")}, "vorlen-dat: " + at("pasta/K.DAT") + ": " + inside},
        {{"unpack", "J.DAT", "F"}, "vorlen-dat: F: Erro! O destino não é uma pasta!\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args.back());
        const auto run = vorlenDat(args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(namesIn(at("pasta")), before);
        EXPECT_EQ(readFile(at("pasta/manifesto.txt")), manifest);
        EXPECT_EQ(readFile(at("F")), "um arquivo");
    }
    // Beside the folder is outside it.
    EXPECT_EQ(vorlenDat({"pack", "pasta", "pasta.DAT"}, dir.path()).status, 0);
    // The name begins with the letters of pasta, so a check by bare path prefix would have refused
    // it.
    EXPECT_EQ(readFile(at("pasta.DAT")), readFile(at("J.DAT")));
}

// A manifest's names are held to what every writer holds them to: a listing
// Open would refuse is not written.
TEST_F(FolderCommandsTest, PackWritesNoListingOpenWouldRefuse) {
    std::filesystem::create_directory(at("pasta"));
    writeFile(at("pasta/a.bin"), "a");
    // The name alone is 32 × 1,048,576 = 33,554,432 bytes, exactly 32 MB; the CR LF that ends its
    // listing line takes the listing past the bound.
    writeFile(at("pasta/manifesto.txt"), std::string(std::size_t{32} << 20, 'N') + "\t0\ta.bin\n");
    const auto run = vorlenDat({"pack", "pasta", "K.DAT"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vorlen-dat: K.DAT: Erro! A listagem ficaria maior que 32 MB!\n");
    // Only the listing is too large, yet the archive must be absent too, or half a pair would be
    // left.
    EXPECT_FALSE(exists(at("K.DAT")));
    EXPECT_FALSE(exists(at("K.inc")));
}

}  // namespace
}  // namespace vorlen::test
