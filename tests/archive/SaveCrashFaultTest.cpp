// A save killed with SIGKILL just before each of its file operations in turn,
// or part way through its data: the previous archive and listing survive
// whole until the new ones take their place. Only the two renames at the end
// are not one step together; a kill between them leaves the new archive
// beside the previous listing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "ArchiveCommands.h"
#include "ArchiveLock.h"
#include "FileFaults.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

struct Recorder : faults::Plan {
    std::vector<faults::Op> ops;
    int before(faults::Op op, const std::string&) override {
        ops.push_back(op);
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
};

struct KillAt : faults::Plan {
    int target;
    int calls = 0;
    explicit KillAt(int k) : target(k) {}
    int before(faults::Op, const std::string&) override {
        if (calls++ == target) ::raise(SIGKILL);
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
};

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

TEST(SaveCrash, KilledBeforeEachOperationLeavesOneWholeArchive) {
    test::TempFolder dir;
    test::writeFile(dir / "big.wav", std::string(16 << 20, 'w'));

    // What a save does, and what it leaves when it completes.
    previousFiles(dir);
    Recorder recorder;
    save(dir, &recorder);
    const std::string newArchive = test::readFile(dir / "a.dat");
    const std::string newListing = test::readFile(dir / "a.inc");
    ASSERT_EQ(newListing, kOldListing + "BIG_WAV\r\n");
    // The archive's rename comes first, the listing's last; what follows
    // them only clears away the previous files.
    std::vector<int> renames;
    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        const faults::Op op = recorder.ops[static_cast<std::size_t>(k)];
        if (op == faults::Op::Rename || op == faults::Op::Exchange) renames.push_back(k);
    }
    ASSERT_EQ(renames.size(), 2u);
    const int archiveRename = renames[0];
    const int listingRename = renames[1];

    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        previousFiles(dir);
        const pid_t child = ::fork();
        if (child == 0) {
            KillAt killer(k);
            save(dir, &killer);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "operation " << k;

        const std::string archive = test::readFile(dir / "a.dat");
        const std::string listing = test::readFile(dir / "a.inc");
        if (k <= archiveRename) {
            // Up to the archive's rename: the previous pair, which still opens.
            EXPECT_EQ(archive, kOldArchive) << "operation " << k;
            EXPECT_EQ(listing, kOldListing) << "operation " << k;
            EntryTable reopened;
            EXPECT_EQ(openArchive(reopened, dir / "a.dat"), Notice::none()) << "operation " << k;
            EXPECT_EQ(reopened.count(), 2) << "operation " << k;
        } else if (k > listingRename) {
            EXPECT_EQ(archive, newArchive) << "operation " << k;
            EXPECT_EQ(listing, newListing) << "operation " << k;
        } else {
            // Between the two renames: the new archive, the previous listing,
            // which Open refuses by their line count rather than misnaming.
            EXPECT_EQ(archive, newArchive) << "operation " << k;
            EXPECT_EQ(listing, kOldListing) << "operation " << k;
            EntryTable reopened;
            EXPECT_EQ(openArchive(reopened, dir / "a.dat"),
                      Notice::warning("Erro! A listagem tem 2 linhas, mas o arquivo tem 3 entradas!"))
                << "operation " << k;
        }
        // What a killed save may leave is its own temporary files, and nothing
        // of the user's is among them.
        for (const auto& name : test::namesIn(dir.path())) {
            if (name == "a.dat" || name == "a.inc" || name == "big.wav") continue;
            EXPECT_TRUE(name.find(".vorlen-") != std::string::npos && name.size() > 4 &&
                        name.compare(name.size() - 4, 4, ".tmp") == 0)
                << "operation " << k << " left " << name;
            std::filesystem::remove(dir / name);
        }
    }
}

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

namespace {

// Forks a run of `work` killed just before operation `k`; true when the kill came.
bool killedAt(int k, const std::function<void(faults::Plan*)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        KillAt killer(k);
        work(&killer);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Removes what a killed save may leave, its own temporary files; fails on
// anything else but the pair.
void expectOnlyTemporariesBeside(const test::TempFolder& dir, int k) {
    for (const auto& name : test::namesIn(dir.path())) {
        if (name == "a.dat" || name == "a.inc" || name == "new.bmp") continue;
        EXPECT_TRUE(name.find(".vorlen-") != std::string::npos && name.ends_with(".tmp"))
            << "operation " << k << " left " << name;
        std::filesystem::remove(dir / name);
    }
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A rename's save writes the listing alone: killed anywhere, the archive is
// the very file it was, and the listing the previous or the new one, whole.
TEST(SaveCrash, ARenameKilledAnywhereLeavesTheArchiveAlone) {
    test::TempFolder dir;
    const auto rename = [&](faults::Plan* plan) {
        EntryTable table;
        openArchive(table, dir / "a.dat");
        renameEntryTo(table, 1, "CORAÇÃO", false);
        faults::install(plan);
        SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
        faults::install(nullptr);
    };
    previousFiles(dir);
    const ino_t archiveInode = inodeOf(dir / "a.dat");
    Recorder recorder;
    rename(&recorder);
    const std::string newListing = "LOGO_BMP\r\nCORA\xC7\xC3O\r\n";
    ASSERT_EQ(test::readFile(dir / "a.inc"), newListing);
    ASSERT_EQ(inodeOf(dir / "a.dat"), archiveInode);

    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        previousFiles(dir);
        ASSERT_TRUE(killedAt(k, rename)) << "operation " << k;
        EXPECT_EQ(inodeOf(dir / "a.dat"), archiveInode) << "operation " << k;
        EXPECT_EQ(test::readFile(dir / "a.dat"), kOldArchive) << "operation " << k;
        const std::string listing = test::readFile(dir / "a.inc");
        EXPECT_TRUE(listing == kOldListing || listing == newListing) << "operation " << k;
        EntryTable reopened;
        EXPECT_EQ(openArchive(reopened, dir / "a.dat"), Notice::none()) << "operation " << k;
        expectOnlyTemporariesBeside(dir, k);
    }
}

// Replace and move rewrite the archive as Add's save does: up to the
// archive's rename the previous pair stands, after the listing's the new one.
// Between the two the new archive stands beside the previous listing; with
// as many entries as before, nothing tells Open so.
TEST(SaveCrash, AReplaceAndMoveKilledAnywhereLeaveOneWholeArchive) {
    test::TempFolder dir;
    test::writeFile(dir / "new.bmp", std::string(4 << 20, 'n'));
    const auto edit = [&](faults::Plan* plan) {
        EntryTable table;
        openArchive(table, dir / "a.dat");
        replaceEntryFile(table, 0, dir / "new.bmp");
        moveEntryTo(table, 1, 0);
        faults::install(plan);
        SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
        faults::install(nullptr);
    };
    previousFiles(dir);
    Recorder recorder;
    edit(&recorder);
    const std::string newArchive = test::handArchive({{3, "\xB1\xB2"}, {2, std::string(4 << 20, 'n')}});
    const std::string newListing = "TEMA_MID\r\nLOGO_BMP\r\n";
    ASSERT_EQ(test::readFile(dir / "a.dat"), newArchive);
    ASSERT_EQ(test::readFile(dir / "a.inc"), newListing);
    std::vector<int> renames;
    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        const faults::Op op = recorder.ops[static_cast<std::size_t>(k)];
        if (op == faults::Op::Rename || op == faults::Op::Exchange) renames.push_back(k);
    }
    ASSERT_EQ(renames.size(), 2u);

    for (int k = 0; k < static_cast<int>(recorder.ops.size()); ++k) {
        previousFiles(dir);
        ASSERT_TRUE(killedAt(k, edit)) << "operation " << k;
        const std::string archive = test::readFile(dir / "a.dat");
        const std::string listing = test::readFile(dir / "a.inc");
        if (k <= renames[0]) {
            EXPECT_EQ(archive, kOldArchive) << "operation " << k;
            EXPECT_EQ(listing, kOldListing) << "operation " << k;
        } else if (k > renames[1]) {
            EXPECT_EQ(archive, newArchive) << "operation " << k;
            EXPECT_EQ(listing, newListing) << "operation " << k;
        } else {
            EXPECT_EQ(archive, newArchive) << "operation " << k;
            EXPECT_EQ(listing, kOldListing) << "operation " << k;
        }
        expectOnlyTemporariesBeside(dir, k);
    }
}
