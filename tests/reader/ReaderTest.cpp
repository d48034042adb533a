// The games' reader against the layout table Open's tests use, and its reads.
// Built twice: with pread (reader_tests) and with the stdio fallback
// (reader_stdio_tests, VORLEN_TEST_STDIO).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../TempFolder.h"
#include "../archive/DatLayoutCases.h"
#include "vorlen_dat.h"

namespace {

using vorlen::test::Layout;
using vorlen::test::TempFolder;

// Deleter for `Dat`, so that a test left early by a failed ASSERT still closes its archive.
struct Closer {
    void operator()(vorlen_dat* dat) const { vorlen_dat_close(dat); }
};
using Dat = std::unique_ptr<vorlen_dat, Closer>;

// An io over a string that claims `size` bytes, zeros past the string.
struct StringIo {
    std::string bytes;
    // May be larger than `bytes`, so a layout case with a huge file needs no buffer of that size.
    std::uint64_t size;
    // When set, every read fails with -1 and leaves `*got` and the buffer untouched.
    bool fail = false;

    // Static, because the io takes a plain function pointer; the object comes back through
    // `context`, which io() sets to `this`.
    static int readAt(void* context, std::uint64_t offset, void* buffer, size_t length, size_t* got) {
        auto* self = static_cast<StringIo*>(context);
        if (self->fail) return -1;
        // An offset at or past `size` leaves 0 instead of letting the unsigned subtraction wrap,
        // so such a read succeeds with no bytes.
        const std::uint64_t left = offset < self->size ? self->size - offset : 0;
        *got = left < length ? static_cast<size_t>(left) : length;
        // With 4 bytes held and a size of 10, reading 6 from offset 2 gives the last two bytes of
        // the string and then four zeros.
        for (size_t i = 0; i < *got; ++i)
            static_cast<char*>(buffer)[i] = offset + i < self->bytes.size() ? self->bytes[offset + i] : '\0';
        return 0;
    }
    // The io points back at this object, which has to outlive every read made through it.
    vorlen_dat_io io() { return {this, size, readAt}; }
};

std::string entryBytes(const vorlen_dat* dat, std::uint32_t k) {
    vorlen_dat_entry entry{};
    EXPECT_EQ(vorlen_dat_entry_info(dat, k, &entry), VORLEN_DAT_OK);
    // One byte more than the entry holds, so that a read running past the entry's end shows up in
    // `got`: for an entry of 3 bytes, 4 are asked for and 3 expected.
    std::string bytes(entry.size + 1, '?');
    size_t got = 0;
    EXPECT_EQ(vorlen_dat_read(dat, k, 0, bytes.data(), bytes.size(), &got), VORLEN_DAT_OK);
    EXPECT_EQ(got, entry.size);
    bytes.resize(got);
    return bytes;
}

// The result of one open, and what it found.
void expectLikeOpen(const vorlen::test::LayoutCase& c, int result, vorlen_dat* dat, const char* how) {
    const std::string what = std::string(c.what) + ", " + how;
    switch (c.outcome) {
        case Layout::Accepted:
            // A failed ASSERT returns from this helper only, which keeps the checks below from
            // using an archive that did not open; the caller goes on to its next step.
            ASSERT_EQ(result, VORLEN_DAT_OK) << what << ": " << vorlen_dat_error(result);
            break;
        case Layout::EndsEarly:
            EXPECT_EQ(result, VORLEN_DAT_ERROR_TRUNCATED) << what;
            break;
        case Layout::Invalid:
            // The table says only that a layout is invalid, not which of the three refusals fits
            // it, so each of them passes.
            EXPECT_TRUE(result == VORLEN_DAT_ERROR_NOT_ARCHIVE || result == VORLEN_DAT_ERROR_LAYOUT ||
                        result == VORLEN_DAT_ERROR_TOO_LARGE)
                << what << ": " << vorlen_dat_error(result);
            break;
    }
    if (c.outcome != Layout::Accepted) {
        EXPECT_EQ(dat, nullptr) << what;
        return;
    }
    // Has to hold before the loop, which asks the archive for every index the table lists.
    ASSERT_EQ(vorlen_dat_count(dat), c.codes.size()) << what;
    for (std::uint32_t k = 0; k < c.codes.size(); ++k) {
        vorlen_dat_entry entry{};
        ASSERT_EQ(vorlen_dat_entry_info(dat, k, &entry), VORLEN_DAT_OK) << what;
        EXPECT_EQ(entry.type_code, c.codes[k]) << what << ", entry " << k;
        EXPECT_EQ(entry.size, static_cast<std::uint64_t>(c.sizes[k])) << what << ", entry " << k;
        // Cases without contents check only type codes and sizes.
        if (!c.contents.empty()) {
            EXPECT_EQ(entryBytes(dat, k), c.contents[k]) << what << ", entry " << k;
        }
    }
}

// Runs every case through the three ways of opening: by path, from memory and through an io. `dat`
// is not reset between them, so after a refusal the null check also shows that the open overwrote
// the old pointer.
TEST(Reader, TakesAndRefusesTheLayoutsOpenDoes) {
    for (const auto& c : vorlen::test::layoutCases()) {
        TempFolder dir;
        vorlen::test::writeLayoutCase(dir / "a.dat", c);
        vorlen_dat* dat = nullptr;
        int result = vorlen_dat_open((dir / "a.dat").c_str(), &dat);
        expectLikeOpen(c, result, dat, "file");
        vorlen_dat_close(dat);

        // Such a case describes a file longer than the bytes it lists. It is not tried from
        // memory, which would need the full size in one buffer; the io below claims that size and
        // supplies zeros instead.
        const bool large = c.fileSize > static_cast<std::int64_t>(c.bytes.size());
        if (!large) {
            result = vorlen_dat_open_memory(c.bytes.data(), c.bytes.size(), &dat);
            expectLikeOpen(c, result, dat, "memory");
            vorlen_dat_close(dat);
        }

        StringIo source{c.bytes, large ? static_cast<std::uint64_t>(c.fileSize) : c.bytes.size()};
        const vorlen_dat_io io = source.io();
        result = vorlen_dat_open_io(&io, &dat);
        expectLikeOpen(c, result, dat, "io");
        vorlen_dat_close(dat);
    }
}

TEST(Reader, ReadsARangeOfOneEntry) {
    const std::string& bytes = vorlen::test::kExampleArchive;  // A1 A2 A3, then B1 B2
    vorlen_dat* raw = nullptr;
    ASSERT_EQ(vorlen_dat_open_memory(bytes.data(), bytes.size(), &raw), VORLEN_DAT_OK);
    Dat dat(raw);
    struct Case {
        std::uint32_t index;
        std::uint64_t from;
        size_t length;
        int result;
        std::string got;
    };
    const Case cases[] = {
        {0, 0, 2, VORLEN_DAT_OK, "\xA1\xA2"},
        {0, 1, 100, VORLEN_DAT_OK, "\xA2\xA3"},  // stops at the entry's end, not the next entry's
        {1, 0, 100, VORLEN_DAT_OK, "\xB1\xB2"},
        {0, 3, 10, VORLEN_DAT_OK, ""},  // at the end: nothing, no error
        {0, 4, 10, VORLEN_DAT_ERROR_RANGE, ""},
        {1, 0, 0, VORLEN_DAT_OK, ""},
        {2, 0, 10, VORLEN_DAT_ERROR_INDEX, ""},
    };
    for (const auto& c : cases) {
        char buffer[100];
        // Starts at a wrong value, because the rows that fail expect an empty string: they pass
        // only if the read sets `got` to 0 on an error too.
        size_t got = 99;
        EXPECT_EQ(vorlen_dat_read(dat.get(), c.index, c.from, buffer, c.length, &got), c.result)
            << c.index << " from " << c.from;
        EXPECT_EQ(std::string(buffer, got), c.got) << c.index << " from " << c.from;
    }
    vorlen_dat_entry entry{};
    // The example archive has two entries, so 2 is the first index out of range.
    EXPECT_EQ(vorlen_dat_entry_info(dat.get(), 2, &entry), VORLEN_DAT_ERROR_INDEX);
    EXPECT_EQ(vorlen_dat_size(dat.get()), bytes.size());
}

TEST(Reader, FailuresSayWhat) {
    TempFolder dir;
    // A non-null value that is never dereferenced, so that the null check below proves the failed
    // open cleared it.
    vorlen_dat* dat = reinterpret_cast<vorlen_dat*>(&dir);
    EXPECT_EQ(vorlen_dat_open((dir / "missing.dat").c_str(), &dat), VORLEN_DAT_ERROR_OPEN);
    // Checked right after the open, before another library call can change errno.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dat, nullptr);
    EXPECT_EQ(vorlen_dat_open(nullptr, &dat), VORLEN_DAT_ERROR_ARGUMENT);

    StringIo failing{vorlen::test::kExampleArchive, vorlen::test::kExampleArchive.size(), true};
    const vorlen_dat_io io = failing.io();
    EXPECT_EQ(vorlen_dat_open_io(&io, &dat), VORLEN_DAT_ERROR_IO);
    EXPECT_STREQ(vorlen_dat_error(VORLEN_DAT_ERROR_NOT_ARCHIVE), "Not a DAT archive.");

    // An archive cut short after the open: the read says how much it got.
    const std::string bytes = vorlen::test::handArchive({{0, "abcdef"}});
    vorlen::test::writeLayoutCase(dir / "cut.dat", {"", bytes, Layout::Accepted});
    ASSERT_EQ(vorlen_dat_open((dir / "cut.dat").c_str(), &dat), VORLEN_DAT_OK);
    // The open has already accepted the full layout, so only the read can notice the cut. The
    // entry's six bytes end the file, and losing two leaves "abcd".
    std::filesystem::resize_file(dir / "cut.dat", bytes.size() - 2);
    char buffer[16];
    size_t got = 0;
    EXPECT_EQ(vorlen_dat_read(dat, 0, 0, buffer, sizeof buffer, &got), VORLEN_DAT_ERROR_SHORT);
    EXPECT_EQ(std::string(buffer, got), "abcd");
    vorlen_dat_close(dat);
}

#ifndef VORLEN_TEST_STDIO

// Entries of sizes 0, 1, 2, ... with bytes that tell them apart.
std::vector<std::string> manyEntries(int n) {
    std::vector<std::string> entries;
    for (int k = 0; k < n; ++k) {
        // Sizes go up in steps of 7 and wrap at 1000: entry 142 has 994 bytes, entry 143 has 1.
        // They stay below the 1000-byte buffers of the tests, so one read takes a whole entry.
        std::string bytes(static_cast<std::size_t>(k * 7 % 1000), '\0');
        // Entry 1 starts with 31, 32 and entry 2 with 62, 63, wrapping at 256, so bytes from a
        // neighbouring entry or a shifted offset do not match.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(k * 31 + i);
        entries.push_back(bytes);
    }
    return entries;
}

std::string archiveOf(const std::vector<std::string>& entries) {
    std::vector<vorlen::test::HandEntry> hand;
    for (const auto& bytes : entries) hand.push_back({0, bytes});
    return vorlen::test::handArchive(hand);
}

// The threads share one archive handle with no lock around the reads; each has its own buffer, and
// only the atomic counter is written by all.
TEST(Reader, ThreadsReadOneOpenArchive) {
    const auto entries = manyEntries(300);
    TempFolder dir;
    vorlen::test::writeLayoutCase(dir / "t.dat", {"", archiveOf(entries), Layout::Accepted});
    vorlen_dat* raw = nullptr;
    ASSERT_EQ(vorlen_dat_open((dir / "t.dat").c_str(), &raw), VORLEN_DAT_OK);
    Dat dat(raw);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<char> buffer(1000);
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 300; ++i) {
                    // Each thread strides through the entries differently, so that they read far
                    // apart at the same moment: thread 1 at i = 50 in round 3 reads entry 703 %
                    // 300 = 103. Strides sharing a factor with 300 skip entries within a round,
                    // and adding `round` shifts them onto the skipped ones.
                    const int k = (i * (t + 1) * 7 + round) % 300;
                    size_t got = 0;
                    if (vorlen_dat_read(dat.get(), k, 0, buffer.data(), buffer.size(), &got) !=
                            VORLEN_DAT_OK ||
                        std::string(buffer.data(), got) != entries[static_cast<std::size_t>(k)])
                        ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// Every malloc of the reader and of this test, counted (linked with
// -Wl,--wrap=malloc).
std::atomic<long> mallocs{0};
// With that linker option, calls to malloc go to `__wrap_malloc`, and `__real_malloc` names the
// original. Both need C linkage, since the linker matches the plain names.
extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    ++mallocs;
    return __real_malloc(size);
}

namespace {

TEST(Reader, AllocatesOnlyAtTheOpen) {
    const auto entries = manyEntries(100);
    TempFolder dir;
    vorlen::test::writeLayoutCase(dir / "m.dat", {"", archiveOf(entries), Layout::Accepted});
    // Taken after the archive is written, to leave out what building it allocated. The counter is
    // never reset, so only differences mean anything.
    const long before = mallocs;
    vorlen_dat* raw = nullptr;
    ASSERT_EQ(vorlen_dat_open((dir / "m.dat").c_str(), &raw), VORLEN_DAT_OK);
    Dat dat(raw);
    EXPECT_EQ(mallocs - before, 1);  // the archive and its table, together
    char buffer[1000];
    // Counted afresh, so that nothing the checks above may allocate is blamed on the reads.
    const long opened = mallocs;
    // The buffer is on the stack and the loop makes no checks of its own, so a rise in the count
    // would come from the reader. Passing null for `got` leaves out the length, which is not
    // needed here.
    for (std::uint32_t k = 0; k < 100; ++k) vorlen_dat_read(dat.get(), k, 0, buffer, sizeof buffer, nullptr);
    EXPECT_EQ(mallocs, opened);
}

#endif

}  // namespace
