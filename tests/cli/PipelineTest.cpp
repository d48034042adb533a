// vorlen-dat in scripts and build pipelines: file lists, identifier
// patterns, the strict check and a listing made anew, on real files in a
// temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ArchiveLock.h"
#include "ArchiveRead.h"
#include "DatFormat.h"
#include "NameList.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Builds small archives, name lists and listings in a temporary folder, runs vorlen-dat on them
// and checks the exit status, the text and the files left. Many tests loop over a table of cases,
// one command for each row, and clear the folder first where files of an earlier row would count.
// Archives come from writeArchive or from the create command, and some results are read back
// through openArchive and EntryTable. Where shell syntax or a pipeline is the point, the command
// goes through std::system instead of vorlenDat. One test calls cli::readNameList directly, with
// limits small enough to reach by hand.
class PipelineTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }

    // An archive whose entry k holds "entry k", with these identifiers and codes.
    void writeArchive(const std::string& name, const std::vector<std::string>& ids,
                      const std::vector<std::uint8_t>& codes) {
        // ids and codes must have the same length: sizes grows with ids, and layoutHeader needs a
        // code and a size for each entry.
        std::vector<std::int32_t> sizes;
        std::string data, listing;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const std::string bytes = "entry " + std::to_string(k);
            sizes.push_back(static_cast<std::int32_t>(bytes.size()));
            data += bytes;
            // Identifiers go in byte for byte, so a caller writes accents in Windows-1252, as the
            // listing holds them.
            listing += ids[k] + "\r\n";
        }
        writeFile(at(name), dat::layoutHeader(codes, sizes) + data);
        writeFile(at(dat::listingPathFor(name)), listing);
    }
};

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += arg + " ";
    return text;
}

struct ListCase {
    const char* what;
    std::vector<std::string> args;  // run in the folder, on X.DAT
    // Goes to standard input, so it matters only where args has "-T -".
    std::string input;
    std::string listing;  // X.inc afterwards
};

