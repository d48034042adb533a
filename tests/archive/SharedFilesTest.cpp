// Files that other programs and other users touch: an archive rewritten
// under an open table, two writers at once, links planted in shared
// folders, owners kept, and names at the system's limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "ArchiveLock.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "AtomicFile.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "ScratchFolder.h"
#include "TableLists.h"
#include "TestFiles.h"
#include "WindowCommands.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;

std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename()] = e.is_regular_file() ? test::readFile(e.path()) : "(not a file)";
    return files;
}

Rows tableRows(const EntryTable& t) {
    Rows rows;
    const auto lists = test::tableLists(t);
    for (std::size_t k = 0; k < 5; ++k)  // all but ListLidoTamanho
        for (const auto& row : lists[k]) rows.push_back(row);
    rows.push_back(t.ArquivoAtual());
    return rows;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Changes of a file's metadata alone, as another program makes them: each
// moves the status-change time, and nothing else the stamp holds.
using MetadataChange = std::function<void(const std::string&)>;
const std::pair<const char*, MetadataChange> kMetadataChanges[] = {
    {"a hard link",
     [](const std::string& path) { ASSERT_EQ(::link(path.c_str(), (path + ".ln").c_str()), 0); }},
    {"chmod", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); }},
    // Given to another user as root (as CI runs); to its own owner again
    // otherwise, which moves the time all the same.
    {"chown",
     [](const std::string& path) {
         const bool root = ::geteuid() == 0;
         ASSERT_EQ(::chown(path.c_str(), root ? 65534 : ::getuid(), root ? 65534 : ::getgid()), 0);
     }},
    {"an extended attribute",
     [](const std::string& path) {
         ASSERT_EQ(::setxattr(path.c_str(), "user.vorlen", "1", 1, 0), 0) << errno;
     }},
};

