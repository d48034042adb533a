// What the folder's commits decide, case by case, without FUSE and without
// sleeping: the test moves the folder's clocks, and runs its quiet commits
// as the mount's request loop does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ArchiveCommands.h"
#include "ArchiveFolder.h"
#include "Notice.h"
#include "TestFiles.h"

using namespace vorlen;
using namespace vorlen::mount;
using namespace std::chrono_literals;

namespace {

// The entries every case starts from: name in the folder, identifier, bytes.
struct Entry {
    const char* file;
    const char* identifier;
    const char* bytes;
};
constexpr Entry kBase[] = {
    {"logo.bmp", "LOGO_BMP", "logo"},
    {"texto.txt", "TEXTO_TXT", "texto"},
    {"4913", "4913", "quatro"},  // entries named like editors' scratch files
    {"FOO~", "FOO~", "til"},
};
// Their names in the folder, as the plan's rows are printed.
const char* const kShown[] = {"LOGO.bmp", "TEXTO_TXT", "4913", "FOO~"};

// Another program's writers' lock on the archive, for as long as it lives.
struct Locked {
    explicit Locked(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) { ::flock(fd, LOCK_EX); }
    ~Locked() { ::close(fd); }
    int fd;
};

// A folder over an archive of kBase, driven as programs and the mount's
// loop drive it, with clocks only the test moves.
struct Mounted {
    test::TempFolder dir;
    test::TmpdirAs tmpdir{dir.path()};
    std::string archive = dir / "W.DAT";
    ArchiveFolder::Clock::time_point steady{1h};
    std::int64_t wallNs = 1'000'000'000'000'000'000;  // in 2001: no file of the disk has its times
    std::vector<std::string> heard;                   // what programs were told, and what was logged
    std::vector<std::unique_ptr<Handle>> open;
    std::unique_ptr<ArchiveFolder> folder;

    Mounted() {
        EntryTable table;
        for (const Entry& entry : kBase) {
            test::writeFile(dir / entry.file, entry.bytes);
            EXPECT_FALSE(addFile(table, dir / entry.file));
        }
        EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), archive));
        Clocks clocks{[this] { return steady; },
                      [this] {
                          return timespec{wallNs / 1'000'000'000, wallNs % 1'000'000'000};
                      }};
        auto opened = ArchiveFolder::open(
            archive, false,
            [this](const std::string&, const std::string& text) {
                heard.push_back(text == msg::kArchiveBusy      ? "busy"
                                : text == msg::kArchiveChanged ? "changed"
                                                               : text);
            },
            clocks);
        folder = std::get<std::unique_ptr<ArchiveFolder>>(std::move(opened));
    }
    ~Mounted() {
        for (auto& handle : open)
            if (handle) folder->release(std::move(handle));
    }

    void tick(std::chrono::milliseconds by) {
        steady += by;
        wallNs += std::chrono::nanoseconds(by).count();
    }
    // Time passes with no request: the commits that come due go in, as the
    // mount's loop runs them.
    void pass(std::chrono::milliseconds by) {
        const auto end = steady + by;
        for (auto due = folder->commitDue(); due && *due <= end; due = folder->commitDue()) {
            if (*due > steady) steady = *due;
            folder->commitPending();
            if (folder->commitDue() == due) break;
        }
        steady = end;
        wallNs += std::chrono::nanoseconds(by).count();
    }

    // A program opens `name` (made when new), truncates it and writes
    // `bytes`, and keeps it open.
    Handle& keepOpen(const std::string& name, const std::string& bytes) {
        Attributes a;
        std::unique_ptr<Handle> handle;
        EXPECT_EQ(folder->create(name, O_WRONLY | O_CREAT | O_TRUNC, a, handle), 0) << name;
        write(*handle, bytes);
        return *open.emplace_back(std::move(handle));
    }
    void write(Handle& handle, const std::string& bytes) {
        EXPECT_EQ(folder->write(handle, bytes.data(), bytes.size(), 0).bytes, bytes.size());
    }
    void close(Handle& handle) {
        if (const int err = folder->flush(handle))
            heard.push_back(std::string("close ") + strerrorname_np(err));
        for (auto& held : open)
            if (held.get() == &handle) folder->release(std::move(held));
    }
    // cp: opened, written, closed.
    void save(const std::string& name, const std::string& bytes) { close(keepOpen(name, bytes)); }
    // An fsync as the mount answers it: at once, or after the commit's turns,
    // one every 20 ms, until the lock's patience runs out.
    void fsync(Handle& handle) {
        int answer = folder->fsync(handle);
        if (answer == ArchiveFolder::kLater) {
            const auto deadline = steady + ArchiveLock::kPatience;
            auto turn = folder->commitTurn(deadline);
            for (; turn == ArchiveFolder::Turn::Waiting; turn = folder->commitTurn(deadline)) tick(20ms);
            answer = folder->syncAnswer(turn, &handle);
        }
        if (answer) heard.push_back(std::string("fsync ") + strerrorname_np(answer));
    }
    void rm(const std::string& name) { EXPECT_EQ(folder->unlink(name), 0) << name; }
    void mv(const std::string& from, const std::string& to) {
        EXPECT_EQ(folder->rename(from, to, 0), 0) << from;
    }
    // Another program replaces entry `row` of the archive.
    void other(int row, const std::string& bytes) {
        test::writeFile(dir / "outro", bytes);
        EntryTable table;
        EXPECT_FALSE(openArchive(table, archive));
        EXPECT_FALSE(replaceEntryFile(table, row, dir / "outro"));
        EXPECT_FALSE(SalvaArquivo(table, archive, archive));
    }

    // The commit due next, as "LOGO.bmp replace, +NOVO.txt" (entries kept
    // are left out).
    std::string planned() {
        std::unordered_map<Ino, std::string> names;
        for (const auto& [name, a] : folder->list()) names[a.ino] = name;
        const CommitPlan plan = folder->plan();
        std::string text;
        const auto say = [&text](const std::string& step) { text += (text.empty() ? "" : ", ") + step; };
        for (std::size_t k = 0; k < plan.rows.size(); ++k) {
            const CommitStep& step = plan.rows[k];
            const std::string entry = k < std::size(kShown) ? kShown[k] : "?";
            switch (step.kind) {
                case CommitStep::Kind::Keep:
                    break;
                case CommitStep::Kind::Replace:
                    say(entry + " replace");
                    break;
                case CommitStep::Kind::Remove:
                    say(entry + " remove");
                    break;
                case CommitStep::Kind::Frozen:
                    say(entry + " frozen");
                    break;
                case CommitStep::Kind::Rename:
                    say(entry + " rename " + names[step.ino] + (step.bytes ? " with bytes" : ""));
                    break;
                case CommitStep::Kind::Add:
                    say("?");
                    break;
            }
        }
        for (const CommitStep& step : plan.added) say("+" + names[step.ino]);
        return text;
    }
    // The archive on disk, as "ID=bytes ID=bytes".
    std::string onDisk() {
        auto image = std::get<ArchiveImage>(LeArquivo(archive));
        std::string text;
        for (std::size_t k = 0; k < image.identifiers.size(); ++k) {
            std::string bytes(static_cast<std::size_t>(image.sizes[k]), '\0');
            image.archive.readSomeAt(bytes.data(), bytes.size(), image.offsets[k]);
            text += (k ? " " : "") + image.identifiers[k] + "=" + bytes;
        }
        return text;
    }
    std::string told() {
        if (folder->lostChanges()) heard.push_back("lost");
        std::string text;
        for (const auto& line : heard) text += (text.empty() ? "" : ", ") + line;
        return text;
    }
    Attributes stat(const std::string& name) {
        Attributes a;
        EXPECT_EQ(folder->lookup(name, a), 0) << name;
        return a;
    }
};