TEST_F(PipelineTest, ListedNamesGoWhereTheListStands) {
    // Each file holds its own name. The last two would be misread elsewhere: one looks like an
    // option, the other would be two lines of a plain list.
    for (const char* name : {"a.bmp", "b.mid", "c.wav", "d d.pcx", "-e.wav", "new\nline.wav"})
        writeFile(at(name), name);
    writeFile(at("lf.txt"), "b.mid\n");
    // Between the two names stand an empty CR LF line and an empty LF line, and the last name has
    // no line end; just two entries must come out.
    writeFile(at("crlf.txt"), "b.mid\r\n\r\n\nd d.pcx");
    // The listing shows the order of the entries and so where each list's names went: with a.bmp,
    // -T lf.txt, c.wav the list's b.mid lands between the other two. The NUL case gives its length
    // explicitly, since a string built from the bare literal would end at the first NUL.
    const std::vector<ListCase> cases = {
        {"a list among the files",
         {"create", "X.DAT", "a.bmp", "-T", "lf.txt", "c.wav"},
         "",
         "A_BMP\r\nB_MID\r\nC_WAV\r\n"},
        {"a list before the archive comes first",
         {"create", "-Tlf.txt", "X.DAT", "a.bmp"},
         "",
         "B_MID\r\nA_BMP\r\n"},
        {"CR LF lines, empty ones, no final line end",
         {"create", "X.DAT", "--files-from", "crlf.txt"},
         "",
         "B_MID\r\nD D_PCX\r\n"},
        {"standard input beside another list",
         {"create", "X.DAT", "-T", "-", "a.bmp", "--files-from=lf.txt"},
         "c.wav\n",
         "C_WAV\r\nA_BMP\r\nB_MID\r\n"},
        {"NUL-separated names keep every byte and are never options",
         {"create", "--null", "X.DAT", "-T", "-"},
         std::string("new\nline.wav\0\0-e.wav\0", 20),
         "NEW?LINE_WAV\r\n-E_WAV\r\n"},
        {"add after the archive's entries",
         {"add", "X.DAT", "b.mid", "-T", "-"},
         "c.wav\r\n",
         "A_BMP\r\nB_MID\r\nC_WAV\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove returns false for a missing file and does not throw, so the first round needs no
        // special case.
        std::filesystem::remove(at("X.DAT"));
        std::filesystem::remove(at("X.inc"));
        if (c.args[0] == "add") {
            ASSERT_EQ(vorlenDat({"create", "X.DAT", "a.bmp"}, dir.path()).status, 0);
        }
        const auto run = vorlenDat(c.args, dir.path(), c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(at("X.inc")), c.listing);
    }
    // An empty list makes an archive of no entries: the bare header.
    ASSERT_EQ(vorlenDat({"create", "E.DAT", "-T", "/dev/null"}, dir.path()).status, 0);
    // Ten letters and four zero bytes; the length is given because the zeros would otherwise be
    // lost.
    EXPECT_EQ(readFile(at("E.DAT")), std::string("QuimbelDAT\0\0\0\0", 14));
    EXPECT_EQ(readFile(at("E.inc")), "");
    // With nothing to add, add leaves the archive as it was.
    const auto before = std::filesystem::last_write_time(at("E.DAT"));
    ASSERT_EQ(vorlenDat({"add", "E.DAT", "-T", "-"}, dir.path(), "\n\n").status, 0);
    // The time is compared because a rewrite with the same bytes would pass a check of the
    // contents.
    EXPECT_EQ(std::filesystem::last_write_time(at("E.DAT")), before);
}

struct RefusedList {
    std::vector<std::string> args;
    std::string input;
    // 2 for a command line that cannot be used, 1 for a run that failed on its input.
    int status;
    std::string err;  // a line stderr must hold
};

TEST_F(PipelineTest, ListsThatCannotBeUsedWriteNothing) {
    writeFile(at("a.bmp"), "a");
    writeFile(at("lf.txt"), "a.bmp\n");
    std::string tooMany;
    // The loop includes kMaxEntries itself, which makes 65,536 names, one past the bound.
    for (int k = 0; k <= dat::kMaxEntries; ++k) tooMany += "a.bmp\n";
    // The name in a message tells what failed: none.txt is the list itself, none.bmp a name read
    // from a list, and - the list on standard input. The 12 bytes of the NUL case are two names of
    // five characters, each with its NUL.
    const std::vector<RefusedList> cases = {
        {{"create", "X.DAT"}, "", 2, "vorlen-dat: faltam argumentos"},
        {{"create", "-T", "lf.txt"}, "", 2, "vorlen-dat: faltam argumentos"},
        {{"create", "X.DAT", "-T"}, "", 2, "vorlen-dat: falta o arquivo depois de -T"},
        {{"create", "X.DAT", "--files-from="}, "", 2, "vorlen-dat: falta o arquivo depois de -T"},
        {{"list", "-T", "lf.txt", "X.DAT"}, "", 2, "vorlen-dat: opção que list não aceita: -T"},
        {{"create", "X.DAT", "-T", "none.txt"}, "", 1, "vorlen-dat: none.txt: File not found."},
        {{"create", "X.DAT", "-T", "."}, "", 1, "vorlen-dat: .: File access denied."},
        {{"create", "X.DAT", "-T", "-"}, "a.bmp\nnone.bmp\n", 1, "vorlen-dat: none.bmp: File not found."},
        {{"create", "X.DAT", "-T", "-"},
         std::string("a.bmp\0a.bmp\0", 12),
         1,
         "vorlen-dat: -: Erro! A lista de arquivos tem um byte NUL; use --null para listas separadas por "
         "NUL."},
        {{"create", "X.DAT", "-T", "-"},
         tooMany,
         1,
         "vorlen-dat: -: Erro! A lista de arquivos tem mais de 65535 nomes (os vazios também contam)!"},
    };
    for (const auto& c : cases) {
        const auto run = vorlenDat(c.args, dir.path(), c.input);
        EXPECT_EQ(run.status, c.status) << shown(c.args) << run.err;
        // Stderr may hold more than this line, so it is searched; the added line end keeps a
        // longer message from matching.
        EXPECT_NE(run.err.find(c.err + "\n"), std::string::npos) << shown(c.args) << "\n" << run.err;
    }
    // One look after the loop covers all the cases: an X.DAT, X.inc or temporary file left by a
    // run would show here.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bmp", "lf.txt"}));
}

// Lists that never end are refused at a bound, before the archive's lock:
// the lock is held here all the while, and a run that waited for it would
// give up only after ten seconds, with another message.
TEST_F(PipelineTest, EndlessListsAreRefused) {
    writeFile(at("a.bmp"), "a");
    ASSERT_EQ(vorlenDat({"create", "X.DAT", "a.bmp"}, dir.path()).status, 0);
    const std::string archive = readFile(at("X.DAT"));
    const std::string listing = readFile(at("X.inc"));
    // The wait is zero because nothing else should hold the lock yet. The object has to stay in
    // scope while the cases run, as they rely on the lock being held.
    const auto lock = ArchiveLock::acquire(at("X.DAT"), std::chrono::milliseconds(0));
    ASSERT_TRUE(lock);
    const std::string tooMany =
        "Erro! A lista de arquivos tem mais de 65535 nomes (os vazios também contam)!";
    const std::string tooLong = "Erro! A lista de arquivos tem um nome com mais de 4096 bytes!";
    // Endless empty names never grow long, so the count stops them: zero bytes under --null, or
    // bare LF and CR LF lines. Without a separator there is one endless name, and the length stops
    // it: y with its line ends deleted, or lines read under --null, where LF is part of the name.
    // In the fourth case --null stands after -T and still applies.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"add X.DAT --null -T /dev/zero", "/dev/zero: " + tooMany},
        {"add X.DAT -T <(yes '')", tooMany},
        {"add X.DAT -T - < <(yes $'\\r')", "-: " + tooMany},
        {"create --force X.DAT a.bmp -T <(yes '' | tr '\\n' '\\0') --null", tooMany},
        {"add X.DAT -T <(yes | tr -d '\\n')", tooLong},
        {"add X.DAT --null -T <(yes)", tooLong},
    };
    for (const auto& [command, refusal] : cases) {
        SCOPED_TRACE(command);
        // The timeout only turns a run that never ends into a failure.
        writeFile(at("run.sh"), "exec 2>err.txt timeout -s KILL 120 '" VORLEN_DAT "' " + command + "\n");
        // The command runs from a script because <( ) and $'...' are bash syntax, while
        // std::system hands its string to sh.
        const int status = std::system(("cd '" + dir.path() + "' && bash run.sh").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = readFile(at("err.txt"));
        // A list from <( ) has a path chosen by the shell, so only the start and the end of the
        // message are compared.
        EXPECT_TRUE(err.starts_with("vorlen-dat: ") && err.ends_with(refusal + "\n")) << err;
    }
    // One case ran create --force, which is allowed to replace X.DAT; the refusal must come before
    // that happens.
    EXPECT_EQ(readFile(at("X.DAT")), archive);
    EXPECT_EQ(readFile(at("X.inc")), listing);
}

TEST(NameList, RefusesAListPastItsBounds) {
    TempFolder dir;
    // Three names, four bytes in a name, sixteen bytes in all.
    const cli::NameListLimits limits{3, 4, 16};
    // A line end does not count towards its name, so abcd with CR LF fits four bytes, but it
    // counts towards the total: in the last case the number and length of the names are within
    // bounds, and 3 × 6 = 18 bytes exceed 16. An empty refusal means the list was accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcd\n\n\r\n", ""},
        {"\n\n\n\n", "Erro! A lista de arquivos tem mais de 3 nomes (os vazios também contam)!"},
        {"abcd\r\n", ""},
        {"abcde\n", "Erro! A lista de arquivos tem um nome com mais de 4 bytes!"},
        {"abcdef", "Erro! A lista de arquivos tem um nome com mais de 4 bytes!"},
        {"abcd\r\nabcd\r\nabcd\r\n", "Erro! A lista de arquivos tem mais de 16 bytes (3 nomes de 4 bytes)!"},
    };
    for (const auto& [text, refusal] : cases) {
        SCOPED_TRACE(text);
        writeFile(dir / "list", text);
        EXPECT_EQ(cli::readNameList(dir / "list", false, limits).refusal, refusal);
    }
}

