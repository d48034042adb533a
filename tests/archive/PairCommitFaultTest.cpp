// Every writer of the pair killed just before each of its file operations in
// turn, and cut short by a power loss at each of them: whatever the
// instant, the next program that reads the pair sees exactly the previous
// pair or exactly the new one, and the next writer leaves no temporary file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ArchiveCheck.h"
#include "ArchiveLock.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "FileFaults.h"
#include "FolderPack.h"
#include "KillPlans.h"
#include "SaveIntent.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using test::KillAt;
using test::Recorder;

std::map<std::string, ino_t> namesAndInodes(const std::string& folder) {
    std::map<std::string, ino_t> names;
    for (const auto& name : test::namesIn(folder)) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names[name] = st.st_ino;
    }
    return names;
}

// Cuts the power just before operation `k`: every write and rename in
// `folder` that no flush has made durable is undone, as a file system that
// keeps only what fsync promised would, and the process dies. A flushed file
// keeps the bytes it had at its flush; a flushed folder the names it had at
// its flush, each naming the same inode as then.
struct PowerCutAt : faults::Plan {
    int target;
    int calls = 0;
    std::string folder;
    std::map<std::string, ino_t> durableNames;
    std::map<ino_t, std::string> durableBytes;

    PowerCutAt(int k, std::string dir) : target(k), folder(std::move(dir)) {
        durableNames = namesAndInodes(folder);
        for (const auto& [name, inode] : durableNames)
            durableBytes[inode] = test::readFile(folder + "/" + name);
    }

    int before(faults::Op, const std::string&) override {
        if (calls++ == target) cut();
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
    void flushing(int fd) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            struct stat ours {};
            if (::stat(folder.c_str(), &ours) == 0 && ours.st_ino == st.st_ino)
                durableNames = namesAndInodes(folder);
        } else {
            // Read through a descriptor of our own: the writer's may be write-only.
            durableBytes[st.st_ino] = test::readFile("/proc/self/fd/" + std::to_string(fd));
        }
    }

    [[noreturn]] void cut() {
        // Every name is moved aside, keeping its inode, then the durable
        // names are put back on their inodes (or on new files where the
        // inode is gone), holding their durable bytes.
        std::map<ino_t, std::string> aside;
        for (const auto& [name, inode] : namesAndInodes(folder)) {
            const std::string held = folder + "/.cut-" + std::to_string(inode) + "-" + name;
            std::filesystem::rename(folder + "/" + name, held);
            aside[inode] = held;
        }
        for (const auto& [name, inode] : durableNames) {
            const std::string path = folder + "/" + name;
            if (const auto it = aside.find(inode); it != aside.end()) {
                std::filesystem::rename(it->second, path);
                aside.erase(it);
            }
            const auto bytes = durableBytes.find(inode);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                << (bytes == durableBytes.end() ? std::string() : bytes->second);
        }
        for (const auto& [inode, held] : aside) std::filesystem::remove(held);
        ::raise(SIGKILL);
        ::_exit(1);
    }
};

