/*
 * Checks that Extrai copies one byte range of an open file to a destination path, and that a
 * refused copy leaves the disk as it was. Each test works in a temporary folder and reads the
 * files back; the folder's listing shows whether a refusal left a stray file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include "ByteFile.h"
#include "Extrai.h"
#include "Failure.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // The bytes run 3, 10, 17 and repeat only after 256, so a copy from a slightly wrong offset
    // does not compare equal.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

void extract(const std::string& source, const std::string& destination, std::int32_t offset,
             std::int32_t length) {
    ByteFile in = ByteFile::openExisting(source);
    Extrai(in, destination, offset, length);
}

}  // namespace

// Lengths on both sides of the buffered and the kernel copy.
TEST(Extrai, CopiesExactlyTheRange) {
    test::TempFolder dir;
    // The longest range, 3 MiB from offset 100, ends 200 bytes before the end of the source.
    const std::string source = pattern((3 << 20) + 300);
    test::writeFile(dir / "src", source);
    for (const int length : {0, 1, 2048, 65535, 65536, 100000, 3 << 20}) {
        // Old text left behind a short range, such as 0 or 1 byte, would show in the comparison.
        test::writeFile(dir / "dst", "previous content that is longer than some ranges");
        extract(dir / "src", dir / "dst", 100, length);
        EXPECT_EQ(test::readFile(dir / "dst"), source.substr(100, static_cast<std::size_t>(length)))
            << length;
    }
    // Ends exactly on the last byte, at a destination that does not exist yet.
    extract(dir / "src", dir / "fresh", static_cast<std::int32_t>(source.size()) - 10, 10);
    EXPECT_EQ(test::readFile(dir / "fresh"), source.substr(source.size() - 10));
    extract(dir / "src", dir / "empty", 1 << 30, 0);  // nothing asked past the end: no error
    EXPECT_EQ(test::readFile(dir / "empty"), "");
}

TEST(Extrai, ARangePastTheEndFailsAndLeavesTheDestination) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(3000));
    test::writeFile(dir / "dst", "keep me");
    test::writeFile(dir / "long", pattern(200000));
    // 2000 + 1001 is one byte more than the 3000 there are, and 100 + 199901 one more than 200000.
    // Negative offsets and lengths must fail with the same message.
    const std::tuple<const char*, std::int32_t, std::int32_t> ranges[] = {
        {"src", 2000, 1001}, {"src", 3000, 1},      {"src", 5000, 10},      {"src", 0, -1},
        {"src", -4, 2},      {"long", 100, 199901}, {"long", 300000, 70000}};
    for (const auto& [source, offset, length] : ranges) {
        try {
            extract(dir / source, dir / "dst", offset, length);
            ADD_FAILURE() << offset << "+" << length;
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), "Read beyond end of file");
        }
        EXPECT_EQ(test::readFile(dir / "dst"), "keep me");
    }
    // No partly written file may stay beside the three.
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"dst", "long", "src"}));
}

TEST(Extrai, RefusesItsOwnSourceBeforeCreatingAnything) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(100));
    ASSERT_EQ(::symlink("src", (dir / "soft").c_str()), 0);
    ASSERT_EQ(::link((dir / "src").c_str(), (dir / "hard").c_str()), 0);
    // All three names lead to one file, so comparing the paths as text would miss the two links.
    // Writing over any of them would destroy the bytes being read.
    for (const char* name : {"src", "soft", "hard"}) {
        EXPECT_THROW(extract(dir / "src", dir / name, 0, 10), Failure) << name;
        EXPECT_EQ(test::readFile(dir / "src"), pattern(100));
    }
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"hard", "soft", "src"}));
}

// A pipe, a folder or a device at the destination is refused before a byte
// is written: renaming a file over it would take the place of what others use.
TEST(Extrai, RefusesADestinationThatIsNoRegularFile) {
    test::TempFolder dir;
    test::writeFile(dir / "src", pattern(100));
    // A plain open of a pipe for writing waits for a reader, and none exists here, so the refusal
    // has to come before such an open.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ::mkdir((dir / "folder").c_str(), 0700);
    // The link itself is no pipe, so the check has to look at what it leads to.
    ASSERT_EQ(::symlink("fifo", (dir / "to-fifo").c_str()), 0);
    for (const char* name : {"fifo", "folder", "to-fifo"})
        EXPECT_EQ(test::failureOf([&] { extract(dir / "src", dir / name, 0, 10); }), "File access denied")
            << name;
    EXPECT_EQ(test::failureOf([&] { extract(dir / "src", "/dev/null", 0, 10); }), "File access denied");
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"fifo", "folder", "src", "to-fifo"}));
}
