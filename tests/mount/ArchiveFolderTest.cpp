// The folder behind a mount, asked as the mount asks it, without FUSE.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ArchiveCommands.h"
#include "ArchiveFolder.h"
#include "TestFiles.h"

using namespace vorlen;
using namespace vorlen::mount;

namespace {

struct Made {
    std::string name;  // the file added
    std::string bytes;
    std::string identifier;  // renamed to this when not empty
};

// An archive made by the core's edits, mounted as a folder (its scratch
// folder under the test's own TMPDIR).
struct Mounted {
    test::TempFolder dir;
    test::TmpdirAs tmpdir{dir.path()};
    std::string archive = dir / "W.DAT";
    std::unique_ptr<ArchiveFolder> folder;

    explicit Mounted(const std::vector<Made>& files) {
        std::filesystem::create_directory(dir / "src");
        EntryTable table;
        for (const auto& file : files) {
            test::writeFile(dir / ("src/" + file.name), file.bytes);
            EXPECT_FALSE(addFile(table, dir / ("src/" + file.name)));
            if (!file.identifier.empty()) {
                EXPECT_FALSE(renameEntryTo(table, table.count() - 1, file.identifier, true));
            }
        }
        EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), archive));
        auto opened = ArchiveFolder::open(
            archive, false, [](const std::string&, const std::string& text) { ADD_FAILURE() << text; });
        folder = std::get<std::unique_ptr<ArchiveFolder>>(std::move(opened));
    }

    Ino inoOf(const std::string& name) {
        Attributes a;
        EXPECT_EQ(folder->lookup(name, a), 0) << name;
        return a.ino;
    }
    // Opens `name` for writing from its start and writes `bytes`; the
    // handle stays open.
    std::unique_ptr<Handle> write(const std::string& name, const std::string& bytes, int flags) {
        std::unique_ptr<Handle> handle;
        EXPECT_EQ(folder->openFile(inoOf(name), flags, handle), 0);
        EXPECT_EQ(folder->write(*handle, bytes.data(), bytes.size(), 0).bytes, bytes.size());
        return handle;
    }
    ArchiveImage onDisk() { return std::get<ArchiveImage>(LeArquivo(archive)); }
    std::string bytesOnDisk(std::size_t row) {
        auto image = onDisk();
        std::string bytes(static_cast<std::size_t>(image.sizes[row]), '\0');
        image.archive.readSomeAt(bytes.data(), bytes.size(), image.offsets[row]);
        return bytes;
    }
    // Folders under the test's TMPDIR below the mount's scratch folder.
    std::vector<std::string> foldersInScratch() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_directory() && entry.path().parent_path().parent_path() == dir.path())
                found.push_back(entry.path());
        return found;
    }
};

}  // namespace

// Names map one to one: only a name that turns exactly into an identifier
// of its own may become an entry.
// An fsync as the mount answers it: at once, or once the commit it waits
// for has gone in.
int fsyncNow(ArchiveFolder& folder, Handle& handle) {
    const int answer = folder.fsync(handle);
    if (answer != ArchiveFolder::kLater) return answer;
    const auto turn = folder.commitTurn(ArchiveFolder::Clock::now() + std::chrono::seconds(10));
    return folder.syncAnswer(turn, &handle);
}

TEST(NameRefusal, RefusesWhatWouldFoldIntoAnotherName) {
    const std::string longest(255, 'a');
    const struct {
        std::string name;
        int expected;
    } cases[] = {
        {"LOGO.bmp", 0},
        {"ação € ü.txt", 0},  // all in Windows-1252
        {longest, 0},
        {longest + "a", ENAMETOOLONG},
        {"日本.txt", EINVAL},
        {"中国.txt", EINVAL},
        {"\xff.x", EINVAL},  // no UTF-8
        {"\xfe.x", EINVAL},
        {"a\nb", EINVAL},  // would break the listing
        {"a\rb", EINVAL},
        {"a\x1a", EINVAL},
        {".日本.swp", 0},  // a scratch name never becomes an entry
        {std::string(256, '.'), ENAMETOOLONG},
    };
    for (const auto& c : cases) EXPECT_EQ(nameRefusal(c.name), c.expected) << c.name;
}