// Makes the change and checks that it moved the status-change time alone.
void changeMetadata(const MetadataChange& change, const std::string& path) {
    const struct stat before = statOf(path);
    // The file system's clock may tick coarsely: let it move first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    change(path);
    const struct stat after = statOf(path);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_TRUE(after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
        << path;
}

void setModified(const std::string& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Rewrites a file in place, then gives it back its size and modification
// time to the nanosecond, as `cp --preserve=timestamps` or an unzip would.
void rewriteKeepingTime(const std::string& path, const std::string& bytes) {
    struct stat before {};
    ::stat(path.c_str(), &before);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// Another program changes the archive after Open; every command that would
// read its bytes or replace it refuses before it writes anything.
TEST(ChangedArchive, SaveExtractAndViewRefuseAndWriteNothing) {
    const std::string other = test::handArchive({{2, "\xC1\xC2\xC3"}, {3, "\xD1\xD2"}});
    const std::pair<const char*, std::function<void(const test::TempFolder&)>> changes[] = {
        {"rewritten in place, same size",
         [&](const test::TempFolder& dir) {
             test::writeFile(dir / "DADOS.DAT", other);
             setModified(dir / "DADOS.DAT", 1000000000);
         }},
        {"shrunk", [](const test::TempFolder& dir) { test::writeFile(dir / "DADOS.DAT", "QuimbelDAT"); }},
        {"another archive renamed over it",
         [&](const test::TempFolder& dir) {
             test::writeFile(dir / "novo", other);
             std::filesystem::rename(dir / "novo", dir / "DADOS.DAT");
         }},
        {"only its time changed",
         [](const test::TempFolder& dir) { setModified(dir / "DADOS.DAT", 1000000000); }},
        // Same size and time, offsets moved: a table trusted blindly would
        // copy the other entry's bytes.
        {"its offsets moved in place, same size and time",
         [](const test::TempFolder& dir) {
             rewriteKeepingTime(dir / "DADOS.DAT", test::handArchive({{2, "\xA1\xA2"}, {3, "\xA3\xB1\xB2"}}));
         }},
    };
    const std::pair<const char*, std::function<Notice(EntryTable&, const test::TempFolder&)>> commands[] = {
        {"Save", [](EntryTable& t,
                    const test::TempFolder&) { return SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual()); }},
        {"Save As",
         [](EntryTable& t, const test::TempFolder& dir) {
             return SalvaArquivo(t, t.ArquivoAtual(), dir / "copia.dat");
         }},
        {"Extract",
         [](EntryTable& t, const test::TempFolder& dir) { return Extract(t, 1, dir / "tema.mid"); }},
        {"View", [](EntryTable& t,
                    const test::TempFolder& dir) { return prepareView(t, 0, dir / "scratch").notice; }},
    };
    for (const auto& [change, makeChange] : changes) {
        for (const auto& [command, run] : commands) {
            test::TempFolder dir;
            test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
            test::writeFile(dir / "DADOS.inc", test::kExampleListing);
            std::filesystem::create_directory(dir / "scratch");
            EntryTable table;
            ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT"));
            makeChange(dir);
            const auto before = filesIn(dir.path());
            const Rows rows = tableRows(table);
            EXPECT_EQ(run(table, dir),
                      Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!"))
                << change << ", " << command;
            EXPECT_EQ(filesIn(dir.path()), before) << change << ", " << command;
            EXPECT_TRUE(test::namesIn(dir / "scratch").empty()) << change << ", " << command;
            EXPECT_EQ(tableRows(table), rows) << change << ", " << command;
        }
    }
}

// A hard link, chmod, chown or extended attribute that another program gives
// the archive or its listing changes none of their bytes: Save keeps the
// entries the user added, and every other command goes on too.
TEST(ChangedArchive, AChangeOfMetadataAloneIsNoChange) {
    const std::pair<const char*, std::function<void(EntryTable&, const test::TempFolder&)>> commands[] = {
        {"Save",
         [](EntryTable& t, const test::TempFolder& dir) {
             EXPECT_EQ(SalvaArquivo(t, t.ArquivoAtual(), t.ArquivoAtual()), Notice::none());
             EXPECT_EQ(test::readFile(dir / "DADOS.inc"), "LOGO_BMP\r\nTEMA_MID\r\nX_WAV\r\n");
             EXPECT_EQ(test::readFile(dir / "DADOS.DAT"),
                       test::handArchive({{2, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}, {4, "x"}}));
         }},
        {"Save As",
         [](EntryTable& t, const test::TempFolder& dir) {
             EXPECT_EQ(SalvaArquivo(t, t.ArquivoAtual(), dir / "copia.dat"), Notice::none());
             EXPECT_EQ(test::readFile(dir / "copia.inc"), "LOGO_BMP\r\nTEMA_MID\r\nX_WAV\r\n");
         }},
        {"Extract",
         [](EntryTable& t, const test::TempFolder& dir) {
             EXPECT_EQ(Extract(t, 1, dir / "tema.mid"), Notice::information("Arquivo extraído com sucesso!"));
             EXPECT_EQ(test::readFile(dir / "tema.mid"), "\xB1\xB2");
         }},
        {"View",
         [](EntryTable& t, const test::TempFolder& dir) {
             const ViewRequest view = prepareView(t, 0, dir.path());
             EXPECT_EQ(view.notice, Notice::none());
             EXPECT_EQ(test::readFile(view.file), "\xA1\xA2\xA3");
         }},
    };
    for (const char* changed : {"DADOS.DAT", "DADOS.inc"}) {
        for (const auto& [change, makeChange] : kMetadataChanges) {
            for (const auto& [command, run] : commands) {
                SCOPED_TRACE(std::string(change) + " of " + changed + ", " + command);
                test::TempFolder dir;
                test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
                test::writeFile(dir / "DADOS.inc", test::kExampleListing);
                test::writeFile(dir / "x.wav", "x");
                EntryTable table;
                ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT"));
                addFile(table, dir / "x.wav");
                changeMetadata(makeChange, dir / changed);
                run(table, dir);
            }
        }
    }
}

// The judgement behind those commands, in the one function that makes it:
// whatever moved only the status-change time leaves the pair the one read,
// under its new stamps; what changed its header, table or listing does not.
// A rewrite in place of the entries' bytes alone, its size and time put
// back, looks like a change of metadata, and nothing tells them apart short
// of reading every entry: the pair is still the one its table describes,
// and commands read the bytes now there.
TEST(ConfirmPair, TellsMetadataFromContent) {
    struct Case {
        std::string name;
        std::function<void(const test::TempFolder&)> change;
        bool same;
    };
    std::vector<Case> cases = {
        {"nothing", [](const test::TempFolder&) {}, true},
        {"the entries' bytes rewritten in place, same size and time",
         [](const test::TempFolder& dir) {
             rewriteKeepingTime(dir / "DADOS.DAT", test::handArchive({{2, "\xC1\xC2\xC3"}, {3, "\xD1\xD2"}}));
         },
         true},
        {"its offsets moved in place, same size and time",
         [](const test::TempFolder& dir) {
             rewriteKeepingTime(dir / "DADOS.DAT", test::handArchive({{2, "\xA1\xA2"}, {3, "\xA3\xB1\xB2"}}));
         },
         false},
        {"a code changed in place, same size and time",
         [](const test::TempFolder& dir) {
             rewriteKeepingTime(dir / "DADOS.DAT", test::handArchive({{4, "\xA1\xA2\xA3"}, {3, "\xB1\xB2"}}));
         },
         false},
        {"the listing rewritten in place, same size and time",
         [](const test::TempFolder& dir) {
             rewriteKeepingTime(dir / "DADOS.inc", "LOGO_BMX\r\nTEMA_MID\r\n");
         },
         false},
        {"another archive renamed over it",
         [](const test::TempFolder& dir) {
             test::writeFile(dir / "novo", test::kExampleArchive);
             std::filesystem::rename(dir / "novo", dir / "DADOS.DAT");
         },
         false},
        {"the listing removed",
         [](const test::TempFolder& dir) { std::filesystem::remove(dir / "DADOS.inc"); }, false},
    };
    for (const char* changed : {"DADOS.DAT", "DADOS.inc"})
        for (const auto& metadata : kMetadataChanges) {
            const auto& makeChange = metadata.second;
            cases.push_back(
                {std::string(metadata.first) + " of " + changed,
                 [=, &makeChange](const test::TempFolder& dir) { changeMetadata(makeChange, dir / changed); },
                 true});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
        test::writeFile(dir / "DADOS.inc", test::kExampleListing);
        const PairRecord read = std::get<ArchiveImage>(LeArquivo(dir / "DADOS.DAT")).pair();
        c.change(dir);
        const auto confirmed = confirmPair(read, dir / "DADOS.DAT");
        if (!c.same) {
            EXPECT_EQ(std::get_if<Unavailable>(&confirmed) ? int(std::get<Unavailable>(confirmed)) : -1,
                      int(Unavailable::Changed));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PairRecord>(confirmed));
        EXPECT_EQ(std::get<PairRecord>(confirmed),
                  std::get<ArchiveImage>(LeArquivo(dir / "DADOS.DAT")).pair())
            << "the record takes the new stamps";
    }
}

// Another program rewrites the listing (a relist, a hand edit): Save over the
// pair would write the old names back over its work, and refuses; Save As
// elsewhere writes a listing of its own and goes on, as do Extract and View.
TEST(ChangedArchive, SaveRefusesAChangedListing) {
    const std::pair<const char*, std::function<void(const test::TempFolder&)>> changes[] = {
        {"rewritten", [](const test::TempFolder& dir) { test::writeFile(dir / "DADOS.inc", "A\r\nB\r\n"); }},
        {"rewritten in place, same size and time",
         [](const test::TempFolder& dir) {
             std::string listing = test::kExampleListing;
             listing[0] = 'X';
             rewriteKeepingTime(dir / "DADOS.inc", listing);
         }},
        {"removed", [](const test::TempFolder& dir) { std::filesystem::remove(dir / "DADOS.inc"); }},
    };
    for (const auto& [change, makeChange] : changes) {
        test::TempFolder dir;
        test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
        test::writeFile(dir / "DADOS.inc", test::kExampleListing);
        EntryTable table;
        ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT"));
        makeChange(dir);
        const auto before = filesIn(dir.path());
        EXPECT_EQ(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()),
                  Notice::warning("Erro! O arquivo DAT foi alterado por outro programa!"))
            << change;
        EXPECT_EQ(filesIn(dir.path()), before) << change;
        EXPECT_EQ(Extract(table, 1, dir / "tema.mid"), Notice::information("Arquivo extraído com sucesso!"))
            << change;
        EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "copia.dat")) << change;
        EXPECT_EQ(test::readFile(dir / "copia.inc"), test::kExampleListing) << change;
    }
}

