// Every file operation of Open, Save, Replace, Extract and Relist made to fail in
// turn, one per run: the user's files stay byte for byte as they were,
// nothing temporary is left behind, the table keeps what the command's rules
// say, and the message names the failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "EntryFiles.h"
#include "Failure.h"
#include "FileFaults.h"
#include "FolderPack.h"
#include "TableLists.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

// One fault at the `target`-th operation; Record only lists the operations.
// On a file system without the renames that swap or refuse to replace, those
// answer EINVAL and are no operation of their own: their fallbacks are.
struct OneFault : faults::Plan {
    enum class Mode { Record, Errno, NothingMoves, HalfMoves };
    Mode mode = Mode::Record;
    bool withoutRenameFlags = false;
    int target = -1;
    int err = 0;
    int calls = 0;
    bool armed = false;
    std::vector<faults::Op> seen;

    int before(faults::Op op, const std::string&) override {
        if (withoutRenameFlags && (op == faults::Op::RenameIfAbsent || op == faults::Op::Exchange))
            return EINVAL;
        const int index = calls++;
        if (mode == Mode::Record) seen.push_back(op);
        if (index != target) return 0;
        if (mode == Mode::Errno) return err;
        armed = true;
        return 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override {
        if (!armed) return count;
        armed = false;
        return mode == Mode::NothingMoves ? 0 : std::max<std::size_t>(1, count / 2);
    }
};

struct Installed {
    explicit Installed(faults::Plan* plan) { faults::install(plan); }
    ~Installed() { faults::install(nullptr); }
};

// Every file under the folder by relative path, with its size and a digest of
// its bytes (short enough to read in a failure message).
std::map<std::string, std::string> snapshot(const test::TempFolder& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string relative = std::filesystem::relative(e.path(), dir.path()).string();
        if (!e.is_regular_file()) {
            files[relative] = "folder";
            continue;
        }
        const std::string bytes = test::readFile(e.path().string());
        files[relative] =
            std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

// The table with the folder's path taken out, so runs in different folders compare.
std::vector<std::string> describe(const EntryTable& t, const test::TempFolder& dir) {
    std::vector<std::string> out;
    auto put = [&](std::string text) {
        for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;)
            text.replace(at, dir.path().size(), "<dir>");
        out.push_back(std::move(text));
    };
    for (const auto& list : test::tableLists(t)) {
        std::string rows;
        for (const auto& row : list) rows += row + "|";
        put(rows);
    }
    std::string disk;
    for (int row : t.diskRows().rows()) disk += std::to_string(row) + ",";
    put(disk);
    put(t.ArquivoAtual());
    put(t.SemNome() ? "unnamed" : "named");
    return out;
}

// Three entries, one of them empty and one with a code the table shows as "---"
// and long enough to be copied by the kernel.
const std::string kArchive = test::handArchive({{2, "\xA1\xA2\xA3"}, {0, ""}, {7, std::string(70000, 'z')}});
const std::string kListing = "LOGO_BMP\r\nVAZIO\r\nSETE\r\n";

struct Scenario {
    const char* name;
    std::function<void(const test::TempFolder&, EntryTable&)> setUp;
    std::function<Notice(const test::TempFolder&, EntryTable&)> run;
};

void archiveFiles(const test::TempFolder& dir) {
    test::writeFile(dir / "a.dat", kArchive);
    test::writeFile(dir / "a.inc", kListing);
    std::filesystem::create_directory(dir / "add");
    test::writeFile(dir / "add/novo.wav", std::string(5000, 'w'));
    std::filesystem::create_directory(dir / "out");
}

const Scenario kScenarios[] = {
    {"save onto the archive it came from",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         openArchive(t, dir / "a.dat");
         Remove(t, 0);
         addFile(t, dir / "add/novo.wav");
     },
     [](const test::TempFolder&, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual());
     }},
    {"save of an unchanged archive onto itself, its entries where they stood",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         openArchive(t, dir / "a.dat");
     },
     [](const test::TempFolder&, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual());
     }},
    {"replace, move and rename, then save onto the archive",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         openArchive(t, dir / "a.dat");
         replaceEntryFile(t, 0, dir / "add/novo.wav");
         moveEntryTo(t, 2, 0);
         renameEntryTo(t, 1, "CORAÇÃO", false);
     },
     [](const test::TempFolder&, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual());
     }},
    {"rename, then save: the listing alone is written",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         openArchive(t, dir / "a.dat");
         renameEntryTo(t, 2, "SETE_NOVO", false);
     },
     [](const test::TempFolder&, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual());
     }},
    {"replace of an entry shown as ---, its code read from the archive",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         test::writeFile(dir / "add/sem-tipo", "x");
         openArchive(t, dir / "a.dat");
     },
     [](const test::TempFolder& dir, EntryTable& t) { return replaceEntryFile(t, 2, dir / "add/sem-tipo"); }},
    {"save as over another archive",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         test::writeFile(dir / "out/b.dat", test::kExampleArchive);
         test::writeFile(dir / "out/b.inc", test::kExampleListing);
         openArchive(t, dir / "a.dat");
         addFile(t, dir / "add/novo.wav");
     },
     [](const test::TempFolder& dir, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), dir / "out/b.dat");
     }},
    {"first save of an unnamed table",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         addFile(t, dir / "add/novo.wav");
         addFile(t, dir / "a.inc");
     },
     [](const test::TempFolder& dir, EntryTable& t) {
         return SalvaArquivo(t, t.ArquivoAtual(), dir / "out/n.dat");
     }},
    {"extract over an existing file",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         test::writeFile(dir / "out/dest.bin", "old bytes");
         openArchive(t, dir / "a.dat");
     },
     [](const test::TempFolder& dir, EntryTable& t) { return Extract(t, 2, dir / "out/dest.bin"); }},
    {"extract by name into a folder, as a new file",
     [](const test::TempFolder& dir, EntryTable&) { archiveFiles(dir); },
     [](const test::TempFolder& dir, EntryTable&) {
         auto image = std::get<ArchiveImage>(LeArquivo(dir / "a.dat"));
         EntryFolder folder(dir / "out", image.stamp, image.listingPath);
         folder.write("SETE", image.archive, image.offsets[2], image.sizes[2], false);
         folder.sync();
         return Notice::none();
     }},
    {"extract by name into a folder, over an existing file",
     [](const test::TempFolder& dir, EntryTable&) {
         archiveFiles(dir);
         test::writeFile(dir / "out/SETE", "old bytes");
     },
     [](const test::TempFolder& dir, EntryTable&) {
         auto image = std::get<ArchiveImage>(LeArquivo(dir / "a.dat"));
         EntryFolder folder(dir / "out", image.stamp, image.listingPath);
         folder.write("SETE", image.archive, image.offsets[2], image.sizes[2], true);
         folder.sync();
         return Notice::none();
     }},
    {"open with a listing in other letter case over an edited table",
     [](const test::TempFolder& dir, EntryTable& t) {
         archiveFiles(dir);
         test::writeFile(dir / "out/c.dat", kArchive);
         test::writeFile(dir / "out/C.INC", kListing);
         openArchive(t, dir / "a.dat");
         Remove(t, 1);
         addFile(t, dir / "add/novo.wav");
     },
     [](const test::TempFolder& dir, EntryTable& t) { return openArchive(t, dir / "out/c.dat"); }},
    {"relist over a listing in other letter case",
     [](const test::TempFolder& dir, EntryTable&) {
         archiveFiles(dir);
         test::writeFile(dir / "out/c.dat", kArchive);
         test::writeFile(dir / "out/C.INC", "lost\r\n");
     },
     [](const test::TempFolder& dir, EntryTable&) { return relistArchive(dir / "out/c.dat", true).notice; }},
    {"unpack into a new folder", [](const test::TempFolder& dir, EntryTable&) { archiveFiles(dir); },
     [](const test::TempFolder& dir, EntryTable&) {
         const Unpacking unpacking = unpackArchive(dir / "a.dat", dir / "out/u", false);
         return unpacking.done() ? Notice::none() : Notice::warning("not unpacked");
     }},
    {"pack a folder over an existing archive",
     [](const test::TempFolder& dir, EntryTable&) {
         archiveFiles(dir);
         test::writeFile(dir / "add/manifesto.txt", "NOVO_WAV\t4\tnovo.wav\n\t9\tnovo.wav\n");
         test::writeFile(dir / "out/p.dat", test::kExampleArchive);
         test::writeFile(dir / "out/p.inc", test::kExampleListing);
     },
     [](const test::TempFolder& dir, EntryTable&) {
         return packFolder(dir / "add", dir / "out/p.dat").notice;
     }},
};

