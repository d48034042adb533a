// Another program holds the archive's lock beyond the patience, as
// `flock -x A.DAT sleep 25` does: every command that waits for it and gives
// up says that the archive is in use, never that it changed, and writes
// nothing. The holder is played through the fault seam and by a real flock
// on a descriptor of our own; the plan cuts the patience short either way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "EntryEdits.h"
#include "FileFaults.h"
#include "TableLists.h"
#include "TestFiles.h"
#include "WindowCommands.h"

using namespace vorlen;

namespace {

struct OtherHolder : faults::Plan {
    std::string archive;     // the path whose lock another holds
    bool byTheSeam = false;  // false: a real flock holds it
    int before(faults::Op op, const std::string& path) override {
        return byTheSeam && op == faults::Op::Lock && path == archive ? EWOULDBLOCK : 0;
    }
    std::size_t shorten(faults::Op, const std::string&, std::size_t count) override { return count; }
    std::chrono::milliseconds patience(std::chrono::milliseconds) override {
        return std::chrono::milliseconds(30);
    }
};

struct Installed {
    explicit Installed(faults::Plan* plan) { faults::install(plan); }
    ~Installed() { faults::install(nullptr); }
};

// The lock another process would hold: an open file description of its own.
class RealFlock {
public:
    explicit RealFlock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~RealFlock() { ::close(fd_); }

private:
    int fd_;
};

std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        files[e.path().string()] = e.is_regular_file() ? test::readFile(e.path()) : "(folder)";
    return files;
}

std::vector<std::string> tableRows(const EntryTable& t) {
    std::vector<std::string> rows;
    const auto lists = test::tableLists(t);
    for (std::size_t k = 0; k < 5; ++k)  // all but ListLidoTamanho
        for (const auto& row : lists[k]) rows.push_back(row);
    rows.push_back(t.ArquivoAtual());
    return rows;
}

}  // namespace

TEST(BusyArchive, EveryCommandThatGivesUpWaitingSaysItIsInUse) {
    // LOGO_BMP, TEMA_MID and an entry of a code with no text, shown as "---".
    const std::string archive = test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {7, "\xC1"}});
    using Command = std::function<Notice(EntryTable&, const test::TempFolder&, const ScratchFolder&)>;
    const std::pair<const char*, Command> commands[] = {
        {"Save", [](EntryTable& t, const test::TempFolder&,
                    const ScratchFolder&) { return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual()); }},
        {"Save As",
         [](EntryTable& t, const test::TempFolder& dir, const ScratchFolder&) {
             return SalvaArquivo(t, t.ArquivoAtual(), dir / "copia.dat");
         }},
        {"Extract", [](EntryTable& t, const test::TempFolder& dir,
                       const ScratchFolder&) { return Extract(t, 1, dir / "tema.mid"); }},
        {"View", [](EntryTable& t, const test::TempFolder& dir,
                    const ScratchFolder&) { return prepareView(t, 0, dir / "scratch").notice; }},
        {"drag out", [](EntryTable& t, const test::TempFolder&,
                        const ScratchFolder& scratch) { return prepareDrag(t, 0, scratch).notice; }},
        {"Replace, the code read from the archive",
         [](EntryTable& t, const test::TempFolder& dir, const ScratchFolder&) {
             return replaceEntryFile(t, 2, dir / "sem-tipo");
         }},
        {"Open", [](EntryTable& t, const test::TempFolder& dir,
                    const ScratchFolder&) { return openArchive(t, dir / "DADOS.DAT"); }},
    };
    for (const bool byTheSeam : {true, false}) {
        for (const auto& [command, run] : commands) {
            const std::string where =
                std::string(command) + (byTheSeam ? ", through the seam" : ", a real flock");
            test::TempFolder dir;
            test::TmpdirAs tmp(dir / "tmp");
            std::filesystem::create_directory(dir / "tmp");
            test::writeFile(dir / "DADOS.DAT", archive);
            test::writeFile(dir / "DADOS.inc", "LOGO_BMP\r\nTEMA_MID\r\nSETE\r\n");
            test::writeFile(dir / "novo.wav", "w");
            test::writeFile(dir / "sem-tipo", "s");
            std::filesystem::create_directory(dir / "scratch");
            ScratchFolder scratch;
            EntryTable table;
            ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT")) << where;
            addFile(table, dir / "novo.wav");
            const auto files = filesIn(dir.path());
            const auto rows = tableRows(table);

            OtherHolder plan;
            plan.archive = dir / "DADOS.DAT";
            plan.byTheSeam = byTheSeam;
            std::optional<RealFlock> flock;
            if (!byTheSeam) flock.emplace(dir / "DADOS.DAT");
            Notice notice;
            {
                Installed installed(&plan);
                notice = run(table, dir, scratch);
            }
            EXPECT_EQ(notice, Notice::warning("Erro! O arquivo DAT está em uso por outro programa!"))
                << where;
            EXPECT_EQ(filesIn(dir.path()), files) << where;
            EXPECT_EQ(tableRows(table), rows) << where;

            // Once the other lets go, the same command goes on.
            flock.reset();
            EXPECT_NE(run(table, dir, scratch).kind, Notice::Kind::Warning) << where;
        }
    }
}

