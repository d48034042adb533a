// The PhysicsFS archiver: archives mounted by their magic, entries named by
// index and type, what a game does where a built-in archiver claims one, and
// what it reads when the archive is saved while mounted.

#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../TempFolder.h"
#include "../archive/DatLayoutCases.h"
#include "vorlen_dat_physfs.h"

namespace {

using vorlen::test::handArchive;
using vorlen::test::TempFolder;

void writeBytes(const std::string& path, const std::string& bytes) {
    vorlen::test::writeLayoutCase(path, {"", bytes, vorlen::test::Layout::Accepted});
}

std::string le16(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A ZIP file holding one stored file, laid out by hand.
std::string zipOf(const std::string& name, const std::string& data) {
    const std::string common = le16(10) + le16(0) + le16(0) + le16(0) + le16(0) + le32(crc32(data)) +
                               le32(static_cast<std::uint32_t>(data.size())) +
                               le32(static_cast<std::uint32_t>(data.size())) +
                               le16(static_cast<std::uint16_t>(name.size())) + le16(0);
    const std::string local = le32(0x04034b50) + common + name + data;
    const std::string central =
        le32(0x02014b50) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + name;
    const std::string end = le32(0x06054b50) + le16(0) + le16(0) + le16(1) + le16(1) +
                            le32(static_cast<std::uint32_t>(central.size())) +
                            le32(static_cast<std::uint32_t>(local.size())) + le16(0);
    return local + central + end;
}

std::vector<std::string> rootNames() {
    std::vector<std::string> names;
    char** list = PHYSFS_enumerateFiles("/");
    for (char** name = list; *name; ++name) names.emplace_back(*name);
    PHYSFS_freeList(list);
    std::sort(names.begin(), names.end());
    return names;
}

// The rest of an open file, or "(short read)".
std::string readRest(PHYSFS_File* file) {
    const auto left = PHYSFS_fileLength(file) - PHYSFS_tell(file);
    std::string bytes(static_cast<std::size_t>(left), '\0');
    const auto got = PHYSFS_readBytes(file, bytes.data(), bytes.size());
    return got == static_cast<PHYSFS_sint64>(bytes.size()) ? bytes : "(short read)";
}

// The whole file, or "(not found)".
std::string readWhole(const std::string& name) {
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (!file) return "(not found)";
    std::string bytes = readRest(file);
    PHYSFS_close(file);
    return bytes;
}

// Bytes that tell their own positions apart.
std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

class Physfs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(PHYSFS_init(nullptr), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        ASSERT_NE(vorlen_dat_physfs_register(), 0) << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    }
    void TearDown() override { PHYSFS_deinit(); }
    TempFolder dir;
};

const std::string kGameArchive =
    handArchive({{2, "bitmap"}, {3, "midi"}, {4, "wave"}, {1, "pcx!"}, {0, "other"}, {9, "nine"}, {2, ""}});

TEST_F(Physfs, MountsByMagicAndNamesEntriesByIndexAndType) {
    writeBytes(dir / "game.bin", kGameArchive);
    ASSERT_NE(PHYSFS_mount((dir / "game.bin").c_str(), "/", 1), 0)
        << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"0.bmp", "1.mid", "2.wav", "3.pcx", "4", "5", "6.bmp"}));

    const std::vector<std::pair<std::string, std::string>> reads = {
        {"0.bmp", "bitmap"},
        {"1.mid", "midi"},
        {"2.wav", "wave"},
        {"3.pcx", "pcx!"},
        {"4", "other"},
        {"5", "nine"},
        {"6.bmp", ""},
        {"0", "bitmap"},
        {"2", "wave"},
        {"0.wav", "(not found)"},
        {"4.bmp", "(not found)"},
        {"00", "(not found)"},
        {"7", "(not found)"},
        {"0.BMP", "(not found)"},
        {"0.bmp/x", "(not found)"},
    };
    for (const auto& [name, bytes] : reads) EXPECT_EQ(readWhole(name), bytes) << name;

    PHYSFS_Stat st{};
    ASSERT_NE(PHYSFS_stat("1.mid", &st), 0);
    EXPECT_EQ(st.filetype, PHYSFS_FILETYPE_REGULAR);
    EXPECT_EQ(st.filesize, 4);
    EXPECT_NE(st.readonly, 0);
    ASSERT_NE(PHYSFS_stat("/", &st), 0);
    EXPECT_EQ(st.filetype, PHYSFS_FILETYPE_DIRECTORY);
}

TEST_F(Physfs, OpenFilesReadSideBySideAndSeek) {
    writeBytes(dir / "game.dat", kGameArchive);
    ASSERT_NE(PHYSFS_mount((dir / "game.dat").c_str(), "/", 1), 0);
    PHYSFS_File* bitmap = PHYSFS_openRead("0.bmp");
    PHYSFS_File* wave = PHYSFS_openRead("2.wav");
    ASSERT_TRUE(bitmap && wave);
    std::string got;
    char c;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(PHYSFS_readBytes(bitmap, &c, 1), 1);
        got += c;
        ASSERT_EQ(PHYSFS_readBytes(wave, &c, 1), 1);
        got += c;
    }
    EXPECT_EQ(got, "bwiatvme");
    ASSERT_NE(PHYSFS_seek(bitmap, 4), 0);
    char rest[16];
    EXPECT_EQ(PHYSFS_readBytes(bitmap, rest, sizeof rest), 2);  // stops at the entry's end
    EXPECT_EQ(std::string(rest, 2), "ap");
    EXPECT_NE(PHYSFS_eof(bitmap), 0);
    EXPECT_EQ(PHYSFS_seek(bitmap, 7), 0);  // past the end
    PHYSFS_close(bitmap);
    PHYSFS_close(wave);
}