// A program whose file the commit leaves out after another program's
// change: it writes, the other program replaces the entry, the commit is
// refused, the program closes.
void heldAfterOtherProgram(Mounted& m) {
    Handle& h = m.keepOpen("LOGO.bmp", "meu");
    m.other(0, "outro");
    m.pass(1s);
    m.close(h);
}

const std::string kUnchanged = "LOGO_BMP=logo TEXTO_TXT=texto 4913=quatro FOO~=til";

// Each case: what programs do, the commit then pending, the archive a
// quiet second later, and what the programs were told.
struct Case {
    const char* name;
    std::function<void(Mounted&)> act;
    std::string plan;
    std::string archive;
    std::string told;
};

const Case kCases[] = {
    {"entry written", [](Mounted& m) { m.save("LOGO.bmp", "novo"); }, "LOGO.bmp replace",
     "LOGO_BMP=novo TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"removed", [](Mounted& m) { m.rm("TEXTO_TXT"); }, "TEXTO_TXT remove",
     "LOGO_BMP=logo 4913=quatro FOO~=til", ""},
    {"renamed", [](Mounted& m) { m.mv("LOGO.bmp", "Figura.bmp"); }, "LOGO.bmp rename Figura.bmp",
     "FIGURA_BMP=logo TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"renamed and written",
     [](Mounted& m) {
         m.mv("LOGO.bmp", "Figura.bmp");
         m.save("Figura.bmp", "novo");
     },
     "LOGO.bmp rename Figura.bmp with bytes", "FIGURA_BMP=novo TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"renamed over another", [](Mounted& m) { m.mv("LOGO.bmp", "TEXTO_TXT"); },
     "LOGO.bmp remove, TEXTO_TXT replace", "TEXTO_TXT=logo 4913=quatro FOO~=til", ""},
    {"new file", [](Mounted& m) { m.save("novo.txt", "novo"); }, "+novo.txt", kUnchanged + " NOVO_TXT=novo",
     ""},
    {"scratch names never go in",
     [](Mounted& m) {
         for (const char* name : {".x", "#x#", "x~", "x.swp", "x.swx"}) m.save(name, "t");
         m.mv("LOGO.bmp", "LOGO.bmp~");
     },
     "LOGO.bmp remove", "TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"saved through a scratch name",
     [](Mounted& m) {
         m.save(".novo.tmp", "novo");
         m.mv(".novo.tmp", "TEXTO_TXT");
     },
     "TEXTO_TXT replace", "LOGO_BMP=logo TEXTO_TXT=novo 4913=quatro FOO~=til", ""},
    {"entries named like scratch files",
     [](Mounted& m) {
         m.save("4913", "NOVO");
         m.save("FOO~", "NOVO");
     },
     "4913 replace, FOO~ replace", "LOGO_BMP=logo TEXTO_TXT=texto 4913=NOVO FOO~=NOVO", ""},
    {"alias names",
     [](Mounted& m) {
         m.save("logo.bmp", "novo");
         m.rm("texto_txt");
     },
     "LOGO.bmp replace, TEXTO_TXT remove", "LOGO_BMP=novo 4913=quatro FOO~=til", ""},
    {"open for writing", [](Mounted& m) { m.keepOpen("LOGO.bmp", "novo"); }, "LOGO.bmp frozen", kUnchanged,
     ""},
    {"fsynced while open",
     [](Mounted& m) {
         Handle& h = m.keepOpen("TEXTO_TXT", "um");
         m.fsync(h);
         m.write(h, "umdois");
     },
     "TEXTO_TXT frozen", "LOGO_BMP=logo TEXTO_TXT=um 4913=quatro FOO~=til", ""},
    {"held after another program's change", heldAfterOtherProgram, "LOGO.bmp frozen",
     "LOGO_BMP=outro TEXTO_TXT=texto 4913=quatro FOO~=til", "changed, close EIO, lost"},
    {"held, then another change",
     [](Mounted& m) {
         heldAfterOtherProgram(m);
         m.save("TEXTO_TXT", "novo");
     },
     "LOGO.bmp frozen, TEXTO_TXT replace", "LOGO_BMP=outro TEXTO_TXT=novo 4913=quatro FOO~=til",
     "changed, close EIO, lost"},
    {"held, written again",
     [](Mounted& m) {
         heldAfterOtherProgram(m);
         m.save("LOGO.bmp", "de novo");
     },
     "LOGO.bmp replace", "LOGO_BMP=de novo TEXTO_TXT=texto 4913=quatro FOO~=til", "changed, close EIO, lost"},
    {"not due before a quiet second",
     [](Mounted& m) {
         m.save("LOGO.bmp", "novo");
         m.pass(999ms);
     },
     "LOGO.bmp replace", "LOGO_BMP=novo TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"a quiet commit waits its turn at another program's lock",
     [](Mounted& m) {
         Locked other(m.archive);
         m.save("LOGO.bmp", "novo");
         m.pass(3s);
     },
     "LOGO.bmp replace", "LOGO_BMP=novo TEXTO_TXT=texto 4913=quatro FOO~=til", ""},
    {"an fsync past the lock's patience",
     [](Mounted& m) {
         Locked other(m.archive);
         Handle& h = m.keepOpen("LOGO.bmp", "novo");
         m.fsync(h);
         m.close(h);
     },
     "LOGO.bmp frozen", kUnchanged, "busy, fsync EIO, close EIO, lost"},
};

