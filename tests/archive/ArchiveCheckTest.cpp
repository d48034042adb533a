// The archive checker on a table of broken archives, each a small change to
// the worked example (LOGO_BMP: A1 A2 A3 at 24, TEMA_MID: B1 B2 at 27).

#include <gtest/gtest.h>
#include <unistd.h>

#include "ArchiveCheck.h"
#include "DatFormat.h"
#include "Failure.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

using Kind = CheckProblem::Kind;

// Takes the bytes by copy, so the shared example stays intact, and swaps one byte without changing
// the size, so every other offset keeps its meaning. The position must lie inside the string: one
// equal to its size would append a byte instead.
std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes.replace(at, 1, 1, value);
    return bytes;
}

// The problems in found are compared as a whole vector, so their order and number count as well as
// their kinds.
struct BrokenArchive {
    const char* what;
    std::string archive;
    std::optional<std::string> listing;  // nothing: no listing file
    std::vector<Kind> found;
};

// Runs the checker on each case and compares the kinds it reports with the expected list. A case
// with several faults also shows that the checker goes on after the first one and in which order
// it reports them.
TEST(ArchiveCheck, FindsEachProblem) {
    const std::string ok = kExampleArchive;
    // The positions follow the example's layout: the magic fills bytes 0 to 9, row 0 has its type
    // code at 14 and its offset at 15 to 18, row 1 has them at 19 and 20 to 23, low byte first,
    // and the data runs from 24 to 28. So 23 at byte 20 puts row 1 before row 0's 24, 30 lies past
    // the 29 bytes of the file, and \x80 at byte 23 sets the sign bit. The picture needs its
    // explicit length of 8 because the literal holds zero bytes.
    const std::vector<BrokenArchive> cases = {
        {"the worked example", ok, kExampleListing, {}},
        {"magic in other letter case", withByte(ok, 0, 'q'), kExampleListing, {Kind::BadMagic}},
        {"a picture", std::string("BM\x36\x00\x00\x00\x00\x00", 8), kExampleListing, {Kind::BadMagic}},
        {"empty file", "", kExampleListing, {Kind::EndsInHeader}},
        {"half the magic", "Quimb", kExampleListing, {Kind::EndsInHeader}},
        {"magic only", "QuimbelDAT", kExampleListing, {Kind::EndsInHeader}},
        {"ends in row 1", ok.substr(0, 21), kExampleListing, {Kind::EndsInTable, Kind::OffsetOutside}},
        {"first entry not after the table", withByte(ok, 15, 25), kExampleListing, {Kind::FirstOffset}},
        {"offsets descend", withByte(ok, 20, 23), kExampleListing, {Kind::OffsetDescends}},
        {"offset past the end", withByte(ok, 20, 30), kExampleListing, {Kind::OffsetOutside}},
        {"negative offset", withByte(ok, 23, '\x80'), kExampleListing, {Kind::OffsetOutside}},
        {"type code 5", withByte(ok, 14, 5), kExampleListing, {Kind::UnknownTypeCode}},
        {"type code 255", withByte(ok, 19, '\xFF'), kExampleListing, {Kind::UnknownTypeCode}},
        {"listing one line short", ok, "LOGO_BMP\r\n", {Kind::LineCount}},
        {"listing with LF alone", ok, "LOGO_BMP\nTEMA_MID\n", {Kind::LineCount, Kind::LfLineEnds}},
        {"last line ends in LF alone", ok, "LOGO_BMP\r\nTEMA_MID\n", {Kind::LfLineEnds}},
        {"repeated identifier", ok, "A\r\nA\r\n", {Kind::RepeatedIdentifier}},
        {"no listing", ok, std::nullopt, {Kind::ListingMissing}},
        {"several at once",
         withByte(withByte(ok, 14, 9), 20, 3),
         "A\r\nA\r\nB\r\n",
         {Kind::UnknownTypeCode, Kind::OffsetDescends, Kind::LineCount, Kind::RepeatedIdentifier}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so a listing left by the case before can't stand in for
        // one that should be missing.
        TempFolder dir;
        writeFile(dir / "d.dat", c.archive);
        if (c.listing) writeFile(dir / "d.inc", *c.listing);
        const CheckReport report = checkArchive(dir / "d.dat");
        std::vector<Kind> found;
        for (const auto& problem : report.problems) {
            found.push_back(problem.kind);
            // Each kind that turns up must also have a text to show.
            EXPECT_FALSE(problemText(problem).empty());
        }
        EXPECT_EQ(found, c.found);
        // Checking must leave the archive's bytes as they were, broken ones included.
        EXPECT_EQ(readFile(dir / "d.dat"), c.archive);
    }
}

// Only D.INC exists beside d.dat, so an empty report means that the listing was found in spite of
// its letter case. The report must then name the file really read, not the lower-case name that
// was tried for.
TEST(ArchiveCheck, ReadsTheListingOpenWouldRead) {
    TempFolder dir;
    writeFile(dir / "d.dat", kExampleArchive);
    writeFile(dir / "D.INC", kExampleListing);  // copied from a system that ignores case
    const CheckReport report = checkArchive(dir / "d.dat");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.listingPath, dir / "D.INC");
}

