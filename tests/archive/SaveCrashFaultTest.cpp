// A save killed part way through its data, and a reader killed anywhere: the
// previous archive and listing survive whole, and no writer is kept waiting.
// (Kills at every operation of every writer: PairCommitFaultTest.)

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "ArchiveLock.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "FileFaults.h"
#include "KillPlans.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using test::KillAt;
using test::Recorder;

// Lets each write or kernel copy move a step of bytes at most, and kills the
// save before the first one after `bytes` of it: a kill part way through the
// data, at a point chosen in bytes rather than in time.
struct KillAfterBytes : faults::Plan {
    std::size_t bytes;
    std::size_t granted = 0;
    explicit KillAfterBytes(std::size_t b) : bytes(b) {}
    static bool movesData(faults::Op op) { return op == faults::Op::Write || op == faults::Op::Copy; }
    int before(faults::Op op, const std::string&) override {
        if (movesData(op) && granted >= bytes) ::raise(SIGKILL);
        return 0;
    }
    std::size_t shorten(faults::Op op, const std::string&, std::size_t count) override {
        if (!movesData(op)) return count;
        const std::size_t step = std::min<std::size_t>(count, 1 << 20);
        granted += step;
        return step;
    }
};

const std::string kOldArchive = test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}});
const std::string kOldListing = "LOGO_BMP\r\nTEMA_MID\r\n";

void previousFiles(const test::TempFolder& dir) {
    test::writeFile(dir / "a.dat", kOldArchive);
    test::writeFile(dir / "a.inc", kOldListing);
}

// Open, add a large file, save onto the archive.
void save(const test::TempFolder& dir, faults::Plan* plan) {
    EntryTable table;
    openArchive(table, dir / "a.dat");
    addFile(table, dir / "big.wav");
    faults::install(plan);
    SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
    faults::install(nullptr);
}

}  // namespace

TEST(SaveCrash, KilledPartWayLeavesThePreviousArchiveWhole) {
    test::TempFolder dir;
    constexpr std::size_t kBig = 16 << 20;
    constexpr std::size_t kNewSize = 14 + 15 + 5 + kBig;
    test::writeFile(dir / "big.wav", std::string(kBig, 'w'));
    for (const std::size_t bytes : {std::size_t{1}, kBig / 2, kBig / 16 * 15}) {
        previousFiles(dir);
        const pid_t child = ::fork();
        if (child == 0) {
            KillAfterBytes killer(bytes);
            save(dir, &killer);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << bytes;
        EXPECT_EQ(test::readFile(dir / "a.dat"), kOldArchive) << bytes;
        EXPECT_EQ(test::readFile(dir / "a.inc"), kOldListing) << bytes;
        // The new archive stood part written beside them.
        std::uintmax_t written = 0;
        for (const auto& name : test::namesIn(dir.path())) {
            if (name.find(".vorlen-") == std::string::npos) continue;
            written += std::filesystem::file_size(dir / name);
            std::filesystem::remove(dir / name);
        }
        EXPECT_GT(written, 0u) << bytes;
        EXPECT_LT(written, kNewSize) << bytes;
    }
    // Left to run, the same save puts the whole new archive in place.
    previousFiles(dir);
    save(dir, nullptr);
    EXPECT_EQ(test::readFile(dir / "a.dat").size(), kNewSize);
}

// A reader killed before each of its file operations, some while it holds
// the readers' lock: the kernel lets the lock go with the process, so the
// next writer gets it at once and the pair is as it was.
TEST(SaveCrash, AReaderKilledAnywhereKeepsNoWriterWaiting) {
    using namespace std::chrono_literals;
    test::TempFolder dir;
    previousFiles(dir);
    const auto read = [&](faults::Plan* plan) {
        EntryTable table;
        faults::install(plan);
        openArchive(table, dir / "a.dat");
        Extract(table, 0, dir / "out.bmp");
        faults::install(nullptr);
    };
    Recorder recorder;
    read(&recorder);
    ASSERT_NE(std::find(recorder.ops.begin(), recorder.ops.end(), faults::Op::Lock), recorder.ops.end());

    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        const pid_t child = ::fork();
        if (child == 0) {
            KillAt killer(k);
            read(&killer);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "operation " << k;
        EXPECT_TRUE(ArchiveLock::acquire(dir / "a.dat", 0ms)) << "operation " << k;
        EXPECT_EQ(test::readFile(dir / "a.dat"), kOldArchive) << "operation " << k;
        EXPECT_EQ(test::readFile(dir / "a.inc"), kOldListing) << "operation " << k;
    }
}