struct Outcome {
    std::string failure;  // empty when the command returned
    Notice notice;
    std::map<std::string, std::string> files;
    std::vector<std::string> table;
};

struct FaultRun {
    std::map<std::string, std::string> filesBefore;
    std::vector<std::string> tableBefore;
    Outcome after;
};

// The user's files, without the temporary files a command may leave behind
// when it cannot remove them.
// What a file that cannot be removed leaves: a temporary file, or a save's
// record after both files took their places, which the next reader drops.
std::map<std::string, std::string> withoutTemporaries(std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& file) {
        const std::string name = std::filesystem::path(file.first).filename();
        return name.starts_with('.') && name.find(".vorlen-") != std::string::npos &&
               (name.ends_with(".tmp") || name.ends_with(".vorlen-save"));
    });
    return files;
}

FaultRun runOnce(const Scenario& s, OneFault& plan) {
    test::TempFolder dir;
    EntryTable table;
    s.setUp(dir, table);
    FaultRun run;
    run.filesBefore = snapshot(dir);
    run.tableBefore = describe(table, dir);
    {
        Installed installed(&plan);
        try {
            run.after.notice = s.run(dir, table);
        } catch (const Failure& f) {
            run.after.failure = f.message();
        }
    }
    run.after.files = snapshot(dir);
    run.after.table = describe(table, dir);
    return run;
}