// Five lines against two entries give the count problem first, then one problem for each repeated
// name. Entries 3 and 4 are past the archive's end, yet their repeat is still reported, by its
// place in the listing. The listing's single byte E7 comes out in the message as the UTF-8 pair C3
// A7.
TEST(ArchiveCheck, SaysWhereAndWhat) {
    TempFolder dir;
    writeFile(dir / "d.dat", kExampleArchive);
    writeFile(dir / "d.inc", "X\r\nY\r\nX\r\nX\xE7\r\nX\xE7\r\n");
    const CheckReport report = checkArchive(dir / "d.dat");
    std::vector<std::string> texts;
    for (const auto& problem : report.problems) texts.push_back(problemText(problem));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Erro! A listagem tem 5 linhas, mas o arquivo tem 2 entradas!",
                                        "O identificador \"X\" se repete nas entradas 0 e 2.",
                                        "O identificador \"X\xC3\xA7\" se repete nas entradas 3 e 4."}));
}

// Well-formed names that C already takes, beside names it leaves free:
// letter case counts, and the reserved patterns alone are no clash.
TEST(ArchiveCheck, StrictFindsWhatCAlreadyTakes) {
    // An empty found marks a name that strict checking must let pass. The header is read only for
    // CHeaderName, so keywords leave it blank.
    struct Line {
        const char* line;
        std::optional<Kind> found;
        const char* header;
    };
    // A line's place here is also its entry number in the archive, which the checks below rely on.
    const std::vector<Line> lines = {
        {"int", Kind::CKeyword, ""},
        {"while", Kind::CKeyword, ""},
        {"restrict", Kind::CKeyword, ""},
        {"_Bool", Kind::CKeyword, ""},
        {"_Static_assert", Kind::CKeyword, ""},
        {"typeof_unqual", Kind::CKeyword, ""},
        {"_Decimal128", Kind::CKeyword, ""},
        {"true", Kind::CKeyword, ""},
        {"NULL", Kind::CHeaderName, "stddef.h"},
        {"EOF", Kind::CHeaderName, "stdio.h"},
        {"SEEK_END", Kind::CHeaderName, "stdio.h"},
        {"L_tmpnam", Kind::CHeaderName, "stdio.h"},
        {"stderr", Kind::CHeaderName, "stdio.h"},
        {"EXIT_SUCCESS", Kind::CHeaderName, "stdlib.h"},
        {"E2BIG", Kind::CHeaderName, "errno.h"},
        {"EXDEV", Kind::CHeaderName, "errno.h"},
        {"EILSEQ", Kind::CHeaderName, "errno.h"},
        {"errno", Kind::CHeaderName, "errno.h"},
        {"SIGUSR1", Kind::CHeaderName, "signal.h"},
        {"SIG_IGN", Kind::CHeaderName, "signal.h"},
        {"ULLONG_MAX", Kind::CHeaderName, "limits.h"},
        {"SIZE_MAX", Kind::CHeaderName, "stdint.h"},
        {"CLOCKS_PER_SEC", Kind::CHeaderName, "time.h"},
        {"assert", Kind::CHeaderName, "assert.h"},
        {"offsetof", Kind::CHeaderName, "stddef.h"},
        {"INFINITY", Kind::CHeaderName, "math.h"},
        {"INT", std::nullopt, ""},
        {"While", std::nullopt, ""},
        {"EOF_WAV", std::nullopt, ""},
        {"NULL_BMP", std::nullopt, ""},
        {"ENTRADA_00000_BMP", std::nullopt, ""},
        {"EFOO", std::nullopt, ""},
        {"_MEU", std::nullopt, ""},
        {"__X", std::nullopt, ""},
        {"SIG", std::nullopt, ""},
        {"AAA", std::nullopt, ""},
        {"zzz", std::nullopt, ""},
    };
    std::string listing;
    for (const auto& l : lines) listing += std::string(l.line) + "\r\n";
    TempFolder dir;
    // One zero per line in both vectors gives the table as many rows as the listing has lines, so
    // no LineCount problem mixes with the names.
    writeFile(dir / "d.dat", dat::layoutHeader(std::vector<std::uint8_t>(lines.size()),
                                               std::vector<std::int32_t>(lines.size())));
    writeFile(dir / "d.inc", listing);
    // Without the strict flag the same pair has no problems, so whatever is found next comes from
    // the flag alone.
    EXPECT_TRUE(checkArchive(dir / "d.dat").problems.empty());
    const CheckReport report = checkArchive(dir / "d.dat", true);
    // Walks the report in step with the lines: a name that should pass moves on without using up a
    // problem. NULL, at k = 8, must therefore match the ninth problem and read as entry 8, defined
    // by <stddef.h>.
    auto problem = report.problems.begin();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k].line);
        if (!lines[k].found) continue;
        // Has to stop the test here, since the next lines dereference the iterator.
        ASSERT_NE(problem, report.problems.end());
        EXPECT_EQ(problem->kind, *lines[k].found);
        EXPECT_EQ(problem->entry, static_cast<std::int64_t>(k));
        const std::string said = lines[k].found == Kind::CKeyword
                                     ? "\" é uma palavra-chave de C."
                                     : "\" já é definido por <" + std::string(lines[k].header) + ">.";
        EXPECT_EQ(problemText(*problem),
                  "Entrada " + std::to_string(k) + ": o identificador \"" + lines[k].line + said);
        ++problem;
    }
    // A problem left over would mean that more was reported than the lines call for.
    EXPECT_EQ(problem, report.problems.end());
}

// The size set here is 2^31, one more than the 2147483647 that a signed 32-bit offset can reach.
// The pair is sound otherwise, and TooLarge must be the only problem, carrying the size in its
// value.
TEST(ArchiveCheck, LargerThanTheFormatAllows) {
    TempFolder dir;
    writeFile(dir / "d.dat", kExampleArchive);
    writeFile(dir / "d.inc", kExampleListing);
    ASSERT_EQ(::truncate((dir / "d.dat").c_str(), 2147483648LL), 0);  // sparse: costs no disk
    const CheckReport report = checkArchive(dir / "d.dat");
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].kind, Kind::TooLarge);
    EXPECT_EQ(report.problems[0].value, 2147483648LL);
}

// A missing archive throws, unlike a missing listing, which comes back as a problem in the report.
TEST(ArchiveCheck, AMissingArchiveIsAFailure) {
    TempFolder dir;
    try {
        checkArchive(dir / "none.dat");
        // Reached only when checkArchive returns normally.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "File not found");
    }
}

}  // namespace
}  // namespace vorlen::test
