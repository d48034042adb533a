#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ByteFile.h"

namespace vorlen {

// The advisory lock on an archive, the archive file's own flock.
//
// Every read-modify-write (vorlen-dat's add, remove, replace, rename, move,
// create and relist, the window's Save and Save As) holds it exclusively for its whole duration, so
// that two writers of one archive take turns and neither loses the other's
// update. A writer also locks its new archive before renaming it into place,
// and keeps both until the listing has followed. Where no archive exists yet,
// its folder is locked instead.
//
// Every reader of the pair (Open, list, info, check, extract) holds it shared
// while it reads the header, the table and the listing, so that it never
// sees a new archive beside the old listing. It then lets the lock go and
// reads the entries' bytes from the descriptor it holds: writers replace the
// archive by rename, so that descriptor keeps the archive it read, and a slow
// reader never keeps a writer waiting.
//
// A save that died part way (see SaveIntent.h) is finished by whoever takes
// the lock next, writer or reader, before it reads; the next writer also
// removes the temporary files that dead writers of the pair left.
class ArchiveLock {
public:
    static constexpr std::chrono::milliseconds kPatience{10000};
    // What a reader does about an interrupted save: finish it, or leave it
    // as it stands (check, which reports it and writes nothing).
    enum class Interrupted { Finish, Leave };

    // Locks the archive at `path` for a writer, waiting up to `patience` for
    // others to finish; nothing when they do not in that time. A path that
    // names another file by the time the lock is held (the writer before
    // renamed its new archive over it) is locked anew.
    static std::optional<ArchiveLock> acquire(const std::string& path,
                                              std::chrono::milliseconds patience = kPatience);
    // The same for a reader: the lock is shared with other readers, and a
    // missing archive is a failure of its open. A reader that already holds
    // the writers' lock on this archive (`held`) takes none: it would wait
    // for itself.
    static std::optional<ArchiveLock> acquireShared(const std::string& path,
                                                    const ArchiveLock* held = nullptr,
                                                    std::chrono::milliseconds patience = kPatience,
                                                    Interrupted interrupted = Interrupted::Finish);

    // The locked archive, open for reading.
    ByteFile& archive() { return archive_; }
    // A reader's end of the lock: the archive stays open, unlocked.
    ByteFile release();

private:
    ArchiveLock() = default;
    ByteFile archive_;
    fs::Folder folder_;
};

}  // namespace vorlen
