#pragma once

// Paths and what stands at them: the few file-system calls beside byte files
// and folders, checked the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace vorlen::fs {

// What a file is and how it stood when it was read: a file renamed over the
// path changes its identity; one rewritten in place its status-change time,
// which the kernel sets on every write and nobody can set back (its size and
// modification time may well be restored by whoever rewrote it). That time
// moves on every change of metadata too (a hard link, chmod, chown): alone,
// it says that the content must be looked at (see PairRecord).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    bool regular = false;
    bool link = false;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

// True when `id` is the very file the stamp was taken of.
bool isFile(const FileStamp& stamp, const std::optional<FileId>& id);

// What is at `path` after following links, or nothing when there is nothing
// (a missing file or folder on the way); other failures are reported.
std::optional<FileId> identify(const std::string& path);
// The stamp of the file at `path` after following links, or nothing when
// there is nothing; other failures are reported.
std::optional<FileStamp> stampAt(const std::string& path);
// True when a folder stands at `path`, links followed; false also when that
// cannot be told, for it only chooses between two messages.
bool isFolder(const std::string& path) noexcept;
// True when anything stands at `path`, a link (even one to nothing) too.
bool somethingAt(const std::string& path);
// True when both paths name the same existing file (links and hard links too).
bool sameFile(const std::string& a, const std::string& b);
// Follows symbolic links in the last component so that a replaced file keeps
// its link; the folders stay as given. A link is followed only where the
// kernel would follow it: a link in a sticky, world-writable folder (/tmp)
// whose owner is neither the folder's owner nor the user is "File access
// denied", so that nobody can plant one to turn a save elsewhere.
std::string followLinks(const std::string& path);
// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The file name part of a path (after the last "/").
std::string nameOf(const std::string& path);
// The names in a folder (no "." and ".."); none when there is no folder, a
// folder that cannot be read is a failure.
std::vector<std::string> listFolder(const std::string& folder);
// Makes the folder at `path` (mode 0777 before umask) unless something
// stands there already.
void makeFolder(const std::string& path);
// Makes a new folder from `pattern`, whose last six characters "XXXXXX"
// become a name nobody has (mode 0700), and returns its path.
std::string makeUniqueFolder(std::string pattern);
// Removes the empty folder at `path`, links in the path followed; false when
// it cannot (it holds something, or it is gone): a take-back that needs no word.
bool removeEmptyFolder(const std::string& path) noexcept;
// The path joined to the working folder when it is relative, with nothing
// else changed ("..", links); a working folder that cannot be read is a
// failure.
std::string absolutePath(const std::string& path);
// Fails with "File access denied" (or the matching code) when an existing
// file cannot be opened for writing; nothing when it does not exist.
void requireWritableIfExists(const std::string& path);

// A status the file layer took, in its own terms.
FileStamp stampOf(const struct ::stat& st);
FileId fileIdOf(const struct ::stat& st);

}  // namespace vorlen::fs
