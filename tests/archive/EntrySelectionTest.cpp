/*
 * Checks how typed identifiers become a set of picked entry positions. A table of cases plays one
 * or more picks on a selection over the same six identifiers, checks the outcome of each pick,
 * then compares the positions held at the end. The other tests pick by position and make many
 * lookups in a longer list, where repeats must still be taken in list order.
 */
#include <gtest/gtest.h>

#include "EntrySelection.h"

using namespace vorlen;

namespace {

using Entries = std::vector<std::size_t>;
using Outcome = EntrySelection::Outcome;

// Identifiers in Windows-1252, with repeats: "ÁGUA" is C1 47 55 41.
const std::vector<std::string> kIds = {"LOGO_BMP", "TIRO_WAV", "LOGO_BMP", "\xC1GUA", "A*B", "LOGO_BMP"};

struct Pick {
    const char* typed;
    Naming naming;
    Outcome outcome;
};

struct Case {
    const char* what;
    // Order counts for Next, which passes over entries already picked: three turns on LOGO_BMP
    // take 0, 2 and 5, and a fourth finds nothing.
    std::vector<Pick> picks;  // in turn, on one selection
    // Ascending positions in kIds, empty where no pick succeeded.
    Entries entries;          // picked at the end
};

}  // namespace

TEST(EntrySelection, PicksTypedIdentifiersByEachRule) {
    const Case cases[] = {
        {"every entry of an identifier", {{"LOGO_BMP", Naming::Every, Outcome::Picked}}, {0, 2, 5}},
        {"the same again adds nothing and still names them",
         {{"LOGO_BMP", Naming::Every, Outcome::Picked}, {"LOGO_BMP", Naming::Every, Outcome::Picked}},
         {0, 2, 5}},
        {"compared whole and in its case",
         {{"LOGO", Naming::Every, Outcome::NotFound}, {"logo_bmp", Naming::Every, Outcome::NotFound}},
         {}},
        {"typed UTF-8 meets Windows-1252", {{"ÁGUA", Naming::Every, Outcome::Picked}}, {3}},
        {"what Windows-1252 cannot hold names nothing",
         {{"ÁGUA€€\u4E00", Naming::Every, Outcome::NotFound}},
         {}},
        {"no pattern outside Matching", {{"LOGO*", Naming::Every, Outcome::NotFound}}, {}},
        {"a pattern", {{"*_BMP", Naming::Matching, Outcome::Picked}}, {0, 2, 5}},
        {"a pattern's class and one character",
         {{"[LT]?[GR]O_*", Naming::Matching, Outcome::Picked}},
         {0, 1, 2, 5}},
        {"a quoted star matches itself only", {{"A\\*B", Naming::Matching, Outcome::Picked}}, {4}},
        {"a pattern over Windows-1252 bytes", {{"?GUA", Naming::Matching, Outcome::Picked}}, {3}},
        {"a pattern that matches nothing", {{"*_PCX", Naming::Matching, Outcome::NotFound}}, {}},
        {"plain text under Matching is compared whole",
         {{"TIRO_WAV", Naming::Matching, Outcome::Picked}},
         {1}},
        {"the first", {{"LOGO_BMP", Naming::First, Outcome::Picked}}, {0}},
        {"the first, whatever is picked",
         {{"LOGO_BMP", Naming::First, Outcome::Picked}, {"LOGO_BMP", Naming::First, Outcome::Picked}},
         {0}},
        {"next takes one more each time, until none is left",
         {{"LOGO_BMP", Naming::Next, Outcome::Picked},
          {"LOGO_BMP", Naming::Next, Outcome::Picked},
          {"LOGO_BMP", Naming::Next, Outcome::Picked},
          {"LOGO_BMP", Naming::Next, Outcome::NotFound}},
         {0, 2, 5}},
        {"next after every",
         {{"TIRO_WAV", Naming::Every, Outcome::Picked}, {"TIRO_WAV", Naming::Next, Outcome::NotFound}},
         {1}},
        {"only, one entry", {{"TIRO_WAV", Naming::Only, Outcome::Picked}}, {1}},
        {"only, several are ambiguous", {{"LOGO_BMP", Naming::Only, Outcome::Ambiguous}}, {}},
        {"only, none", {{"NADA", Naming::Only, Outcome::NotFound}}, {}},
    };
    for (const Case& c : cases) {
        // A new selection for each case, since picks add up and would spill into the next one.
        EntrySelection selection(kIds);
        for (const Pick& p : c.picks) EXPECT_EQ(selection.pick(p.typed, p.naming), p.outcome) << c.what;
        // Catches a failed pick that still left something behind: the ambiguous LOGO_BMP fits
        // three entries and must pick none of them.
        EXPECT_EQ(selection.entries(), c.entries) << c.what;
    }
}

TEST(EntrySelection, ByPositionOnlyWhereTheIdentifierStands) {
    EntrySelection selection(kIds);
    EXPECT_EQ(selection.pickAt("LOGO_BMP", 2), Outcome::Picked);
    // Position 1 holds TIRO_WAV and 6 is one past the last entry. 1 << 40 cut to 32 bits would be
    // 0, where LOGO_BMP does stand, so a narrowed position would wrongly succeed.
    for (const std::int64_t wrong :
         {std::int64_t{-1}, std::int64_t{1}, std::int64_t{6}, std::int64_t{1} << 40})
        EXPECT_EQ(selection.pickAt("LOGO_BMP", wrong), Outcome::NotFound) << wrong;
    EXPECT_EQ(selection.entries(), (Entries{2}));
    EXPECT_TRUE(selection.picked(2));
    EXPECT_FALSE(selection.picked(0));
    // Entry 2 is already picked and must not be listed twice.
    selection.pickAll();
    EXPECT_EQ(selection.entries(), (Entries{0, 1, 2, 3, 4, 5}));
}

// One lookup scans and later ones use an index: both give the same answers.
TEST(EntrySelection, ManyLookupsAnswerAsOne) {
    const std::vector<std::string> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    std::vector<std::string> ids;
    // Digit d stands at d, d + 10, d + 20 and so on, a hundred times each.
    for (int k = 0; k < 1000; ++k) ids.push_back(digits[k % 10]);
    EntrySelection selection(ids);
    // Next must take the lowest free position, so "7" gives 7 and not 17, whichever way the lookup
    // is done.
    for (const auto& digit : digits) ASSERT_EQ(selection.pick(digit, Naming::Next), Outcome::Picked);
    EXPECT_EQ(selection.entries(), (Entries{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A miss must stay a miss after many lookups, even though "1" and "0" both exist.
    EXPECT_EQ(selection.pick("10", Naming::Every), Outcome::NotFound);
}
