// What a comparison reads of two archives, counted through the file layer's
// seam: each byte at most once, and entries' bytes only where sizes agree.

#include <gtest/gtest.h>

#include <map>

#include "ArchiveDiff.h"
#include "DatFormat.h"
#include "FileFaults.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

// Lets every operation through unchanged and adds up the counts of the reads for each path.
// Listings have paths of their own, so they don't enter an archive's sum.
struct ReadCount : faults::Plan {
    std::map<std::string, std::int64_t> bytes;
    int before(faults::Op, const std::string&) override { return 0; }
    std::size_t shorten(faults::Op op, const std::string& path, std::size_t count) override {
        if (op == faults::Op::Read) bytes[path] += static_cast<std::int64_t>(count);
        return count;
    }
};

// Takes the plan out at the end of the scope, also when an ASSERT returns early, so the seam never
// keeps a pointer to a dead plan.
struct Installed {
    explicit Installed(faults::Plan* plan) { faults::install(plan); }
    ~Installed() { faults::install(nullptr); }
};

// The listing has exactly two lines, so callers must pass two entries.
void writePair(const std::string& path, const std::vector<test::HandEntry>& entries) {
    test::writeFile(path, test::handArchive(entries));
    test::writeFile(dat::listingPathFor(path), std::string("BIG\r\nSMALL\r\n"));
}

}  // namespace

TEST(ArchiveDiffReads, EachByteOnceAndOnlyWhereSizesAgree) {
    test::TempFolder dir;
    const std::string big(std::size_t{3} << 20, 'b');
    writePair(dir / "a.dat", {{0, big}, {0, std::string(100, 's')}});
    writePair(dir / "b.dat", {{0, big}, {0, std::string(101, 's')}});
    std::string otherFirst = big;
    otherFirst[0] = 'x';
    writePair(dir / "c.dat", {{0, otherFirst}, {0, std::string(100, 's')}});

    ReadCount same;
    {
        Installed installed(&same);
        ASSERT_EQ(compareArchives(dir / "a.dat", dir / "b.dat").differences.size(), 1u);
    }
    // The first entries match and are read to the end, 3145728 bytes; the second differ in size,
    // 100 against 101, and add nothing.
    const auto header = dat::headerSize(2);
    EXPECT_EQ(same.bytes[dir / "a.dat"], header + static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(same.bytes[dir / "b.dat"], header + static_cast<std::int64_t>(big.size()));

    // A difference at the first byte ends the entry's comparison early.
    ReadCount early;
    {
        Installed installed(&early);
        ASSERT_EQ(compareArchives(dir / "a.dat", dir / "c.dat").differences.size(), 1u);
    }
    EXPECT_LT(early.bytes[dir / "c.dat"], header + static_cast<std::int64_t>(big.size()) / 2);
    // The second entries are both 100 bytes long, so they must still be read after the first pair
    // ended early.
    EXPECT_GE(early.bytes[dir / "c.dat"], header + 100);
}
