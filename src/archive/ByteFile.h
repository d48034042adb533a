#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlen {

// A byte file on a POSIX descriptor. Every call is checked at once and turns a
// failed operation into a Failure with the product's code; the destructor
// closes the file on every path.
class ByteFile {
public:
    // An existing regular file, for reading only. Folders, pipes, devices and
    // sockets are refused with "File access denied": a pipe would block the
    // window forever and /dev/zero would fill the disk.
    static ByteFile openExisting(const std::string& path);
    // Creates the file, or empties it if it exists, for writing.
    static ByteFile create(const std::string& path);
    // Creates a file that must not exist yet (O_EXCL); `mode` before umask.
    static ByteFile createNew(const std::string& path, unsigned mode = 0666);

    ByteFile() = default;
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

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
    std::int64_t size() const;
    // Sets the permission bits (a replaced file keeps those of the old one).
    void setMode(unsigned mode);
    // Flushes the file's bytes to the medium.
    void sync();
    // Closes the file, reporting a failure of the close itself.
    void close();
    // Hands the descriptor to a library that takes it over (and closes it);
    // this object is closed afterwards.
    int releaseDescriptor() noexcept;

private:
    ByteFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // Reads until `count` bytes or the end of the file, at `position`, or at
    // the file position when that is negative.
    std::size_t readUpTo(void* buffer, std::size_t count, std::int64_t position);
    int fd_ = -1;
    std::string path_;
};

// The few file-system calls beside byte files, checked the same way.
namespace fs {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;
    std::int64_t size = 0;
    bool regular = false;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

// What is at `path` after following links, or nothing when there is nothing.
std::optional<FileId> identify(const std::string& path);
// True when both paths name the same existing file (links and hard links too).
bool sameFile(const std::string& a, const std::string& b);
// Follows symbolic links in the last component so that a replaced file keeps
// its link; the folders stay as given.
std::string followLinks(const std::string& path);
// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
// The names in a folder (no "." and "..").
std::vector<std::string> listFolder(const std::string& folder);
// Fails with "File access denied" (or the matching code) when an existing
// file cannot be opened for writing; nothing when it does not exist.
void requireWritableIfExists(const std::string& path);
void renameFile(const std::string& from, const std::string& to);
// Swaps two existing files in one step. False when the file system cannot
// (the caller then renames instead); other failures are reported.
bool exchangeFiles(const std::string& a, const std::string& b);
// Removes a file; a missing file is passed over, other failures are reported.
void removeFile(const std::string& path);
// Makes a rename in `folder` durable.
void syncFolder(const std::string& folder);

}  // namespace fs

}  // namespace vorlen