// What xargs would split into several runs, the second of which fails.
TEST_F(PipelineTest, AFullArchiveFromAPipelineInOneRun) {
    std::filesystem::create_directories(at("assets"));
    for (int k = 0; k < dat::kMaxEntries; ++k) {
        // Adding 100000 and dropping the first digit pads to five digits: 300 gives 100300, then
        // 00300. With equal widths, sort's text order is the numeric order, so file k becomes
        // entry k.
        const std::string number = std::to_string(100000 + k).substr(1);
        writeFile(at("assets/f" + number + ".wav"), std::string(1, static_cast<char>(k)));
    }
    // find promises no order, hence sort. A pipeline ends with the status of its last command, so
    // the check below sees the status of vorlen-dat.
    const std::string command =
        "cd '" + dir.path() + "' && find assets -type f | sort | '" VORLEN_DAT "' create JOGO.DAT -T -";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 14 bytes of fixed header, then five table bytes and one data byte for each entry: 14 + 6 ×
    // 65,535 = 393,224.
    EXPECT_EQ(readFile(at("JOGO.DAT")).size(), 14u + 6u * dat::kMaxEntries);
    EntryTable table;
    ASSERT_FALSE(openArchive(table, at("JOGO.DAT")));
    ASSERT_EQ(table.count(), dat::kMaxEntries);
    EXPECT_EQ(table.ListDAT().at(0), "F00000_WAV");
    EXPECT_EQ(table.ListDAT().at(65534), "F65534_WAV");
    // File 300 was given the byte 300 % 256 = 44, so this shows that the entry's table row leads
    // to its own data.
    EXPECT_EQ(vorlenDat({"extract", at("JOGO.DAT"), "F00300_WAV", "-o", "-"}).out, std::string(1, 300 % 256));
}