// The editor saves by writing the new archive beside the old one and renaming
// it over. A mounted archive goes on reading the file it was mounted from,
// with files opened before the save and after it alike, until it is mounted
// again.
TEST_F(Physfs, SavedWhileMountedReadsTheMountedFile) {
    const std::string wave = pattern(6000, 'w');
    // The wave itself, or what came instead (its first bytes and its size).
    auto asWave = [&](const std::string& bytes) {
        return bytes == wave ? std::string("the wave")
                             : bytes.substr(0, 16) + "... (" + std::to_string(bytes.size()) + " bytes)";
    };
    writeBytes(dir / "game.dat", handArchive({{2, "old bitmap"}, {4, wave}}));
    ASSERT_NE(PHYSFS_mount((dir / "game.dat").c_str(), "/", 1), 0);
    PHYSFS_File* before = PHYSFS_openRead("1.wav");
    ASSERT_NE(before, nullptr);
    char head[100];
    ASSERT_EQ(PHYSFS_readBytes(before, head, sizeof head), 100);

    // Entry 0 replaced by a shorter one: every later entry moves back.
    writeBytes(dir / "game.dat.new", handArchive({{2, "new"}, {4, wave}}));
    ASSERT_EQ(std::rename((dir / "game.dat.new").c_str(), (dir / "game.dat").c_str()), 0);

    EXPECT_EQ(asWave(std::string(head, sizeof head) + readRest(before)), "the wave");
    PHYSFS_close(before);
    EXPECT_EQ(readWhole("0.bmp"), "old bitmap");
    EXPECT_EQ(asWave(readWhole("1.wav")), "the wave");
    PHYSFS_Stat st{};
    ASSERT_NE(PHYSFS_stat("0.bmp", &st), 0);
    EXPECT_EQ(st.filesize, 10);

    ASSERT_NE(PHYSFS_unmount((dir / "game.dat").c_str()), 0);
    ASSERT_NE(PHYSFS_mount((dir / "game.dat").c_str(), "/", 1), 0);
    EXPECT_EQ(readWhole("0.bmp"), "new");
    EXPECT_EQ(asWave(readWhole("1.wav")), "the wave");
}

// Files of one archive read in several threads at once each get their own
// entry's bytes, whatever the others read in between.
TEST_F(Physfs, ThreadsReadFilesOfOneArchive) {
    std::vector<vorlen::test::HandEntry> hand;
    for (int k = 0; k < 4; ++k)
        hand.push_back({0, pattern(3000 + 500 * static_cast<std::size_t>(k), static_cast<char>('a' + k))});
    writeBytes(dir / "game.dat", handArchive(hand));
    ASSERT_NE(PHYSFS_mount((dir / "game.dat").c_str(), "/", 1), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            PHYSFS_File* file = PHYSFS_openRead(std::to_string(k).c_str());
            if (!file) {
                ++wrong;
                return;
            }
            for (int round = 0; round < 300; ++round) {
                // Small reads, so that the threads' reads interleave.
                std::string bytes;
                char buffer[97];
                PHYSFS_sint64 got;
                PHYSFS_seek(file, 0);
                while ((got = PHYSFS_readBytes(file, buffer, sizeof buffer)) > 0)
                    bytes.append(buffer, static_cast<std::size_t>(got));
                if (got < 0 || bytes != hand[static_cast<std::size_t>(k)].bytes) ++wrong;
            }
            PHYSFS_close(file);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Physfs, RefusesWhatIsNoArchiveAndABrokenOne) {
    writeBytes(dir / "text.dat", "hello world, this is text");
    EXPECT_EQ(PHYSFS_mount((dir / "text.dat").c_str(), "/", 1), 0);
    EXPECT_EQ(PHYSFS_getLastErrorCode(), PHYSFS_ERR_UNSUPPORTED);
    std::string broken = handArchive({{2, "abc"}});
    broken[15] = 99;  // past the end of the file
    writeBytes(dir / "broken.dat", broken);
    EXPECT_EQ(PHYSFS_mount((dir / "broken.dat").c_str(), "/", 1), 0);
    EXPECT_EQ(PHYSFS_getLastErrorCode(), PHYSFS_ERR_CORRUPT);
}

// A DAT whose last entry is a ZIP file is also a ZIP file (one with data in
// front, as a self-extracting one): named ".bin", PhysicsFS's ZIP archiver,
// tried before ours, takes it. Named ".dat", or mounted under such a name,
// it is ours.
TEST_F(Physfs, ADatEndingInAZipFile) {
    const std::string archive = handArchive({{2, "bitmap"}, {0, zipOf("inner.txt", "zipped")}});
    writeBytes(dir / "tail.bin", archive);
    writeBytes(dir / "tail.dat", archive);

    ASSERT_NE(PHYSFS_mount((dir / "tail.bin").c_str(), "/", 1), 0);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"inner.txt"}));
    ASSERT_NE(PHYSFS_unmount((dir / "tail.bin").c_str()), 0);

    ASSERT_NE(PHYSFS_mount((dir / "tail.dat").c_str(), "/", 1), 0);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"0.bmp", "1"}));
    EXPECT_EQ(readWhole("0.bmp"), "bitmap");
    ASSERT_NE(PHYSFS_unmount((dir / "tail.dat").c_str()), 0);

    // The ".bin" file itself, opened through PhysicsFS and mounted under a ".dat" name.
    ASSERT_NE(PHYSFS_mount(dir.path().c_str(), "/files", 1), 0);
    PHYSFS_File* handle = PHYSFS_openRead("/files/tail.bin");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(PHYSFS_mountHandle(handle, "tail.dat", "/game", 1), 0)
        << PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    EXPECT_EQ(readWhole("/game/1").substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(readWhole("/game/0.bmp"), "bitmap");
}

}  // namespace
