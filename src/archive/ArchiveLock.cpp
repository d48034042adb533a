#include "ArchiveLock.h"

#include <thread>

#include "FileFaults.h"
#include "SaveIntent.h"

namespace vorlen {

namespace {

// Tries `attempt` until it gives a lock or `patience` runs out.
template <typename Attempt>
std::optional<ArchiveLock> retry(std::chrono::milliseconds patience, Attempt attempt) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + faults::patience(patience);
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (auto lock = attempt()) return lock;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

std::optional<ArchiveLock> ArchiveLock::acquire(const std::string& path, std::chrono::milliseconds patience) {
    return retry(patience, [&]() -> std::optional<ArchiveLock> {
        const std::string resolved = fs::followLinks(path);
        ArchiveLock lock;
        if (fs::identify(resolved)) {
            lock.archive_ = ByteFile::openExisting(resolved);
            if (!lock.archive_.tryLock() || !fs::isFile(lock.archive_.stamp(), fs::identify(resolved)))
                return std::nullopt;
        } else {
            lock.folder_ = fs::Folder::open(fs::folderOf(resolved), resolved);
            if (!lock.folder_.tryLock() || fs::identify(resolved)) return std::nullopt;
        }
        // The pair may stand otherwise once the save is finished: lock it
        // again as it stands then.
        if (finishInterruptedSave(resolved)) return std::nullopt;
        removeLeftovers(path);
        return lock;
    });
}

std::optional<ArchiveLock> ArchiveLock::acquireShared(const std::string& path, const ArchiveLock* held,
                                                      std::chrono::milliseconds patience,
                                                      Interrupted interrupted) {
    if (held) {
        ArchiveLock unlocked;
        unlocked.archive_ = ByteFile::openExisting(path);
        return unlocked;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    const bool finish = interrupted == Interrupted::Finish;
    return retry(patience, [&]() -> std::optional<ArchiveLock> {
        if (finish && saveInterrupted(path)) {
            // Finished as the next writer would, under the writers' lock,
            // which goes again at once.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            acquire(path, std::max(left, std::chrono::milliseconds(0)));
            return std::nullopt;
        }
        ArchiveLock lock;
        lock.archive_ = ByteFile::openExisting(path);
        if (!lock.archive_.tryLock(true) || !fs::isFile(lock.archive_.stamp(), fs::identify(path)))
            return std::nullopt;
        // A writer may have died between the look and the lock.
        if (finish && saveInterrupted(path)) return std::nullopt;
        return lock;
    });
}

ByteFile ArchiveLock::release() {
    archive_.unlock();
    return std::move(archive_);
}

}  // namespace vorlen