// After its own save the table describes the new file, so the next command
// goes on; a table of added files alone reads nothing of the old archive.
TEST(ChangedArchive, ASaveMakesTheNewFileTheOneDescribed) {
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
    test::writeFile(dir / "DADOS.inc", test::kExampleListing);
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT"));
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    EXPECT_EQ(Extract(table, 1, dir / "tema.mid"), Notice::information("Arquivo extraído com sucesso!"));
    EXPECT_EQ(test::readFile(dir / "tema.mid"), "\xB1\xB2");

    test::writeFile(dir / "a.bmp", "a");
    table.Novo();
    addFile(table, dir / "a.bmp");
    setModified(dir / "DADOS.DAT", 1000000000);
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), dir / "DADOS.DAT"));
    EXPECT_EQ(test::readFile(dir / "DADOS.inc"), "A_BMP\r\n");
}

TEST(ArchiveLock, OneWriterAtATimeAndTheNewestFileIsLocked) {
    using namespace std::chrono_literals;
    test::TempFolder dir;
    test::writeFile(dir / "A.DAT", test::kExampleArchive);
    auto first = ArchiveLock::acquire(dir / "A.DAT", 0ms);
    ASSERT_TRUE(first);
    EXPECT_FALSE(ArchiveLock::acquire(dir / "A.DAT", 30ms)) << "a second writer waits, then gives up";

    // A writer waiting on the old file gets the one renamed over it.
    std::optional<ArchiveLock> second;
    std::thread waiter([&] { second = ArchiveLock::acquire(dir / "A.DAT", 5000ms); });
    std::this_thread::sleep_for(50ms);
    test::writeFile(dir / "novo", test::kExampleArchive);
    std::filesystem::rename(dir / "novo", dir / "A.DAT");
    first.reset();
    waiter.join();
    ASSERT_TRUE(second);
    EXPECT_FALSE(ArchiveLock::acquire(dir / "A.DAT", 0ms));

    // Where no archive exists yet, its folder is what two writers share.
    auto creating = ArchiveLock::acquire(dir / "NOVO.DAT", 0ms);
    ASSERT_TRUE(creating);
    EXPECT_FALSE(ArchiveLock::acquire(dir / "OUTRO.DAT", 0ms));
}