TEST(ArchiveFolderNames, ABadNameIsRefusedAndReachesNoEntry) {
    Mounted m({{"x.txt", "interrogacoes", "??_TXT"}, {"logo.bmp", "logo", ""}});
    Attributes a;
    std::unique_ptr<Handle> handle;
    // "日本.txt" would be ??_TXT: it neither reaches that entry nor is made.
    EXPECT_EQ(m.folder->lookup("日本.txt", a), ENOENT);
    EXPECT_EQ(m.folder->create("日本.txt", O_WRONLY | O_CREAT, a, handle), EINVAL);
    EXPECT_EQ(m.folder->create(std::string(256, 'a'), O_WRONLY | O_CREAT, a, handle), ENAMETOOLONG);
    EXPECT_EQ(m.folder->rename("LOGO.bmp", "\xff.x", 0), EINVAL);
    EXPECT_EQ(m.folder->list().size(), 2u);
}

// The kernel keeps a name it was given for as long as it is told; an entry
// that goes takes its other names out of that cache.
TEST(ArchiveFolderNames, AnEntryThatGoesTakesItsOtherNamesFromTheKernel) {
    Mounted m({{"logo.bmp", "logo", ""}, {"tema.mid", "tema", ""}, {"som.wav", "som", ""}});
    Attributes a;
    ASSERT_EQ(m.folder->lookup("logo.bmp", a), 0);
    EXPECT_TRUE(a.alias);
    ASSERT_EQ(m.folder->lookup("LOGO.bmp", a), 0);
    EXPECT_FALSE(a.alias);
    m.folder->takeStaleNames();

    ASSERT_EQ(m.folder->unlink("LOGO.bmp"), 0);
    EXPECT_EQ(m.folder->takeStaleNames(), std::vector<std::string>{"logo.bmp"});
    // Through an alias: its own name goes.
    ASSERT_EQ(m.folder->unlink("som.wav"), 0);
    EXPECT_EQ(m.folder->takeStaleNames(), std::vector<std::string>{"SOM.wav"});
    ASSERT_EQ(m.folder->rename("tema.mid", "FIG.mid", 0), 0);
    EXPECT_EQ(m.folder->takeStaleNames(), std::vector<std::string>{"TEMA.mid"});
}

TEST(ArchiveFolderCommit, AnEntryNamedLikeAScratchFileCommitsAtFsync) {
    for (const std::string name : {"4913", "FOO~"}) {
        Mounted m({{name, "velho", ""}});
        auto handle = m.write(name, "NOVO!", O_RDWR);
        EXPECT_EQ(fsyncNow(*m.folder, *handle), 0) << name;
        EXPECT_EQ(m.bytesOnDisk(0), "NOVO!") << name;
        m.folder->release(std::move(handle));
    }
}

