#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OwnedDescriptor.h"
#include "Paths.h"

namespace vorlen::fs {

// A folder held open, so that files are made and renamed relative to it:
// a name can never reach outside it, whatever is renamed meanwhile.
class Folder : private OwnedDescriptor {
public:
    // Opens the folder at `path`, following links in the path as given. A
    // failure is about `forFile` when the folder is opened for that file's
    // sake: a missing folder is then a file with an invalid name.
    static Folder open(const std::string& path, const std::string& forFile = {});
    Folder() = default;
    Folder(Folder&& other) noexcept = default;
    Folder& operator=(Folder&& other) noexcept = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() = default;

    int descriptor() const noexcept { return fd_; }
    const std::string& path() const noexcept { return path_; }
    // The path of `name` inside the folder, for messages and the fault seam.
    std::string pathOf(const std::string& name) const;
    // What stands at `name`, links not followed; nothing when nothing does.
    std::optional<FileId> identify(const std::string& name) const;
    void rename(const std::string& from, const std::string& to) const;
    // Renames only when nothing stands at `to`; false when something does.
    bool renameIfAbsent(const std::string& from, const std::string& to) const;
    // Swaps two existing names in one step; false when the file system cannot.
    bool exchange(const std::string& a, const std::string& b) const;
    // Removes `name`; a missing one is passed over, other failures reported.
    void remove(const std::string& name) const;
    // The folder `name` inside this one, never reached through a link;
    // nothing when nothing stands there, other failures reported.
    std::optional<Folder> openFolder(const std::string& name) const;
    // The names in the folder, but "." and "..".
    std::vector<std::string> names() const;
    // Clean-ups, which go on past what cannot go and answer false when
    // something stayed: `name` and, when it is a folder, what it holds (a
    // link is removed, never followed); everything in the folder; the empty
    // folder `name`.
    bool removeAll(const std::string& name) const noexcept;
    bool removeContents() const noexcept;
    bool removeEmptyFolder(const std::string& name) const noexcept;
    // Makes the renames in the folder durable.
    void sync() const noexcept;
    // Flushes every file of the folder's file system to the medium: one call
    // for a batch of files written without a sync of their own.
    void syncFileSystem() const;
    // The archive writers' lock, on a folder where no archive exists yet;
    // also unpack's lock on the folder it writes (exclusive), and pack's on
    // the folder it reads (`shared`). False when another holds a lock that
    // excludes it.
    bool tryLock(bool shared = false) const;

private:
    Folder(int fd, std::string path) : OwnedDescriptor(fd, std::move(path)) {}
};

}  // namespace vorlen::fs