// The stamps settle a pair where nothing moved without the lock; only a pair
// that must be read again waits for it, and then says it is busy.
TEST(BusyArchive, ConfirmingAPairWaitsOnlyToReadIt) {
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
    test::writeFile(dir / "DADOS.inc", test::kExampleListing);
    const PairRecord read = std::get<ArchiveImage>(LeArquivo(dir / "DADOS.DAT")).pair();
    OtherHolder plan;
    RealFlock flock(dir / "DADOS.DAT");
    Installed installed(&plan);
    ASSERT_TRUE(std::holds_alternative<PairRecord>(confirmPair(read, dir / "DADOS.DAT")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a coarse clock moves first
    ASSERT_EQ(::chmod((dir / "DADOS.DAT").c_str(), 0600), 0);
    const auto confirmed = confirmPair(read, dir / "DADOS.DAT");
    ASSERT_TRUE(std::holds_alternative<Unavailable>(confirmed));
    EXPECT_EQ(std::get<Unavailable>(confirmed), Unavailable::Busy);
}

// The front decides on the kind, not the text: a lock another program holds
// comes back Busy, a pair rewritten since it was read Changed, each with its
// own warning, and the same command goes through once neither holds.
TEST(BusyArchive, BusyAndChangedComeBackAsKindsOfTheirOwn) {
    using Command = std::function<Outcome(EntryTable&, const test::TempFolder&)>;
    const std::pair<const char*, Command> commands[] = {
        {"Save", [](EntryTable& t,
                    const test::TempFolder&) { return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual()); }},
        {"Save As",
         [](EntryTable& t, const test::TempFolder& dir) {
             return SalvaArquivo(t, t.ArquivoAtual(), dir / "copia.dat");
         }},
        {"Extract",
         [](EntryTable& t, const test::TempFolder& dir) { return Extract(t, 1, dir / "tema.mid"); }},
    };
    const Notice busy = Notice::warning("Erro! O arquivo DAT está em uso por outro programa!");
    const Notice changed = Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!");
    for (const auto& [command, run] : commands) {
        test::TempFolder dir;
        test::writeFile(dir / "DADOS.DAT", test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}}));
        test::writeFile(dir / "DADOS.inc", "LOGO_BMP\r\nTEMA_MID\r\n");
        EntryTable table;
        ASSERT_EQ(openArchive(table, dir / "DADOS.DAT").kind(), Outcome::Kind::Done) << command;

        OtherHolder plan;
        plan.archive = dir / "DADOS.DAT";
        {
            RealFlock flock(dir / "DADOS.DAT");
            Installed installed(&plan);
            const Outcome held = run(table, dir);
            EXPECT_EQ(held.kind(), Outcome::Kind::Busy) << command;
            EXPECT_EQ(held.notice(), busy) << command;
        }

        // Another program rewrites the pair: the same entries, other sizes.
        test::writeFile(dir / "DADOS.DAT", test::handArchive({{2, "\xA1"}, {3, "\xB1\xB2\xB3\xB4"}}));
        const Outcome rewritten = run(table, dir);
        EXPECT_EQ(rewritten.kind(), Outcome::Kind::Changed) << command;
        EXPECT_EQ(rewritten.notice(), changed) << command;
    }

    // Open has no pair to compare yet: only the lock can stop it.
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::handArchive({{2, "\xA1"}}));
    test::writeFile(dir / "DADOS.inc", "LOGO_BMP\r\n");
    OtherHolder plan;
    plan.archive = dir / "DADOS.DAT";
    EntryTable table;
    {
        RealFlock flock(dir / "DADOS.DAT");
        Installed installed(&plan);
        EXPECT_EQ(openArchive(table, dir / "DADOS.DAT").kind(), Outcome::Kind::Busy);
    }
    test::writeFile(dir / "DADOS.inc", "LOGO_BMP\r\nSOBRA\r\n");
    EXPECT_EQ(openArchive(table, dir / "DADOS.DAT").kind(), Outcome::Kind::Refused);
    EXPECT_EQ(Remove(table, -1).kind(), Outcome::Kind::Refused);
}
