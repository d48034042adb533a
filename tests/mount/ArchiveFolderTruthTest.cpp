// The folder's decisions about what a commit takes, without FUSE: the mount
// passes each request and its errno answer straight through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../TempFolder.h"
#include "ArchiveCommands.h"
#include "ArchiveFolder.h"

namespace vorlen::mount {
namespace {

class ArchiveFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's scratch folder goes there, beside no other run's.
        if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
        ::setenv("TMPDIR", root_.c_str(), 1);
        archive_ = root_ + "/G.DAT";
        put("A.TXT", "um");
        put("B.TXT", "dois");
        EntryTable table;
        ASSERT_FALSE(addFile(table, root_ + "/A.TXT"));
        ASSERT_FALSE(addFile(table, root_ + "/B.TXT"));
        ASSERT_FALSE(SalvaArquivo(table, archive_, archive_));
        auto opened = ArchiveFolder::open(
            archive_, false,
            [this](const std::string&, const std::string& text) { logged_.push_back(text); });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ArchiveFolder>>(opened));
        folder_ = std::get<std::unique_ptr<ArchiveFolder>>(std::move(opened));
    }
    void TearDown() override {
        folder_.reset();
        if (oldTmpdir_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ + "/" + name) << bytes;
    }

    // The entries on disk now, as identifier=bytes.
    std::vector<std::string> entries() {
        auto read = LeArquivo(archive_);
        auto& image = std::get<ArchiveImage>(read);
        std::vector<std::string> out;
        for (std::size_t k = 0; k < image.identifiers.size(); ++k) {
            std::string bytes(static_cast<std::size_t>(image.sizes[k]), '\0');
            image.archive.readSomeAt(bytes.data(), bytes.size(), image.offsets[k]);
            out.push_back(image.identifiers[k] + "=" + bytes);
        }
        return out;
    }

    std::unique_ptr<Handle> openWriting(const std::string& name, int flags = O_WRONLY) {
        Attributes a;
        EXPECT_EQ(folder_->lookup(name, a), 0);
        std::unique_ptr<Handle> handle;
        EXPECT_EQ(folder_->openFile(a.ino, flags, handle), 0);
        return handle;
    }
    void write(Handle& handle, const std::string& bytes) {
        EXPECT_EQ(folder_->write(handle, bytes.data(), bytes.size(), 0).bytes, bytes.size());
    }

    // Another program's writers' lock on the archive, for as long as it lives.
    struct Locked {
        explicit Locked(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {
            ::flock(fd, LOCK_EX);
        }
        ~Locked() { ::close(fd); }
        int fd;
    };

    test::TempFolder dir_;
    const std::string root_ = dir_.path();
    std::string oldTmpdir_;
    std::string archive_;
    std::vector<std::string> logged_;
    std::unique_ptr<ArchiveFolder> folder_;
};

// A file left out by a refused commit goes in only when a program writes it
// again: never through the handle open at the refusal, which hears EIO at
// each fsync and close, and never with a later change.
TEST_F(ArchiveFolderTest, RefusedFileGoesInOnlyWhenWrittenAgain) {
    auto before = openWriting("A_TXT");
    write(*before, "MEU");
    {
        Locked other(archive_);
        ASSERT_EQ(folder_->fsync(*before), ArchiveFolder::kLater);
        const auto now = ArchiveFolder::Clock::now();
        EXPECT_EQ(folder_->commitTurn(now + std::chrono::hours(1)), ArchiveFolder::Turn::Waiting);
        EXPECT_EQ(folder_->commitTurn(now), ArchiveFolder::Turn::Refused);
        EXPECT_EQ(folder_->syncAnswer(ArchiveFolder::Turn::Refused, before.get()), EIO);
    }
    EXPECT_TRUE(folder_->lostChanges());
    write(*before, "MAIS");
    EXPECT_EQ(folder_->flush(*before), EIO);
    EXPECT_EQ(folder_->fsync(*before), EIO);
    folder_->release(std::move(before));

    auto other = openWriting("B_TXT", O_WRONLY | O_TRUNC);
    write(*other, "outro");
    folder_->release(std::move(other));
    EXPECT_TRUE(folder_->commitAll());
    EXPECT_EQ(entries(), (std::vector<std::string>{"A_TXT=um", "B_TXT=outro"}));

    auto again = openWriting("A_TXT");
    write(*again, "NOVO");
    EXPECT_EQ(folder_->flush(*again), 0);
    folder_->release(std::move(again));
    EXPECT_TRUE(folder_->commitAll());
    EXPECT_EQ(entries(), (std::vector<std::string>{"A_TXT=NOVO", "B_TXT=outro"}));
}

// The commit after the quiet second takes its turn: with the lock held it
// refuses nothing and waits for nothing, and is due again a second later.
TEST_F(ArchiveFolderTest, QuietCommitNeverWaitsForTheLock) {
    auto handle = openWriting("A_TXT");
    write(*handle, "MEU");
    folder_->release(std::move(handle));
    {
        Locked other(archive_);
        const auto start = ArchiveFolder::Clock::now();
        folder_->commitPending();
        ASSERT_TRUE(folder_->commitDue());
        EXPECT_GT(*folder_->commitDue(), start);
    }
    EXPECT_TRUE(logged_.empty());
    EXPECT_FALSE(folder_->lostChanges());
    folder_->commitPending();
    EXPECT_EQ(entries(), (std::vector<std::string>{"A_TXT=MEU", "B_TXT=dois"}));
}

// At the end of the mount a file still open goes in: no close will come.
TEST_F(ArchiveFolderTest, EndCommitsFilesStillOpen) {
    auto handle = openWriting("B_TXT", O_WRONLY | O_TRUNC);
    write(*handle, "aberto");
    folder_->commitPending();
    EXPECT_EQ(entries(), (std::vector<std::string>{"A_TXT=um", "B_TXT=dois"}));
    EXPECT_TRUE(folder_->commitAll());
    EXPECT_EQ(entries(), (std::vector<std::string>{"A_TXT=um", "B_TXT=aberto"}));
    folder_->release(std::move(handle));
}

// A chmod of the archive moves only its status-change time: the pending
// removal stays and goes in.
TEST_F(ArchiveFolderTest, MetadataIsNoChange) {
    EXPECT_EQ(folder_->unlink("A_TXT"), 0);
    // Past the clock's tick, so that the status-change time moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::filesystem::permissions(archive_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    folder_->watch();
    EXPECT_TRUE(logged_.empty());
    EXPECT_TRUE(folder_->commitAll());
    EXPECT_EQ(entries(), (std::vector<std::string>{"B_TXT=dois"}));
}

}  // namespace
}  // namespace vorlen::mount