// DADOS.WAV of type "---": its name's extension is no type of its.
TEST(ArchiveFolderCommit, BytesUnderAnEntrysOwnNameKeepItsType) {
    Mounted m({{"dados", "abc", "DADOS.WAV"}, {"logo.bmp", "logo", ""}});
    m.folder->release(m.write("DADOS.WAV", "abc", O_WRONLY | O_TRUNC));
    m.folder->release(m.write("LOGO.bmp", "novo", O_WRONLY | O_TRUNC));
    m.folder->commitPending();
    const auto image = m.onDisk();
    EXPECT_EQ(image.identifiers, (std::vector<std::string>{"DADOS.WAV", "LOGO_BMP"}));
    EXPECT_EQ(image.codes, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(m.bytesOnDisk(1), "novo");
}

TEST(ArchiveFolderCommit, LeavesNoFolderBehindInTheScratchFolder) {
    Mounted m({{"a.txt", "a", ""}, {"b.txt", "b", ""}});
    m.folder->release(m.write("A_TXT", "1", O_WRONLY | O_TRUNC));
    m.folder->commitPending();
    // A file still open for writing when an fsync commits keeps its bytes pending.
    auto open = m.write("B_TXT", "2", O_WRONLY | O_TRUNC);
    EXPECT_EQ(fsyncNow(*m.folder, *open), 0);
    EXPECT_EQ(m.bytesOnDisk(1), "2");
    EXPECT_EQ(m.foldersInScratch(), std::vector<std::string>{});
    m.folder->release(std::move(open));
}

namespace {

std::string readAll(ArchiveFolder& folder, Handle& handle) {
    std::string bytes(64, '\0');
    const Transfer got = folder.read(handle, bytes.data(), bytes.size(), 0);
    if (got.error != 0) return "errno " + std::to_string(got.error);
    bytes.resize(got.bytes);
    return bytes;
}

std::unique_ptr<Handle> openAs(Mounted& m, const std::string& name, int flags) {
    std::unique_ptr<Handle> handle;
    EXPECT_EQ(m.folder->openFile(m.inoOf(name), flags, handle), 0) << name;
    return handle;
}

// Another program replaces row 0 of the archive, as the core's edits do.
void replaceFirstEntry(Mounted& m, const std::string& bytes) {
    EntryTable table;
    ASSERT_FALSE(openArchive(table, m.archive));
    test::writeFile(m.dir / "outro", bytes);
    ASSERT_FALSE(replaceEntryFile(table, 0, m.dir / "outro"));
    ASSERT_FALSE(SalvaArquivo(table, m.archive, m.archive));
}

}  // namespace

// Every handle of a file reads what it holds now, a reader opened before a
// write too; the kernel keeps its cache at an open only while no write
// changed the file since its last open (a commit changes no bytes).
TEST(ArchiveFolderCache, EveryHandleReadsWhatTheFileHoldsNow) {
    Mounted m({{"config.txt", "linha um\nlinha dois\n", ""}});
    auto reader = openAs(m, "CONFIG_TXT", O_RDONLY);
    EXPECT_TRUE(reader->keepCache);
    auto writer = m.write("CONFIG_TXT", "vidas=5\n", O_WRONLY | O_TRUNC);
    EXPECT_FALSE(writer->keepCache);
    EXPECT_EQ(readAll(*m.folder, *reader), "vidas=5\n");
    EXPECT_EQ(m.folder->write(*writer, "MAIS", 4, 8).bytes, 4u);
    EXPECT_EQ(readAll(*m.folder, *reader), "vidas=5\nMAIS");
    m.folder->release(std::move(writer));

    const struct {
        const char* when;
        bool keeps;
    } opens[] = {{"after the write", false}, {"again", true}};
    for (const auto& open : opens) {
        auto again = openAs(m, "CONFIG_TXT", O_RDONLY);
        EXPECT_EQ(again->keepCache, open.keeps) << open.when;
        EXPECT_EQ(readAll(*m.folder, *again), "vidas=5\nMAIS") << open.when;
        m.folder->release(std::move(again));
    }
    m.folder->commitPending();
    EXPECT_EQ(m.bytesOnDisk(0), "vidas=5\nMAIS");
    EXPECT_EQ(readAll(*m.folder, *reader), "vidas=5\nMAIS");
    auto afterCommit = openAs(m, "CONFIG_TXT", O_RDONLY);
    EXPECT_TRUE(afterCommit->keepCache);
    m.folder->release(std::move(afterCommit));
    m.folder->release(std::move(reader));
}

// A file only opened for writing (touch) is still its entry: another
// program's replace reaches it, and a write through that open file, whose
// file the folder no longer shows, fails instead of going anywhere.
TEST(ArchiveFolderCache, AFileOpenedButNotWrittenFollowsTheArchive) {
    Mounted m({{"logo.bmp", "velho", ""}, {"som.wav", "som", ""}});
    auto touched = openAs(m, "LOGO.bmp", O_WRONLY);
    const Ino before = m.inoOf("LOGO.bmp");
    m.folder->release(openAs(m, "SOM.wav", O_WRONLY));
    replaceFirstEntry(m, "do outro");
    m.folder->watch();
    EXPECT_NE(m.inoOf("LOGO.bmp"), before);
    auto reader = openAs(m, "LOGO.bmp", O_RDONLY);
    EXPECT_EQ(readAll(*m.folder, *reader), "do outro");
    m.folder->release(std::move(reader));

    EXPECT_EQ(m.folder->write(*touched, "X", 1, 0).error, EIO);
    Attributes a;
    EXPECT_EQ(m.folder->resize(before, 0, a, touched.get()), EIO);
    EXPECT_EQ(m.folder->resize(before, 0, a), ESTALE);
    std::unique_ptr<Handle> stale;
    EXPECT_EQ(m.folder->openFile(before, O_RDONLY, stale), ESTALE);
    m.folder->release(std::move(touched));
    EXPECT_TRUE(m.folder->commitAll());
    EXPECT_EQ(m.bytesOnDisk(0), "do outro");
    EXPECT_FALSE(m.folder->lostChanges());
}

// An archive rewritten in place (cp over it): a file opened before reads
// EIO, never a mix of two archives, and a new open reads the new archive.
// A chmod moves only the status-change time: reads go on.
TEST(ArchiveFolderCache, AReadOfAnArchiveRewrittenInPlaceFails) {
    Mounted m({{"a.txt", "primeiro", ""}, {"b.txt", "segundo", ""}});
    auto reader = openAs(m, "B_TXT", O_RDONLY);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's tick
    std::filesystem::permissions(m.archive,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readAll(*m.folder, *reader), "segundo");

    const std::string copy = m.dir / "N.DAT";
    std::filesystem::copy_file(m.archive, copy);
    std::filesystem::copy_file(m.dir / "W.inc", m.dir / "N.inc");
    {
        EntryTable table;
        ASSERT_FALSE(openArchive(table, copy));
        test::writeFile(m.dir / "outro", "o primeiro de outro");
        ASSERT_FALSE(replaceEntryFile(table, 0, m.dir / "outro"));
        ASSERT_FALSE(SalvaArquivo(table, copy, copy));
    }
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(m.archive, std::ios::binary | std::ios::trunc) << bytes;  // the same inode

    EXPECT_EQ(readAll(*m.folder, *reader), "errno " + std::to_string(EIO));
    m.folder->release(std::move(reader));
    auto after = openAs(m, "B_TXT", O_RDONLY);
    EXPECT_EQ(readAll(*m.folder, *after), "segundo");
    m.folder->release(std::move(after));
}

// A file written, committed by its fsync and still open has no write of its
// own since: another program's replace reaches the folder, and a write
// through it fails.
TEST(ArchiveFolderCache, AFileCommittedWhileOpenFollowsTheArchive) {
    Mounted m({{"logo.bmp", "velho", ""}});
    auto writer = m.write("LOGO.bmp", "MEU", O_WRONLY | O_TRUNC);
    ASSERT_EQ(fsyncNow(*m.folder, *writer), 0);
    replaceFirstEntry(m, "do outro");
    m.folder->watch();
    auto reader = openAs(m, "LOGO.bmp", O_RDONLY);
    EXPECT_EQ(readAll(*m.folder, *reader), "do outro");
    m.folder->release(std::move(reader));
    EXPECT_EQ(m.folder->write(*writer, "X", 1, 3).error, EIO);
    m.folder->release(std::move(writer));
    EXPECT_TRUE(m.folder->commitAll());
    EXPECT_EQ(m.bytesOnDisk(0), "do outro");
    EXPECT_FALSE(m.folder->lostChanges());
}
