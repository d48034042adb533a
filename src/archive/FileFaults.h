#pragma once

// Test seam of the file layer. Production builds compile every call below to
// nothing; the fault-injection build of the core (tests only) defines
// VORLEN_FAULT_INJECTION and lets a test make one chosen operation fail.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>

namespace vorlen::faults {

// Open: a file or a folder. Seek: where a file stands. Copy: a copy the kernel makes from one file to
// another, named by its source. Lock: an archive's advisory lock, shared or
// exclusive (a plan answers EWOULDBLOCK to play another holder of it).
// RenameIfAbsent and Exchange: the two renames that not every file
// system knows (a plan answers EINVAL to play one that does not); Link: the
// hard link that stands in for RenameIfAbsent there. Status: what stands at
// a path (stat, lstat, readlink). List: the names in a folder. WriteBack: a
// flush started over written bytes, not waited for. FolderSync: a folder's
// names flushed to the medium, which some file systems cannot do (passed over).
enum class Op {
    Open,
    Seek,
    Read,
    Write,
    Copy,
    Size,
    Sync,
    Close,
    Rename,
    Lock,
    RenameIfAbsent,
    Exchange,
    Link,
    Remove,
    Mode,
    Owner,
    MakeFolder,
    List,
    Status,
    WriteBack,
    FolderSync,
};

#ifdef VORLEN_FAULT_INJECTION

struct Plan {
    virtual ~Plan() = default;
    // An errno to fail the operation with, or 0 to let it run.
    virtual int before(Op op, const std::string& path) = 0;
    // How many of `count` bytes a read or write may move (short transfers).
    virtual std::size_t shorten(Op op, const std::string& path, std::size_t count) = 0;
    // A file or folder about to be flushed to the medium, by descriptor:
    // a plan that plays a power loss learns from it what would survive one.
    virtual void flushing(int /*fd*/) {}
    // How long a wait for a lock that another holds may last: a plan that
    // plays that other cuts it short, so that a test need not sit it out.
    virtual std::chrono::milliseconds patience(std::chrono::milliseconds wanted) { return wanted; }
};

// Installs a plan for the calling test; nullptr removes it.
void install(Plan* plan);
int before(Op op, const std::string& path);
std::size_t shorten(Op op, const std::string& path, std::size_t count);
void flushing(int fd);
std::chrono::milliseconds patience(std::chrono::milliseconds wanted);

#else

inline int before(Op, const std::string&) {
    return 0;
}
inline std::size_t shorten(Op, const std::string&, std::size_t count) {
    return count;
}
inline void flushing(int) {}
inline std::chrono::milliseconds patience(std::chrono::milliseconds wanted) {
    return wanted;
}

#endif

// True, with errno set, when the plan fails `op` on `path`: the caller then
// handles the plan's errno as the system call's own, down to its fallbacks.
inline bool injected(Op op, const std::string& path) {
    const int err = before(op, path);
    if (err != 0) errno = err;
    return err != 0;
}

}  // namespace vorlen::faults
