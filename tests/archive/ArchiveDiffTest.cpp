// Two archives compared entry by entry, and the entries' hashes.

#include <gtest/gtest.h>

#include "ArchiveDiff.h"
#include "DatFormat.h"
#include "TestFiles.h"

namespace vorlen {
namespace {

// Checks the comparison of two archives and the hashing of one, on small archives built by hand in
// a temporary folder. An archive goes to disk as two files, the entries' data and a listing of
// identifiers beside it; a case is two lists of entries and the differences expected. The
// differences found are turned into lines of text, so a whole result is compared at once, order
// included. The later tests read the result's fields directly, and spoil a listing or an archive
// to see what is refused and which file is named.
struct Entry {
    std::string id;
    unsigned char code;
    std::string bytes;
};
using Pair = std::vector<Entry>;

// The archive gets only codes and bytes. The identifiers go into the listing, one CRLF-ended line
// per entry in the same order, at a path derived from the archive's: b.inc for b.dat.
void writePair(const std::string& path, const Pair& entries) {
    std::vector<test::HandEntry> hand;
    std::string listing;
    for (const auto& e : entries) {
        hand.push_back({e.code, e.bytes});
        listing += e.id + "\r\n";
    }
    test::writeFile(path, test::handArchive(hand));
    test::writeFile(dat::listingPathFor(path), listing);
}

// "- ID/occurrence a=K", "+ ID/occurrence b=K" or "~ ID/occurrence a=K b=J"
// followed by what changed.
std::string summary(const EntryDifference& d) {
    std::string text = d.added() ? "+ " : d.removed() ? "- " : "~ ";
    // Occurrences count from 1 and positions from 0, so the second X of an archive that starts
    // with two is X/2 at position 1.
    text += d.identifier + "/" + std::to_string(d.occurrence);
    if (d.a) text += " a=" + std::to_string(d.a->position);
    if (d.b) text += " b=" + std::to_string(d.b->position);
    // The three flags are independent, and one entry may carry them all. Their order here is fixed
    // because the expected strings must match exactly.
    if (d.moved) text += " moved";
    if (d.typeChanged) text += " type";
    if (d.bytesChanged) text += " bytes";
    return text;
}

// The order of expected matters: differences of entries that a holds come first, then the entries
// only b has, as in "- B/1 a=1", "+ X/1 b=1".
struct DiffCase {
    const char* what;
    Pair a;
    Pair b;
    std::vector<std::string> expected;
};

const std::string kBig(300000, 'x');  // over one read's chunk
// Same length as kBig, so neither the sizes nor the first chunks tell the two apart; only a
// comparison that reads to the end does.
const std::string kBigOtherEnd = kBig.substr(0, kBig.size() - 1) + "y";

// A move is judged by the order of the entries both sides share, not by position. N put in front
// takes A from 0 to 1, yet nothing moved. A B C D against A D B C keeps A, B and C in order, so D
// alone moved. In a plain swap either entry could count as the one that stayed; the expected
// answer is that A moved.
std::vector<DiffCase> diffCases() {
    // C is empty with code 0, so filling it must show as bytes alone and changing its code as type
    // alone.
    const Pair abc = {{"A", 2, "aa"}, {"B", 3, "bbb"}, {"C", 0, ""}};
    return {
        {"the same", abc, abc, {}},
        {"no entries", {}, {}, {}},
        {"all added", {}, abc, {"+ A/1 b=0", "+ B/1 b=1", "+ C/1 b=2"}},
        {"added at the end",
         abc,
         {{"A", 2, "aa"}, {"B", 3, "bbb"}, {"C", 0, ""}, {"D", 4, "d"}},
         {"+ D/1 b=3"}},
        {"added in front shifts the others, which did not move",
         abc,
         {{"N", 0, "n"}, {"A", 2, "aa"}, {"B", 3, "bbb"}, {"C", 0, ""}},
         {"+ N/1 b=0"}},
        {"removed", abc, {{"A", 2, "aa"}, {"C", 0, ""}}, {"- B/1 a=1"}},
        {"renamed is removed and added",
         abc,
         {{"A", 2, "aa"}, {"X", 3, "bbb"}, {"C", 0, ""}},
         {"- B/1 a=1", "+ X/1 b=1"}},
        {"other bytes of the same size",
         abc,
         {{"A", 2, "aa"}, {"B", 3, "bbc"}, {"C", 0, ""}},
         {"~ B/1 a=1 b=1 bytes"}},
        {"another size", abc, {{"A", 2, "aa"}, {"B", 3, "bb"}, {"C", 0, ""}}, {"~ B/1 a=1 b=1 bytes"}},
        {"an empty entry filled",
         abc,
         {{"A", 2, "aa"}, {"B", 3, "bbb"}, {"C", 0, "c"}},
         {"~ C/1 a=2 b=2 bytes"}},
        {"a large entry differing in its last byte",
         {{"G", 0, kBig}},
         {{"G", 0, kBigOtherEnd}},
         {"~ G/1 a=0 b=0 bytes"}},
        {"a large entry the same", {{"G", 0, kBig}}, {{"G", 0, kBig}}, {}},
        {"another type", abc, {{"A", 0, "aa"}, {"B", 3, "bbb"}, {"C", 0, ""}}, {"~ A/1 a=0 b=0 type"}},
        {"an unknown code is another type than ---",
         abc,
         {{"A", 2, "aa"}, {"B", 3, "bbb"}, {"C", 7, ""}},
         {"~ C/1 a=2 b=2 type"}},
        {"moved",
         {{"A", 0, "a"}, {"B", 0, "b"}, {"C", 0, "c"}, {"D", 0, "d"}},
         {{"A", 0, "a"}, {"D", 0, "d"}, {"B", 0, "b"}, {"C", 0, "c"}},
         {"~ D/1 a=3 b=1 moved"}},
        {"swapped: one of the two moved",
         {{"A", 0, "a"}, {"B", 0, "b"}},
         {{"B", 0, "b"}, {"A", 0, "a"}},
         {"~ A/1 a=0 b=1 moved"}},
        {"moved, retyped and changed at once",
         {{"A", 0, "a"}, {"B", 0, "b"}, {"C", 0, "c"}, {"D", 0, "d"}},
         {{"D", 2, "dd"}, {"A", 0, "a"}, {"B", 0, "b"}, {"C", 0, "c"}},
         {"~ D/1 a=3 b=0 moved type bytes"}},
        {"a repeated identifier matched by occurrence",
         {{"X", 0, "1"}, {"X", 0, "2"}, {"Y", 0, "y"}},
         {{"X", 0, "1"}, {"X", 0, "3"}},
         {"~ X/2 a=1 b=1 bytes", "- Y/1 a=2"}},
        {"one occurrence fewer", {{"X", 0, "1"}, {"X", 0, "2"}}, {{"X", 0, "1"}}, {"- X/2 a=1"}},
        {"one occurrence more",
         {{"X", 0, "1"}},
         {{"X", 0, "1"}, {"Y", 0, "y"}, {"X", 0, "1"}},
         {"+ Y/1 b=1", "+ X/2 b=2"}},
        {"repeats swapped by bytes: the second of each is the second",
         {{"X", 0, "1"}, {"X", 0, "2"}},
         {{"X", 0, "2"}, {"X", 0, "1"}},
         {"~ X/1 a=0 b=0 bytes", "~ X/2 a=1 b=1 bytes"}},
        {"identifiers compared byte for byte",
         {{"A\xE7\xE3O", 0, "a"}, {"a", 0, "b"}},
         {{"A\xE7\xE3O", 0, "a"}, {"A", 0, "b"}},
         {"- a/1 a=1", "+ A/1 b=1"}},
    };
}

TEST(ArchiveDiff, HandMadePairs) {
    for (const auto& c : diffCases()) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        writePair(dir / "a.dat", c.a);
        writePair(dir / "b.dat", c.b);
        const ArchiveComparison comparison = compareArchives(dir / "a.dat", dir / "b.dat");
        // Ends the whole test, not just this case, since a refused pair has no differences worth
        // comparing.
        ASSERT_FALSE(comparison.notice) << comparison.notice.notice().text;
        std::vector<std::string> got;
        for (const auto& d : comparison.differences) got.push_back(summary(d));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ArchiveDiff, SidesCarryPositionTypeAndSize) {
    test::TempFolder dir;
    writePair(dir / "a.dat", {{"A", 2, "aa"}, {"B", 9, "bbb"}});
    writePair(dir / "b.dat", {{"N", 0, ""}, {"A", 2, "aa"}, {"B", 4, "b"}});
    const auto differences = compareArchives(dir / "a.dat", dir / "b.dat").differences;
    // A only shifts from 0 to 1 and is no difference, which leaves B and the added N. B comes
    // first because a holds it.
    ASSERT_EQ(differences.size(), 2u);
    const EntryDifference& d = differences[0];
    EXPECT_EQ(d.a->position, 1);
    EXPECT_EQ(d.a->code, 9);
    EXPECT_EQ(d.a->size, 3);
    EXPECT_EQ(d.b->position, 2);
    EXPECT_EQ(d.b->code, 4);
    EXPECT_EQ(d.b->size, 1);
    // Code 9 has no label of its own and shows as its number.
    EXPECT_EQ(typeLabel(d.a->code), "9");
    EXPECT_EQ(typeLabel(d.b->code), "WAV");
    EXPECT_EQ(typeLabel(0), "---");
}

TEST(ArchiveDiff, RefusalsNameTheirArchive) {
    test::TempFolder dir;
    writePair(dir / "a.dat", {{"A", 0, "a"}});
    writePair(dir / "b.dat", {{"A", 0, "a"}});
    // Overwrites the good listing with two lines beside one entry. The notice takes lines first,
    // then entries, hence (2, 1).
    test::writeFile(dir / "b.inc", "A\r\nB\r\n");
    test::writeFile(dir / "x.dat", "not an archive at all");

    ArchiveComparison c = compareArchives(dir / "a.dat", dir / "b.dat");
    EXPECT_EQ(c.notice, Notice::warning(msg::listingLineCount(2, 1)));
    EXPECT_EQ(c.about, dir / "b.dat");
    // The bad file is now on the first side, so about has to follow the file at fault.
    c = compareArchives(dir / "x.dat", dir / "a.dat");
    EXPECT_EQ(c.notice, Notice::warning(msg::kInvalidArchive));
    EXPECT_EQ(c.about, dir / "x.dat");
    // A file that is not there comes as a failure, not as a notice in the result.
    EXPECT_EQ(test::failureOf([&] { compareArchives(dir / "a.dat", dir / "missing.dat"); }),
              "File not found");
}

TEST(ArchiveHashes, XXH3OfEachEntryAndTheIdentifiersBesideIt) {
    // XXH3-64 of no bytes, seed 0: the format stands on this very function.
    EXPECT_EQ(contentHash("", 0), 0x2D06800538D394C2u);

    test::TempFolder dir;
    writePair(dir / "a.dat", {{"LOGO_BMP", 2, "abc"}, {"VAZIO", 0, ""}, {"G", 7, kBig}});
    ArchiveHashes hashes = hashArchive(dir / "a.dat", true);
    ASSERT_FALSE(hashes.notice);
    ASSERT_EQ(hashes.entries.size(), 3u);
    EXPECT_EQ(hashes.entries[0].code, 2);
    EXPECT_EQ(hashes.entries[0].size, 3);
    EXPECT_EQ(hashes.entries[0].hash, contentHash("abc", 3));
    EXPECT_EQ(hashes.entries[1].hash, 0x2D06800538D394C2u);
    // Hashed chunk by chunk, the same as at once.
    EXPECT_EQ(hashes.entries[2].hash, contentHash(kBig.data(), kBig.size()));
    EXPECT_EQ(hashes.identifiers, (std::vector<std::string>{"LOGO_BMP", "VAZIO", "G"}));

    // The listing is still there, but its identifiers are given only when asked for.
    EXPECT_TRUE(hashArchive(dir / "a.dat", false).identifiers.empty());
    // A bare copy, as git hands it over, has the same hashes and no names.
    test::writeFile(dir / "copia.dat", test::readFile(dir / "a.dat"));
    // A missing listing gives no notice even when identifiers are asked for, unlike the listing of
    // the wrong length below.
    const ArchiveHashes bare = hashArchive(dir / "copia.dat", true);
    ASSERT_FALSE(bare.notice);
    EXPECT_TRUE(bare.identifiers.empty());
    EXPECT_EQ(bare.entries.size(), 3u);
    EXPECT_EQ(bare.entries[2].hash, hashes.entries[2].hash);

    // One line beside three entries. The hashes do not depend on the listing, so the mismatch
    // matters only when identifiers are wanted.
    test::writeFile(dir / "a.inc", "LOGO_BMP\r\n");
    EXPECT_EQ(hashArchive(dir / "a.dat", true).notice, Notice::warning(msg::listingLineCount(1, 3)));
    EXPECT_FALSE(hashArchive(dir / "a.dat", false).notice);
    // A file Open refuses is hashed whole, to its end, chunk by chunk too.
    const std::string other = "QuimbelDAX" + kBig;
    test::writeFile(dir / "x.dat", other);
    // Where compareArchives answers a non-archive with a warning, the result here has no notice
    // and no entries, but a refused record with the size and hash of the whole file: 10 + 300000 =
    // 300010 bytes.
    const ArchiveHashes whole = hashArchive(dir / "x.dat", true);
    EXPECT_FALSE(whole.notice);
    EXPECT_TRUE(whole.entries.empty());
    ASSERT_TRUE(whole.refused);
    EXPECT_FALSE(whole.refused->damaged);
    EXPECT_EQ(whole.refused->size, static_cast<std::int64_t>(other.size()));
    EXPECT_EQ(whole.refused->hash, contentHash(other.data(), other.size()));
}

}  // namespace
}  // namespace vorlen