// Runs `work` in a child with `plan`; true when the child was killed.
bool diesWith(faults::Plan& plan, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        faults::install(&plan);
        work();
        faults::install(nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

const std::string kOldArchive = test::handArchive({{2, "\xA1\xA2\xA3"}, {4, "wave"}, {3, "\xB1\xB2"}});
const std::string kOldListing = "A_BMP\r\nB_WAV\r\nC_MID\r\n";

struct Pair {
    std::string archive;  // empty: no pair at all
    std::string listing;
    bool operator==(const Pair&) const = default;
};

Pair pairAt(const test::TempFolder& dir) {
    if (!test::exists(dir / "j.dat")) return {};
    return {test::readFile(dir / "j.dat"), test::readFile(dir / "j.inc")};
}

// The previous pair, and nothing else of a save's beside it.
void lay(const test::TempFolder& dir, const Pair& pair) {
    for (const auto& name : test::namesIn(dir.path()))
        if (name.starts_with(".") || name == "j.dat" || name == "j.inc") std::filesystem::remove(dir / name);
    if (pair.archive.empty()) return;
    test::writeFile(dir / "j.dat", pair.archive);
    test::writeFile(dir / "j.inc", pair.listing);
}

// A command of vorlen-dat's kind: the writers' lock, the table, the edit,
// the save onto the archive.
std::function<void()> edit(const test::TempFolder& dir, const std::function<void(EntryTable&)>& change) {
    return [&dir, change] {
        const std::string path = dir / "j.dat";
        const auto lock = ArchiveLock::acquire(path);
        EntryTable table;
        openArchive(table, path, &*lock);
        change(table);
        SalvaArquivo(table, path, path, {}, &*lock);
    };
}

struct Writer {
    const char* name;
    std::function<std::function<void()>(const test::TempFolder&)> make;
    bool pairBefore = true;
};

std::vector<Writer> writers() {
    return {
        {"window save after add",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] {
                 EntryTable table;
                 openArchive(table, dir / "j.dat");
                 addFile(table, dir / "in/novo.bmp");
                 SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual());
             });
         }},
        {"save as onto another pair",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] {
                 EntryTable table;
                 openArchive(table, dir / "in/other.dat");
                 SalvaArquivo(table, table.ArquivoAtual(), dir / "j.dat");
             });
         }},
        {"add",
         [](const test::TempFolder& dir) {
             return edit(dir, [&dir](EntryTable& t) { addFile(t, dir / "in/novo.bmp"); });
         }},
        {"remove",
         [](const test::TempFolder& dir) { return edit(dir, [](EntryTable& t) { Remove(t, 0); }); }},
        {"replace",
         [](const test::TempFolder& dir) {
             return edit(dir, [&dir](EntryTable& t) { replaceEntryFile(t, 1, dir / "in/novo.wav"); });
         }},
        {"rename",
         [](const test::TempFolder& dir) {
             return edit(dir, [](EntryTable& t) { renameEntryTo(t, 1, "SOM", false); });
         }},
        {"move",
         [](const test::TempFolder& dir) { return edit(dir, [](EntryTable& t) { moveEntryTo(t, 0, 2); }); }},
        {"create over the pair",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] {
                 const std::string path = dir / "j.dat";
                 const auto lock = ArchiveLock::acquire(path);
                 EntryTable table;
                 addFile(table, dir / "in/novo.bmp");
                 addFile(table, dir / "in/novo.wav");
                 SalvaArquivo(table, {}, path, {}, &*lock);
             });
         }},
        {"create a new pair",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] {
                 EntryTable table;
                 addFile(table, dir / "in/novo.bmp");
                 SalvaArquivo(table, {}, dir / "j.dat");
             });
         },
         false},
        {"pack",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] { packFolder(dir / "in/unpacked", dir / "j.dat"); });
         }},
        {"relist",
         [](const test::TempFolder& dir) {
             return std::function<void()>([&dir] { relistArchive(dir / "j.dat", true); });
         }},
    };
}

