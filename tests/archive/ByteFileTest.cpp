/*
 * Exercises ByteFile and AtomicFile on real files, checking the bytes moved and the message each
 * failure carries. Most failures are provoked through real paths, and failureOf hands back the
 * message for comparison. Conditions an ordinary folder cannot give, a read-only or full file
 * system, come from a small tmpfs, and those tests skip where it cannot be mounted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "AtomicFile.h"
#include "ByteFile.h"
#include "Failure.h"
#include "TestFiles.h"

using namespace vorlen;

// Several errno values share one message; EIO and EBUSY have none of their own and show their
// number, 5 and 16 on Linux.
TEST(ByteFile, ErrnoMapsToTheProductsCodes) {
    const std::pair<int, const char*> cases[] = {
        {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"},
        {ELOOP, "Invalid filename"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {EROFS, "File access denied"},
        {ETXTBSY, "File access denied"},
        {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},
        {EFBIG, "Disk full"},
        {EIO, "I/O error 5"},
        {EBUSY, "I/O error 16"},
    };
    for (const auto& [err, message] : cases)
        EXPECT_EQ(ioFailureFromErrno(err, "/tmp/x").message(), message) << err;
}

TEST(ByteFile, OpenFailuresOnRealPaths) {
    test::TempFolder dir;
    ::mkfifo((dir / "pipe").c_str(), 0600);
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting(dir / "missing"); }), "File not found");
    // The system reports ENOENT both for a missing file and for a missing folder on the way, so
    // the errno alone cannot give these two different messages.
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting(dir / "no-folder/file"); }), "Invalid filename");
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting(dir.path()); }), "File access denied");
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting(dir / "pipe"); }),
              "File access denied");  // and no hang
    // Readable, but not a regular file: it has no end.
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting("/dev/zero"); }), "File access denied");
    EXPECT_EQ(test::failureOf([&] { ByteFile::create(dir.path()); }), "File access denied");
    test::writeFile(dir / "plain", "x");
    EXPECT_EQ(test::failureOf([&] { ByteFile::openExisting(dir / "plain/below"); }), "Invalid filename");
}

TEST(ByteFile, ReadsAndPositions) {
    test::TempFolder dir;
    test::writeFile(dir / "f", "abcdef");
    ByteFile f = ByteFile::openExisting(dir / "f");
    EXPECT_EQ(f.size(), 6);
    char buffer[8] = {};
    f.seek(4);
    // Eight bytes asked for at offset 4 of 6: a short count is a normal answer from readSome,
    // whereas readExact below fails.
    EXPECT_EQ(f.readSome(buffer, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    f.seek(100);  // past the end is no error
    EXPECT_EQ(f.readSome(buffer, 8), 0u);
    f.seek(0);
    EXPECT_EQ(test::failureOf([&] { f.readExact(buffer, 7); }), "Read beyond end of file");
    f.close();
}

TEST(ByteFile, ReadOnlyFileIsOpenedForReading) {
    test::TempFolder dir;
    test::writeFile(dir / "ro", "abc");
    ::chmod((dir / "ro").c_str(), 0444);
    // Opening must not insist on write access, which mode 0444 denies to ordinary users.
    ByteFile f = ByteFile::openExisting(dir / "ro");
    EXPECT_EQ(f.size(), 3);
}

TEST(ByteFile, ReadOnlyFileSystem) {
    test::SmallTmpfs tmpfs("size=64k");
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.whyNot();
    test::writeFile(tmpfs / "archive.dat", "data");
    // The file has to be written before this, as nothing can be created afterwards.
    ASSERT_TRUE(tmpfs.remountReadOnly());
    EXPECT_EQ(test::failureOf([&] { ByteFile::create(tmpfs / "new"); }), "File access denied");
    // Fails on construction, before a byte is written, so a save learns early that it cannot
    // succeed.
    EXPECT_EQ(test::failureOf([&] { AtomicFile out(tmpfs / "archive.dat"); }), "File access denied");
    EXPECT_EQ(ByteFile::openExisting(tmpfs / "archive.dat").size(), 4);  // still readable
}

TEST(ByteFile, FullDiskIsDiskFull) {
    test::SmallTmpfs tmpfs("size=8k");
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.whyNot();
    // 64 KiB is eight times what the file system holds.
    const std::string block(64 * 1024, 'x');
    EXPECT_EQ(test::failureOf([&] {
                  ByteFile f = ByteFile::create(tmpfs / "big");
                  f.write(block.data(), block.size());
              }),
              "Disk full");
}

TEST(AtomicFile, ReplacesOnlyOnCommitAndKeepsModeAndLinks) {
    test::TempFolder dir;
    test::writeFile(dir / "target", "old");
    ::chmod((dir / "target").c_str(), 0640);
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    {
        // Leaving the block without commit must drop the new bytes and their temporary file.
        AtomicFile out(dir / "link");
        out.file().write("new", 3);
        EXPECT_EQ(test::readFile(dir / "target"), "old");
    }  // abandoned
    EXPECT_EQ(test::readFile(dir / "target"), "old");
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"link", "target"}));

    // The link is relative and must survive: commit has to replace the file it points to, not the
    // link.
    AtomicFile out(dir / "link");
    out.file().write("new", 3);
    out.commit();
    EXPECT_EQ(test::readFile(dir / "link"), "new");
    // lstat looks at the link itself, stat at the file behind it.
    struct stat st {};
    ::lstat((dir / "link").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ::stat((dir / "target").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // out is still alive here, so commit itself must have left no temporary name, not the
    // destructor.
    EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"link", "target"}));
}
