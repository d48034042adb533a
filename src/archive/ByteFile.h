#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Folder.h"
#include "OwnedDescriptor.h"
#include "Paths.h"

namespace vorlen {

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
    // Creates a file that must not exist yet inside an open folder, `mode`
    // before umask; `name` is never followed if it is a link. Failures name
    // the file `shownAs` (the file it is written for).
    static ByteFile createNewAt(const fs::Folder& folder, const std::string& name, const std::string& shownAs,
                                unsigned mode = 0666);
    // The same, open for reading as well: a file that is written and read
    // back in turn (the mount's pending files).
    static ByteFile createReadWriteAt(const fs::Folder& folder, const std::string& name,
                                      unsigned mode = 0600);

    ByteFile() = default;
    ByteFile(ByteFile&& other) noexcept = default;
    ByteFile& operator=(ByteFile&& other) noexcept = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile() = default;

    bool isOpen() const noexcept { return fd_ >= 0; }
    const std::string& path() const noexcept { return path_; }

    // Reads up to `count` bytes; fewer only at the end of the file.
    std::size_t readSome(void* buffer, std::size_t count);
    // Reads exactly `count` bytes; fewer is "Read beyond end of file".
    void readExact(void* buffer, std::size_t count);
    // Reads up to `count` bytes at `position`, leaving the file position alone.
    std::size_t readSomeAt(void* buffer, std::size_t count, std::int64_t position);
    void readExactAt(void* buffer, std::size_t count, std::int64_t position);
    // Writes all of `count` bytes; fewer is "Disk full".
    void write(const void* buffer, std::size_t count);
    // Writes all of `count` bytes at `position`, leaving the file position alone.
    void writeAt(const void* buffer, std::size_t count, std::int64_t position);
    // Cuts or extends the file to `size` bytes (zeros added).
    void resize(std::int64_t size);
    // Copies up to `count` bytes at `position` of `in` to this file's
    // position in the kernel, without passing them through user memory.
    // 0 at the end of `in`; nothing when the kernel cannot copy between
    // these two files (the caller then copies through a buffer).
    std::optional<std::size_t> copyFromAt(ByteFile& in, std::int64_t position, std::size_t count);
    // Where the next write lands; nothing for a pipe or a terminal.
    std::optional<std::int64_t> position();
    // Starts writing `count` bytes from `from` to the medium and returns
    // without waiting, so that the flush before a rename overlaps the writes
    // before it. Nothing for a file that holds no pages of its own (a pipe).
    void startWriteBack(std::int64_t from, std::int64_t count);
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

// Writes all of `count` bytes to a descriptor that this program did not
// open (standard output or error), as ByteFile::write does; failures name
// `path`.
void writeAll(int fd, const void* buffer, std::size_t count, const std::string& path);

}  // namespace vorlen
