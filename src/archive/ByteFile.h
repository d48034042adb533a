#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {

namespace fs {
class Folder;

// What a file is and how it stood when it was read: a file renamed over the
// path changes its identity; one rewritten in place its status-change time,
// which the kernel sets on every write and nobody can set back (its size and
// modification time may well be restored by whoever rewrote it).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct FileId;
// True when `id` is the very file the stamp was taken of.
bool isFile(const FileStamp& stamp, const std::optional<FileId>& id);
}  // namespace fs

// A descriptor and the path it was opened by, closed when it goes; what a
// byte file and an open folder share.
class OwnedDescriptor {
protected:
    OwnedDescriptor() = default;
    OwnedDescriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();

    int fd_ = -1;
    std::string path_;
};

// A byte file on a POSIX descriptor. Every call is checked at once and turns a
// failed operation into a Failure with the product's code; the destructor
// closes the file on every path.
class ByteFile : private OwnedDescriptor {
public:
    // An existing regular file, for reading only. Folders, pipes, devices and
    // sockets are refused with "File access denied": a pipe would block the
    // window forever and /dev/zero would fill the disk.
    static ByteFile openExisting(const std::string& path);
    // An existing file for reading to its end, which may also be a pipe or a
    // terminal: a list of names that another program writes (`<(find ...)`).
    // A folder is refused with "File access denied". A device or a pipe may
    // never end (/dev/zero, `<(yes)`): its reader must stop at a bound.
    static ByteFile openStream(const std::string& path);
    // The same as openExisting inside an open folder; a link at `name` is refused.
    static ByteFile openExistingAt(const fs::Folder& folder, const std::string& name);
    // A second descriptor of an open one (standard output, say), closed
    // without touching the first.
    static ByteFile duplicateOf(int fd, const std::string& name);
    // A second descriptor of this file, sharing its lock.
    ByteFile duplicate() const;
    // Creates the file, or empties it if it exists, for writing.
    static ByteFile create(const std::string& path);
    // Creates a file that must not exist yet (O_EXCL); `mode` before umask.
    static ByteFile createNew(const std::string& path, unsigned mode = 0666);
    // The same inside an open folder; `name` is never followed if it is a
    // link. Failures name the file `shownAs` (the file it is written for).
    static ByteFile createNewAt(const fs::Folder& folder, const std::string& name, const std::string& shownAs,
                                unsigned mode = 0666);

    ByteFile() = default;
    ByteFile(ByteFile&& other) noexcept = default;
    ByteFile& operator=(ByteFile&& other) noexcept = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile() = default;

    bool isOpen() const noexcept { return fd_ >= 0; }
    const std::string& path() const noexcept { return path_; }

    // Positioning past the end is no error; a read there gets nothing.
    void seek(std::int64_t position);
    // Reads up to `count` bytes; fewer only at the end of the file.
    std::size_t readSome(void* buffer, std::size_t count);
    // Reads exactly `count` bytes; fewer is "Read beyond end of file".
    void readExact(void* buffer, std::size_t count);
    // Reads up to `count` bytes at `position`, leaving the file position alone.
    std::size_t readSomeAt(void* buffer, std::size_t count, std::int64_t position);
    void readExactAt(void* buffer, std::size_t count, std::int64_t position);
    // Writes all of `count` bytes; fewer is "Disk full".
    void write(const void* buffer, std::size_t count);
    // Copies up to `count` bytes at `position` of `in` to this file's
    // position in the kernel, without passing them through user memory.
    // 0 at the end of `in`; nothing when the kernel cannot copy between
    // these two files (the caller then copies through a buffer).
    std::optional<std::size_t> copyFromAt(ByteFile& in, std::int64_t position, std::size_t count);
    std::int64_t size() const;
    fs::FileStamp stamp() const;
    // The stamp once the file has taken its place, which no failure may
    // undo any more: nothing (a stamp that matches no file) when the system
    // cannot say.
    fs::FileStamp stampAfterCommit() const noexcept;
    // Sets the permission bits (a replaced file keeps those of the old one).
    void setMode(unsigned mode);
    // Gives the file this owner and group, or as much of it as the user may
    // set (a replaced file keeps the old one's where it can).
    void setOwner(unsigned owner, unsigned group) noexcept;
    // Takes the advisory lock of an archive: exclusive for its writers,
    // shared for its readers. False when another holds a lock that excludes it.
    bool tryLock(bool shared = false);
    // Lets the lock go, keeping the file open.
    void unlock();
    // Flushes the file's bytes to the medium.
    void sync();
    // Closes the file, reporting a failure of the close itself.
    void close();
    // Hands the descriptor to a library that takes it over (and closes it);
    // this object is closed afterwards.
    int releaseDescriptor() noexcept;

private:
    ByteFile(int fd, std::string path) : OwnedDescriptor(fd, std::move(path)) {}
    // Reads until `count` bytes or the end of the file, at `position`, or at
    // the file position when that is negative.
    std::size_t readUpTo(void* buffer, std::size_t count, std::int64_t position);
};

// The few file-system calls beside byte files, checked the same way.
namespace fs {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    bool regular = false;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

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
    // Makes the renames in the folder durable.
    void sync() const noexcept;
    // The archive writers' lock, on a folder where no archive exists yet.
    bool tryLock() const;

private:
    Folder(int fd, std::string path) : OwnedDescriptor(fd, std::move(path)) {}
};

// What is at `path` after following links, or nothing when there is nothing.
std::optional<FileId> identify(const std::string& path);
// The stamp of the file at `path` after following links, or nothing when
// there is nothing.
std::optional<FileStamp> stampAt(const std::string& path);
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
// The names in a folder (no "." and "..").
std::vector<std::string> listFolder(const std::string& folder);
// The path joined to the working folder when it is relative, with nothing
// else changed ("..", links); a working folder that cannot be read is a
// failure.
std::string absolutePath(const std::string& path);
// The file name part of a path (after the last "/").
std::string nameOf(const std::string& path);
// Fails with "File access denied" (or the matching code) when an existing
// file cannot be opened for writing; nothing when it does not exist.
void requireWritableIfExists(const std::string& path);

}  // namespace fs

}  // namespace vorlen