TEST(ArchiveLock, ASaveWaitsForTheWriterBeforeIt) {
    using namespace std::chrono_literals;
    test::TempFolder dir;
    test::writeFile(dir / "A.DAT", test::kExampleArchive);
    test::writeFile(dir / "A.inc", test::kExampleListing);
    test::writeFile(dir / "x.wav", "x");
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "A.DAT"));
    addFile(table, dir / "x.wav");
    auto other = ArchiveLock::acquire(dir / "A.DAT", 0ms);
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        other.reset();
    });
    EXPECT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    release.join();
    EXPECT_EQ(test::readFile(dir / "A.inc"), "LOGO_BMP\r\nTEMA_MID\r\nX_WAV\r\n");
}

// The kernel's rule for links in sticky folders that everyone may write: a
// link whose owner is neither the folder's owner nor the user is not
// followed. As root, the link is given to another user for the test.
TEST(PlantedLinks, AreNotFollowedInASharedStickyFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    test::TempFolder dir;
    const std::string shared = dir / "tmp";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    std::filesystem::create_directory(dir / "home");
    for (const char* name : {"S.DAT", "S.inc", "out.bin"})
        test::writeFile(dir / (std::string("home/") + name), "precious");
    test::writeFile(dir / "x.bmp", "x");
    EntryTable table;
    addFile(table, dir / "x.bmp");
    ScratchFolder unused;

    for (const char* planted : {"S.DAT", "S.inc", "out.bin"}) {
        const std::string link = shared + "/" + planted;
        ASSERT_EQ(::symlink((dir / "home/" + planted).c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(table, "", shared + "/S.DAT"); }), "File access denied");
    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(table, "", shared + "/T.DAT"); }), "no failure");
    EXPECT_EQ(test::failureOf([&] { std::filesystem::rename(shared + "/S.inc", shared + "/T.inc"); }),
              "no failure");
    EntryTable fresh;
    addFile(fresh, dir / "x.bmp");
    EXPECT_EQ(test::failureOf([&] { SalvaArquivo(fresh, "", shared + "/T.DAT"); }), "File access denied")
        << "the listing beside the archive too";
    EXPECT_EQ(test::failureOf([&] {
                  ByteFile in = ByteFile::openExisting(dir / "x.bmp");
                  Extrai(in, shared + "/out.bin", 0, 1);
              }),
              "File access denied");
    for (const char* name : {"S.DAT", "S.inc", "out.bin"})
        EXPECT_EQ(test::readFile(dir / (std::string("home/") + name)), "precious") << name;

    // The user's own link there is followed, as the kernel follows it.
    ASSERT_EQ(::lchown((shared + "/out.bin").c_str(), 0, 0), 0);
    ByteFile in = ByteFile::openExisting(dir / "x.bmp");
    Extrai(in, shared + "/out.bin", 0, 1);
    EXPECT_EQ(test::readFile(dir / "home/out.bin"), "x");
}

