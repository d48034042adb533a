#include "ArchiveLock.h"

#include <thread>

namespace vorlen {

std::optional<ArchiveLock> ArchiveLock::acquire(const std::string& path, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const std::string resolved = fs::followLinks(path);
        ArchiveLock lock;
        if (fs::identify(resolved)) {
            lock.archive_ = ByteFile::openExisting(resolved);
            if (lock.archive_.tryLock() && fs::isFile(lock.archive_.stamp(), fs::identify(resolved)))
                return lock;
        } else {
            lock.folder_ = fs::Folder::open(fs::folderOf(resolved), resolved);
            if (lock.folder_.tryLock() && !fs::identify(resolved)) return lock;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace vorlen