struct ErrnoCase {
    int err;
    const char* message;
};
const ErrnoCase kErrnos[] = {
    {ENOENT, "File not found"},     {ENOTDIR, "Invalid filename"}, {EMFILE, "Too many open files"},
    {EACCES, "File access denied"}, {EROFS, "File access denied"}, {ENOSPC, "Disk full"},
    {EIO, "I/O error 5"},
};

const char* opName(faults::Op op) {
    static const char* names[] = {"open",
                                  "seek",
                                  "read",
                                  "write",
                                  "copy",
                                  "size",
                                  "sync",
                                  "close",
                                  "rename",
                                  "lock",
                                  "rename if absent",
                                  "exchange",
                                  "link",
                                  "remove",
                                  "mode",
                                  "owner",
                                  "make folder",
                                  "list",
                                  "status",
                                  "write-back",
                                  "folder sync"};
    static_assert(std::size(names) == static_cast<std::size_t>(faults::Op::FolderSync) + 1);
    return names[static_cast<int>(op)];
}

// What a fault does to a command that otherwise succeeds.
enum class Effect {
    // The command fails with the errno's message; files and table as before.
    Fails,
    // The same, but the first file of a pair is already replaced for good: a
    // file system that cannot swap files replaces the pair one at a time.
    FailsAfterTheFirstOfAPair,
    // The command completes as in a clean run: what it cannot remove or give
    // its owner is left as made, a swap with a file gone meanwhile becomes a
    // rename.
    PassesOver,
    // The answer that nothing stands there, true of some other world: the
    // command acts on it, but no file of the user's ends other than as before
    // or as a clean run leaves it.
    NothingThere,
};

Effect effectOf(faults::Op op, int err) {
    switch (op) {
        case faults::Op::Owner:
        case faults::Op::Remove:
        case faults::Op::FolderSync:
            return Effect::PassesOver;
        case faults::Op::Exchange:
            return err == ENOENT ? Effect::PassesOver : Effect::Fails;
        case faults::Op::Status:
        case faults::Op::List:
            return err == ENOENT || err == ENOTDIR ? Effect::NothingThere : Effect::Fails;
        default:
            return Effect::Fails;
    }
}

// True when every file the user had is as it was or as a clean run leaves it.
bool noFileDamaged(const FaultRun& run, const FaultRun& clean) {
    for (const auto& [path, bytes] : run.filesBefore) {
        const auto now = run.after.files.find(path);
        const auto cleanNow = clean.after.files.find(path);
        if (now == run.after.files.end()) return false;
        if (now->second != bytes && (cleanNow == clean.after.files.end() || now->second != cleanNow->second))
            return false;
    }
    return true;
}

std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