// What every reader sees of the pair: check, Open (list), Extract. Check
// comes first, for it finishes nothing: it names an interrupted save.
Pair readersAgree(const test::TempFolder& dir, const Pair& before, const Pair& after,
                  const std::string& where) {
    if (test::exists(dir / "j.dat")) {
        const CheckReport report = checkArchive(dir / "j.dat");
        const bool interrupted =
            std::any_of(report.problems.begin(), report.problems.end(),
                        [](const auto& p) { return p.kind == CheckProblem::Kind::InterruptedSave; });
        // Without a record, the pair check reads is whole: a temporary file
        // left beside it is all there may be to say.
        if (!interrupted) {
            const Pair now = pairAt(dir);
            EXPECT_TRUE(now == before || now == after) << where << ": check saw a mixed pair";
            for (const auto& p : report.problems)
                EXPECT_EQ(p.kind, CheckProblem::Kind::LeftoverTemporary) << where << ": " << problemText(p);
        }
    }
    EntryTable table;
    const bool opens = test::failureOf([&] {
                           EXPECT_EQ(openArchive(table, dir / "j.dat"), Notice::none()) << where;
                       }) == "no failure";
    const Pair now = pairAt(dir);
    EXPECT_TRUE(now == before || now == after) << where << ": the pair is neither the old nor the new one";
    EXPECT_FALSE(saveInterrupted(dir / "j.dat")) << where << ": the record outlived a reader";
    if (!opens) {
        EXPECT_TRUE(before.archive.empty() && now.archive.empty()) << where << ": Open failed";
        return now;
    }
    if (table.count() > 0) {
        const int last = table.count() - 1;
        EXPECT_EQ(Extract(table, last, dir / "out/last"), Notice::information(msg::kExtracted)) << where;
        const std::string expected =
            now.archive.substr(now.archive.size() - static_cast<std::size_t>(table.ListTamanho().at(last)));
        EXPECT_EQ(test::readFile(dir / "out/last"), expected) << where;
    }
    return now;
}

// After the next writer of the pair, nothing but the pair and what the
// test put there stands in the folder.
void nextWriterLeavesNoTemporary(const test::TempFolder& dir, const std::string& where) {
    if (!test::exists(dir / "j.dat")) return;
    ASSERT_TRUE(ArchiveLock::acquire(dir / "j.dat")) << where;
    for (const auto& name : test::namesIn(dir.path()))
        EXPECT_TRUE(name == "j.dat" || name == "j.inc" || name == "in" || name == "out")
            << where << " left " << name;
}

// The reproduction a user met: a move killed between the archive's rename
// and the listing's. The new pair, as the move leaves it when left to run.
Pair moveKilledBetweenItsRenames(const test::TempFolder& dir) {
    const auto work = writers()[6].make(dir);  // move
    lay(dir, {kOldArchive, kOldListing});
    Recorder seen;
    faults::install(&seen);
    work();
    faults::install(nullptr);
    const Pair after = pairAt(dir);
    const int listingRename = seen.last(faults::Op::Rename);
    EXPECT_GE(listingRename, 0);
    lay(dir, {kOldArchive, kOldListing});
    KillAt killer(listingRename);
    EXPECT_TRUE(diesWith(killer, work));
    return after;
}

class PairCommit : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        test::writeFile(dir / "in/novo.bmp", "BM-new-picture");
        test::writeFile(dir / "in/novo.wav", "RIFF-new-sound-longer");
        test::writeFile(dir / "in/other.dat", test::handArchive({{1, "pcx"}, {0, ""}}));
        test::writeFile(dir / "in/other.inc", "OUTRO_PCX\r\nVAZIO\r\n");
        std::filesystem::create_directories(dir / "in/unpacked");
        test::writeFile(dir / "in/unpacked/X.bmp", "BMx");
        test::writeFile(dir / "in/unpacked/manifesto.txt", "X_BMP\t2\tX.bmp\n");
    }
    test::TempFolder dir;
};

// Every writer cut short before each of its operations in turn by the plan
// `cutAt(k)` makes; after each cut every reader sees the old pair or the new.
void cutEveryWriterEverywhere(const test::TempFolder& dir, const std::string& how,
                              const std::function<std::unique_ptr<faults::Plan>(int)>& cutAt) {
    for (const Writer& writer : writers()) {
        const Pair before = writer.pairBefore ? Pair{kOldArchive, kOldListing} : Pair{};
        const auto work = writer.make(dir);
        lay(dir, before);
        Recorder recorder;
        faults::install(&recorder);
        work();
        faults::install(nullptr);
        const Pair after = pairAt(dir);
        ASSERT_NE(after, before) << writer.name;

        for (int k = 0; k < recorder.count(); ++k) {
            const std::string where =
                std::string(writer.name) + ", " + how + " before operation " + std::to_string(k);
            lay(dir, before);
            const auto plan = cutAt(k);
            ASSERT_TRUE(diesWith(*plan, work)) << where;
            readersAgree(dir, before, after, where);
            nextWriterLeavesNoTemporary(dir, where);
        }
    }
}

