#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ByteFile.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

using namespace vorlen;

namespace {

using Rows = std::vector<std::string>;

// Another run: a child process that makes its scratch folder, leaves a
// drag's copy in it and lives until it is killed.
class OtherRun {
public:
    OtherRun() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            try {
                ScratchFolder scratch;
                test::writeFile(scratch.file("LOGO.bmp"), "BM");
                const std::string& path = scratch.path();
                if (::write(fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                    ::_exit(1);
                ::close(fds[1]);
                for (;;) ::pause();
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(fds[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
            folder_.append(buffer, static_cast<std::size_t>(got));
        ::close(fds[0]);
    }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;
    ~OtherRun() { kill(); }

    const std::string& folder() const { return folder_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

}  // namespace

TEST(ScratchFolder, IsPrivateAndGoesWithWhatItHolds) {
    test::TempFolder base;
    test::TmpdirAs tmp(base.path());
    ScratchFolder scratch;
    EXPECT_EQ(fs::folderOf(scratch.path()), base.path());
    struct stat st {};
    ASSERT_EQ(::stat(scratch.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string drag = scratch.newDragFolder();
    test::writeFile(drag + "/LOGO.bmp", "BM");
    test::writeFile(scratch.file("$$$vtemp.BMP"), "BM");
    scratch.remove();
    EXPECT_TRUE(test::namesIn(base.path()).empty());
}

TEST(ScratchFolder, StartRemovesTheFoldersOfRunsThatAreGone) {
    test::TempFolder base;
    test::TmpdirAs tmp(base.path());
    OtherRun killed, live;
    ASSERT_FALSE(killed.folder().empty());
    ASSERT_FALSE(live.folder().empty());
    killed.kill();
    ASSERT_EQ(test::readFile(killed.folder() + "/LOGO.bmp"), "BM");

    // Folders of our name that nobody holds, as a crash leaves them.
    ASSERT_EQ(::mkdir((base / "vorlen-Ab12Cd").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((base / "vorlen-Ab12Cd/drag-x1y2z3").c_str(), 0700), 0);
    test::writeFile(base / "vorlen-Ab12Cd/drag-x1y2z3/TEMA.mid", "MThd");
    // Not ours: other names, a file, and a link of our name to a folder.
    Rows kept = {"alvo",           "outro-Ab12Cd", "vorlen-Ab12", "vorlen-test-Ab12Cd",
                 "vorlen-arquivo", "vorlen-LiNk12"};
    for (const char* folder : {"alvo", "outro-Ab12Cd", "vorlen-Ab12", "vorlen-test-Ab12Cd"}) {
        ASSERT_EQ(::mkdir((base / folder).c_str(), 0700), 0);
        test::writeFile(base / folder + "/LOGO.bmp", "BM");
    }
    test::writeFile(base / "vorlen-arquivo", "x");
    ASSERT_EQ(::symlink("alvo", (base / "vorlen-LiNk12").c_str()), 0);
    // Another user's folder of our name, where that user can be made.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir((base / "vorlen-Outro1").c_str(), 0700), 0);
        ASSERT_EQ(::chown((base / "vorlen-Outro1").c_str(), 65534, 65534), 0);
        kept.push_back("vorlen-Outro1");
    }

    ScratchFolder next;
    kept.push_back(fs::nameOf(next.path()));
    kept.push_back(fs::nameOf(live.folder()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::namesIn(base.path()), kept);
    // The live run keeps its copy, and nothing was followed through the link.
    EXPECT_EQ(test::readFile(live.folder() + "/LOGO.bmp"), "BM");
    EXPECT_EQ(test::readFile(base / "alvo/LOGO.bmp"), "BM");

    // Once the live run is gone too, the start after it removes its folder.
    live.kill();
    ScratchFolder last;
    EXPECT_FALSE(test::exists(live.folder()));
    EXPECT_TRUE(test::exists(next.path()));
}