TEST(CommitPlan, DecidesEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Mounted m;
        c.act(m);
        EXPECT_EQ(m.planned(), c.plan);
        m.pass(ArchiveFolder::kQuiet);
        EXPECT_EQ(m.onDisk(), c.archive);
        EXPECT_EQ(m.told(), c.told);
    }
}

bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An entry's time is when it last changed as far as the mount saw: a
// commit changes no other entry's, and a refused one shows them unchanged.
TEST(CommitPlan, EntriesKeepTheirTimes) {
    Mounted m;
    const timespec mounted = m.stat("TEXTO_TXT").modified;
    m.tick(5s);
    const timespec written{m.wallNs / 1'000'000'000, m.wallNs % 1'000'000'000};
    m.save("LOGO.bmp", "novo");
    m.pass(2s);
    ASSERT_EQ(m.onDisk(), "LOGO_BMP=novo TEXTO_TXT=texto 4913=quatro FOO~=til");
    EXPECT_TRUE(m.stat("LOGO.bmp").modified == written);
    EXPECT_TRUE(m.stat("TEXTO_TXT").modified == mounted);
    {
        Locked other(m.archive);
        m.fsync(m.keepOpen("4913", "NOVO"));
    }
    EXPECT_EQ(m.told(), "busy, fsync EIO, lost");
    EXPECT_TRUE(m.stat("LOGO.bmp").modified == written);
    EXPECT_TRUE(m.stat("TEXTO_TXT").modified == mounted);
}

}  // namespace