TEST_F(PairCommit, AWriterKilledAnywhereLeavesTheOldPairOrTheNew) {
    cutEveryWriterEverywhere(dir, "killed", [](int k) { return std::make_unique<KillAt>(k); });
}

TEST_F(PairCommit, APowerLossAnywhereLeavesTheOldPairOrTheNew) {
    cutEveryWriterEverywhere(dir, "power lost",
                             [this](int k) { return std::make_unique<PowerCutAt>(k, dir.path()); });
}

// A kill between the two renames of a move left every identifier naming
// another entry. The next reader finishes the move; check, before it, says
// what happened.
TEST_F(PairCommit, AMoveKilledBetweenItsRenamesIsFinishedByTheNextReader) {
    const Pair after = moveKilledBetweenItsRenames(dir);
    const CheckReport report = checkArchive(dir / "j.dat");
    ASSERT_FALSE(report.problems.empty());
    EXPECT_EQ(report.problems.front().kind, CheckProblem::Kind::InterruptedSave);
    EXPECT_EQ(report.problems.front().value, 1) << "the next program finishes it";
    for (const auto& p : report.problems)
        EXPECT_NE(p.kind, CheckProblem::Kind::LeftoverTemporary) << "the save's own files are not leftovers";

    const auto image = LeArquivo(dir / "j.dat");
    ASSERT_TRUE(std::holds_alternative<ArchiveImage>(image));
    EXPECT_EQ(std::get<ArchiveImage>(image).identifiers,
              (std::vector<std::string>{"B_WAV", "C_MID", "A_BMP"}));
    EXPECT_EQ(pairAt(dir), after);
}

// A reader that cannot write the folder cannot finish the save: it refuses,
// naming the interrupted save and how to finish it, and reads nothing.
TEST_F(PairCommit, AReaderThatCannotWriteTheFolderRefusesAndSaysHowToFinish) {
    moveKilledBetweenItsRenames(dir);

    // Renames in the folder refused as a read-only folder refuses them.
    struct ReadOnlyFolder : faults::Plan {
        int before(faults::Op op, const std::string&) override {
            return op == faults::Op::Rename || op == faults::Op::Remove ? EACCES : 0;
        }
        std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
    } readOnly;
    faults::install(&readOnly);
    const std::string failure = test::failureOf([&] { LeArquivo(dir / "j.dat"); });
    faults::install(nullptr);
    EXPECT_EQ(failure, interruptedSaveText(dir / "j.dat"));
    EXPECT_NE(failure.find("interrompido"), std::string::npos);
    EXPECT_NE(failure.find("vorlen-dat list"), std::string::npos);
    EXPECT_TRUE(saveInterrupted(dir / "j.dat"));
}

// A record that does not read back whole was cut short before the save's
// first rename: it is dropped, and the pair stays as it was.
TEST_F(PairCommit, ARecordCutShortIsDropped) {
    lay(dir, {kOldArchive, kOldListing});
    test::writeFile(dir / intentRecordName("j.dat"), "vorlen-save 1\narchive - 6a2e646174 2e");
    const auto image = LeArquivo(dir / "j.dat");
    EXPECT_TRUE(std::holds_alternative<ArchiveImage>(image));
    EXPECT_EQ(pairAt(dir), (Pair{kOldArchive, kOldListing}));
    EXPECT_FALSE(test::exists(dir / intentRecordName("j.dat")));
}

}  // namespace