struct PatternCase {
    std::vector<std::string> typed;
    std::vector<std::string> written;  // the folder's files afterwards
};

TEST_F(PipelineTest, ExtractAllTakesIdentifiersAndPatterns) {
    // "LOGO.bmp" and LOGO_BMP both want the file LOGO.bmp.
    writeArchive("P.DAT", {"LOGO_BMP", "TEMA_MID", "FUNDO_BMP", "A*B", "A\xC7\xC3O_WAV", "LOGO.bmp", "A_B"},
                 {2, 3, 2, 0, 4, 0, 0});
    // Typed arguments and file names are UTF-8, while the archive was given this name in
    // Windows-1252; the accented patterns match only if the two are brought to one encoding.
    const std::string acao = "A\xC3\x87\xC3\x83O";  // AÇÃO in UTF-8
    // FUNDO_BMP, named by *_BMP and again by itself, is written once. [!A-L]* leaves only
    // TEMA_MID, since the other identifiers begin with A, F or L. A*B also takes A_B, and the
    // backslash narrows it to the entry with a real asterisk. The expected names are in sorted
    // order, not in the order of the entries.
    const std::vector<PatternCase> cases = {
        {{"*_BMP"}, {"FUNDO.bmp", "LOGO.bmp"}},
        {{"TEMA_MID", "*_BMP", "FUNDO_BMP"}, {"FUNDO.bmp", "LOGO.bmp", "TEMA.mid"}},
        {{"?OGO*"}, {"LOGO.bmp", "LOGO.bmp~2"}},
        // An entry's name does not depend on which others are extracted.
        {{"LOGO.bmp"}, {"LOGO.bmp~2"}},
        {{"[FT]*"}, {"FUNDO.bmp", "TEMA.mid"}},
        {{"[!A-L]*"}, {"TEMA.mid"}},
        {{"A*B"}, {"A*B", "A_B"}},
        {{"A\\*B"}, {"A*B"}},
        {{acao + "_WAV"}, {acao + ".wav"}},
        {{"A\xC3\x87*"}, {acao + ".wav"}},
        {{"*"}, {"A*B", "A_B", acao + ".wav", "FUNDO.bmp", "LOGO.bmp", "LOGO.bmp~2", "TEMA.mid"}},
    };
    for (const auto& c : cases) {
        // Files of the case before would otherwise be counted by namesIn.
        std::filesystem::remove_all(at("out"));
        std::vector<std::string> args = {"extract-all", "P.DAT", "out"};
        args.insert(args.end(), c.typed.begin(), c.typed.end());
        const auto run = vorlenDat(args, dir.path());
        EXPECT_EQ(run.status, 0) << shown(args) << run.err;
        EXPECT_EQ(namesIn(at("out")), c.written) << shown(args);
    }
    // The folder still holds the last case, which took everything. The text shows that the suffix
    // went to entry 5, LOGO.bmp, and not to entry 0, LOGO_BMP.
    EXPECT_EQ(readFile(at("out/LOGO.bmp~2")), "entry 5");

    // One that names nothing (letter case counts; a snowman is no Windows-1252
    // character) stops them all before anything is written.
    std::filesystem::remove_all(at("out"));
    const auto missing =
        vorlenDat({"extract-all", "P.DAT", "out", "NADA", "*_BMP", "logo_bmp", "A\u2603*"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    // Each argument without a match gets its line, in the order typed. *_BMP has matches and is
    // not mentioned, yet its entries are not extracted either.
    EXPECT_EQ(missing.err,
              "vorlen-dat: NADA: Erro! Identificador não encontrado!\n"
              "vorlen-dat: logo_bmp: Erro! Identificador não encontrado!\n"
              "vorlen-dat: A\u2603*: Erro! Identificador não encontrado!\n");
    EXPECT_FALSE(exists(at("out")));
}

TEST_F(PipelineTest, StrictCheckNamesWhatACompilerWouldRefuse) {
    writeArchive("S.DAT",
                 {"OK_1", "", "A B", "X-Y", "A\xC7\xC3O", "1UP", "_ok9", "OK_1", "A.B", "for", "EINVAL"},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Repeats are reported without --strict too, and are enough for status 1. Entries are numbered
    // from 0.
    const std::string repeats = "O identificador \"OK_1\" se repete nas entradas 0 e 7.\n";
    const auto plain = vorlenDat({"check", "S.DAT"}, dir.path());
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, repeats);

    const auto strict = vorlenDat({"check", "--strict", "S.DAT"}, dir.path());
    EXPECT_EQ(strict.status, 1);
    // Begins with the quote that closes the identifier, so the pieces below join as prefix,
    // identifier, rule.
    const std::string rule =
        "\" não serve como nome em C (só letras sem acento, dígitos e \"_\", e sem dígito no início).\n";
    // Entries 0, 6 and 7 get no line of their own: OK_1 and _ok9 are usable names, and the repeat
    // is already reported. The accented name is printed in UTF-8 though the listing holds it in
    // Windows-1252. for and EINVAL satisfy the rule on characters but are already taken in C, so
    // each has a message of its own.
    EXPECT_EQ(strict.out, repeats + "Entrada 1: o identificador \"" + rule +
                              "Entrada 2: o identificador \"A B" + rule + "Entrada 3: o identificador \"X-Y" +
                              rule + "Entrada 4: o identificador \"A\xC3\x87\xC3\x83O" + rule +
                              "Entrada 5: o identificador \"1UP" + rule + "Entrada 8: o identificador \"A.B" +
                              rule + "Entrada 9: o identificador \"for\" é uma palavra-chave de C.\n" +
                              "Entrada 10: o identificador \"EINVAL\" já é definido por <errno.h>.\n");

    writeArchive("S.DAT", {"LOGO_BMP", "tema_mid2"}, {2, 3});
    const auto clean = vorlenDat({"check", "--strict", "S.DAT"}, dir.path());
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
}

// A checkout that converts line ends leaves a listing of one line; check
// says so, and how to bring CR LF back.
TEST_F(PipelineTest, CheckExplainsLinesEndingInLfAlone) {
    writeArchive("L.DAT", {"LOGO_BMP", "TEMA_MID"}, {2, 3});
    const std::string listing = readFile(at("L.inc"));
    // Without a CR the LF ends no line, so both names are read as one line against two entries in
    // the archive.
    writeFile(at("L.inc"), "LOGO_BMP\nTEMA_MID\n");
    const auto run = vorlenDat({"check", "L.DAT"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Erro! A listagem tem 1 linhas, mas o arquivo tem 2 entradas!\n"
              "A listagem \"L.inc\" tem linhas que terminam só em LF, como as deixa um checkout que converte "
              "os fins de linha; sem o CR, essas linhas são lidas como uma só. Para voltar a CR LF: unix2dos "
              "\"L.inc\" (ou sed -i 's/\\r*$/\\r/' \"L.inc\"); para que o git não a converta mais, ponha "
              "\"*.inc -text\" no .gitattributes.\n");
    // The advice given works.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && sed -i 's/\\r*$/\\r/' \"L.inc\"").c_str()), 0);
    // The expression replaces whatever run of CRs ends a line, even an empty one, with a single
    // CR, so a line that already had CR LF would not get a second.
    EXPECT_EQ(readFile(at("L.inc")), listing);
    EXPECT_EQ(vorlenDat({"check", "L.DAT"}, dir.path()).status, 0);
}

TEST_F(PipelineTest, RelistGivesALostListingBack) {
    // The codes cover 0 to 4 and the unknown 7. The names made below show what each adds: 1 PCX, 2
    // BMP, 3 MID, 4 WAV, and nothing for 0 and 7.
    writeArchive("R.DAT", {"a", "b", "c", "d", "e", "f"}, {2, 0, 3, 7, 1, 4});
    std::filesystem::remove(at("R.inc"));
    // The names a to f stood in the lost listing alone, so relist makes new ones from the entry's
    // number, in five digits, and its code.
    const std::vector<std::string> made = {"ENTRADA_00000_BMP", "ENTRADA_00001",     "ENTRADA_00002_MID",
                                           "ENTRADA_00003",     "ENTRADA_00004_PCX", "ENTRADA_00005_WAV"};
    const auto run = vorlenDat({"relist", "R.DAT"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    std::string listing;
    for (const auto& id : made) listing += id + "\r\n";
    EXPECT_EQ(readFile(at("R.inc")), listing);
    EntryTable table;
    ASSERT_FALSE(openArchive(table, at("R.DAT")));
    EXPECT_EQ(table.ListDAT().rows(), made);
    // Names a compiler takes, none twice: the strict check finds only the code.
    EXPECT_EQ(vorlenDat({"check", "--strict", "R.DAT"}, dir.path()).out,
              "Entrada 3: código de tipo 7 desconhecido (os códigos vão de 0 a 4).\n");

    // A listing that stands there, in any letter case, is kept unless forced,
    // and then it is that file which is rewritten.
    for (const char* name : {"R.inc", "r.INC"}) {
        SCOPED_TRACE(name);
        // Clears the listing made above and, in the second round, the file of the first, so that
        // r.INC is then the only listing there.
        std::filesystem::remove(at("R.inc"));
        writeFile(at(name), "mine\r\n");
        const auto kept = vorlenDat({"relist", "R.DAT"}, dir.path());
        EXPECT_EQ(kept.status, 1);
        EXPECT_EQ(kept.err, "vorlen-dat: " + std::string(name) +
                                ": Erro! O arquivo já existe! Use --force para substituí-lo.\n");
        EXPECT_EQ(readFile(at(name)), "mine\r\n");
        ASSERT_EQ(vorlenDat({"relist", "--force", "R.DAT"}, dir.path()).status, 0);
        EXPECT_EQ(readFile(at(name)), listing);
        // A new R.inc written beside r.INC, instead of over it, would show here.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"R.DAT", name}));
    }
}

struct RefusedArchive {
    const char* what;
    std::optional<std::string> archive;  // nothing: no file at all
    std::string name;
    std::string err;
};

TEST_F(PipelineTest, RelistRefusesWhatOpenRefuses) {
    std::string descending = kExampleArchive;
    // After the 14-byte header each row takes five bytes, a code and then an offset, so row 1's
    // offset starts at 14 + 5 + 1 = 20. The data of this two-row archive begins at 24, and 23 puts
    // row 1 before row 0.
    descending[20] = 23;  // row 1's offset below row 0's
    // The table cut at 21 bytes ends inside row 1's offset, which fills bytes 20 to 23. In the
    // last case the listing's path would be the archive's own, so writing the listing would
    // destroy the archive.
    const std::vector<RefusedArchive> cases = {
        {"a picture", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x00", 11), "x.dat",
         "Erro! Arquivo Inválido!"},
        {"magic in other letter case", "quimbelDAT" + kExampleArchive.substr(10), "x.dat",
         "Erro! Arquivo Inválido!"},
        {"offsets that descend", descending, "x.dat", "Erro! Arquivo Inválido!"},
        {"a table cut short", kExampleArchive.substr(0, 21), "x.dat", "Read beyond end of file."},
        {"no file", std::nullopt, "x.dat", "File not found."},
        {"an archive named like its listing", kExampleArchive, "x.inc",
         "Erro! O arquivo DAT não pode ter a extensão inc!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (c.archive) writeFile(folder / c.name, *c.archive);
        // With --force the refusal cannot come from a listing already standing there; the archive
        // itself must be the cause.
        const auto run = vorlenDat({"relist", "--force", c.name}, folder.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vorlen-dat: " + c.name + ": " + c.err + "\n");
        // The folder must hold just what the test put there: no listing, and no archive where
        // there was none.
        EXPECT_EQ(namesIn(folder.path()),
                  c.archive ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        if (c.archive) {
            EXPECT_EQ(readFile(folder / c.name), *c.archive);
        }
    }
}

}  // namespace
}  // namespace vorlen::test
