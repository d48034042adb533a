#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ByteFile.h"

namespace vorlen {

// The advisory lock that every read-modify-write of an archive holds for its
// whole duration (vorlen-dat's add, remove, create and relist, the window's
// Save and Save As), so that two writers of one archive take turns and
// neither loses the other's update. It is the archive file's own flock; a writer also locks
// its new archive before renaming it into place, and keeps both until the
// listing has followed, so that nobody reads the new archive beside the old
// listing. Where no archive exists yet, its folder is locked instead.
class ArchiveLock {
public:
    static constexpr std::chrono::milliseconds kPatience{10000};

    // Locks the archive at `path`, waiting up to `patience` for another
    // writer to finish; nothing when it does not in that time. A path that
    // names another file by the time the lock is held (the writer before
    // renamed its new archive over it) is locked anew.
    static std::optional<ArchiveLock> acquire(const std::string& path,
                                              std::chrono::milliseconds patience = kPatience);

private:
    ArchiveLock() = default;
    ByteFile archive_;
    fs::Folder folder_;
};

}  // namespace vorlen