TEST(AtomicFile, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    test::TempFolder dir;
    test::writeFile(dir / "a.bmp", "a");
    EntryTable table;
    addFile(table, dir / "a.bmp");
    ASSERT_FALSE(SalvaArquivo(table, "", dir / "J.DAT"));
    for (const char* name : {"J.DAT", "J.inc"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
        ::chmod((dir / name).c_str(), 0640);
    }
    // A change of owner or mode is none of the pair's bytes: Save goes on.
    ASSERT_FALSE(SalvaArquivo(table, table.ArquivoAtual(), table.ArquivoAtual()));
    for (const char* name : {"J.DAT", "J.inc"}) {
        struct stat st {};
        ::stat((dir / name).c_str(), &st);
        EXPECT_EQ(st.st_uid, 65534u) << name;
        EXPECT_EQ(st.st_gid, 65534u) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
}

// A target whose name takes all 255 bytes the system allows still gets a
// temporary file beside it.
TEST(AtomicFile, NamesAtTheSystemsLimit) {
    test::TempFolder dir;
    const std::string longName = std::string(251, 'n') + ".DAT";  // the listing: 251 + ".inc"
    test::writeFile(dir / "a.bmp", "a");
    EntryTable table;
    addFile(table, dir / "a.bmp");
    EXPECT_FALSE(SalvaArquivo(table, "", dir / longName));
    EXPECT_EQ(test::readFile(dir / (std::string(251, 'n') + ".inc")), "A_BMP\r\n");
    ByteFile in = ByteFile::openExisting(dir / "a.bmp");
    const std::string extracted(255, 'e');
    Extrai(in, dir / extracted, 0, 1);
    EXPECT_EQ(test::readFile(dir / extracted), "a");
    EXPECT_EQ(test::namesIn(dir.path()).size(), 4u) << "no temporary file left";
}

TEST(Extract, NeverReplacesTheArchivesListing) {
    test::TempFolder dir;
    test::writeFile(dir / "DADOS.DAT", test::kExampleArchive);
    test::writeFile(dir / "DADOS.inc", test::kExampleListing);
    EntryTable table;
    ASSERT_FALSE(openArchive(table, dir / "DADOS.DAT"));
    ASSERT_EQ(::symlink("DADOS.inc", (dir / "link").c_str()), 0);
    for (const char* name : {"DADOS.inc", "link"})
        EXPECT_EQ(Extract(table, 0, dir / name),
                  Notice::warning("Erro! O destino é a listagem do arquivo DAT!"));
    EXPECT_EQ(test::readFile(dir / "DADOS.inc"), test::kExampleListing);
}