void expectEffect(Effect effect, const FaultRun& run, const FaultRun& clean, const std::string& message,
                  const std::string& where) {
    switch (effect) {
        case Effect::Fails:
            EXPECT_EQ(run.after.failure, message) << where;
            EXPECT_EQ(run.after.files, run.filesBefore) << where;
            EXPECT_EQ(run.after.table, run.tableBefore) << where;
            break;
        case Effect::FailsAfterTheFirstOfAPair:
            EXPECT_EQ(run.after.failure, message) << where;
            EXPECT_TRUE(noFileDamaged(run, clean)) << where;
            EXPECT_EQ(namesOf(run.after.files), namesOf(run.filesBefore)) << where;
            EXPECT_EQ(run.after.table, run.tableBefore) << where;
            break;
        case Effect::PassesOver:
            EXPECT_EQ(run.after.failure, "") << where;
            EXPECT_EQ(withoutTemporaries(run.after.files), clean.after.files) << where;
            EXPECT_EQ(run.after.table, clean.after.table) << where;
            break;
        case Effect::NothingThere:
            EXPECT_TRUE(noFileDamaged(run, clean)) << where;
            break;
    }
}

}  // namespace

TEST(CommandFaults, EveryOperationFailingLeavesTheUsersFilesAndTable) {
    for (const bool withoutRenameFlags : {false, true})
        for (const Scenario& s : kScenarios) {
            const std::string name =
                std::string(s.name) + (withoutRenameFlags ? ", without rename flags" : "");
            OneFault recorder;
            recorder.withoutRenameFlags = withoutRenameFlags;
            const FaultRun clean = runOnce(s, recorder);
            ASSERT_EQ(clean.after.failure, "") << name;
            ASSERT_EQ(clean.after.notice.kind == Notice::Kind::Warning, false) << name;
            ASSERT_FALSE(recorder.seen.empty()) << name;
            const auto firstCommit =
                std::find(recorder.seen.begin(), recorder.seen.end(), faults::Op::Rename);

            for (int i = 0; i < static_cast<int>(recorder.seen.size()); ++i) {
                const faults::Op op = recorder.seen[static_cast<std::size_t>(i)];
                const bool transfers =
                    op == faults::Op::Read || op == faults::Op::Write || op == faults::Op::Copy;
                std::vector<std::pair<OneFault, std::string>> faults;
                for (const auto& e : kErrnos) {
                    OneFault f;
                    f.mode = OneFault::Mode::Errno;
                    f.withoutRenameFlags = withoutRenameFlags;
                    f.target = i;
                    f.err = e.err;
                    faults.emplace_back(f, e.message);
                }
                if (transfers) {
                    OneFault f;
                    f.mode = OneFault::Mode::NothingMoves;
                    f.withoutRenameFlags = withoutRenameFlags;
                    f.target = i;
                    faults.emplace_back(f, op == faults::Op::Write ? "Disk full" : "Read beyond end of file");
                }
                for (auto& [fault, message] : faults) {
                    const FaultRun run = runOnce(s, fault);
                    const std::string where = name + ", operation " + std::to_string(i) + " (" + opName(op) +
                                              "), expecting \"" + message + "\"";
                    Effect effect =
                        fault.mode == OneFault::Mode::Errno ? effectOf(op, fault.err) : Effect::Fails;
                    if (effect == Effect::Fails && withoutRenameFlags &&
                        i > firstCommit - recorder.seen.begin())
                        effect = Effect::FailsAfterTheFirstOfAPair;
                    expectEffect(effect, run, clean, message, where);
                }
                if (transfers) {
                    // A transfer that moves only part of its bytes at a time is no fault.
                    OneFault half;
                    half.mode = OneFault::Mode::HalfMoves;
                    half.withoutRenameFlags = withoutRenameFlags;
                    half.target = i;
                    const FaultRun run = runOnce(s, half);
                    const std::string where = name + ", half of operation " + std::to_string(i);
                    EXPECT_EQ(run.after.failure, "") << where;
                    EXPECT_EQ(run.after.files, clean.after.files) << where;
                    EXPECT_EQ(run.after.table, clean.after.table) << where;
                }
            }
        }
}

TEST(CommandFaults, FileSystemsWithoutRenameFlagsTakeTheFallbacks) {
    const auto opsOf = [](const char* name) {
        const Scenario* s = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                                         [&](const Scenario& c) { return std::string(c.name) == name; });
        OneFault recorder;
        recorder.withoutRenameFlags = true;
        EXPECT_EQ(runOnce(*s, recorder).after.failure, "") << name;
        return recorder.seen;
    };
    // A link stands in for the rename that may not replace; plain renames for the swaps.
    const auto extract = opsOf("extract by name into a folder, as a new file");
    EXPECT_EQ(std::count(extract.begin(), extract.end(), faults::Op::Link), 1);
    const auto save = opsOf("save onto the archive it came from");
    EXPECT_EQ(std::count(save.begin(), save.end(), faults::Op::Rename), 2);
}
