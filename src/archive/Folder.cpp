/*
 * Carries out folder operations relative to a descriptor held open, so the system calls take bare
 * names while the paths from pathOf serve the fault seam and the failure reports. The seam is
 * asked before the real call, and a planted errno then runs through the same branches as a real
 * one. Ordinary operations throw through fail, except where an errno is an expected answer and
 * becomes false or an empty optional. The clean-ups answer false instead, and removeAll and
 * removeContents call each other to empty nested folders.
 */
#include "Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "Failure.h"
#include "FileFaults.h"

namespace vorlen::fs {

namespace {

// Being noreturn, it may end functions that return a value, such as identify, without a return
// after it.
[[noreturn]] void fail(int err, const std::string& path) {
    throw ioFailureFromErrno(err, path);
}

}  // namespace

Folder Folder::open(const std::string& path, const std::string& forFile) {
    int fd;
    // A signal can interrupt the open with EINTR; the retry asks the plan again too.
    do {
        fd = faults::injected(faults::Op::Open, path)
                 ? -1
                 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, forFile.empty() ? path : forFile);
    return Folder(fd, path);
}

std::string Folder::pathOf(const std::string& name) const {
    // Keeps paths short and free of doubled slashes: "a.dat" in "." stays "a.dat", in "/" it
    // becomes "/a.dat", and in "/x" it becomes "/x/a.dat".
    if (path_ == ".") return name;
    return path_ + (path_.ends_with('/') ? "" : "/") + name;
}

std::optional<FileId> Folder::identify(const std::string& name) const {
    struct stat st {};
    if (!faults::injected(faults::Op::Status, pathOf(name)) &&
        ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return fileIdOf(st);
    if (errno == ENOENT) return std::nullopt;
    fail(errno, pathOf(name));
}

// Replaces a file already standing at `to`; renameIfAbsent is the variant that refuses.
void Folder::rename(const std::string& from, const std::string& to) const {
    const std::string path = pathOf(to);
    if (const int err = faults::before(faults::Op::Rename, path)) fail(err, path);
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) fail(errno, path);
}

bool Folder::renameIfAbsent(const std::string& from, const std::string& to) const {
    const std::string path = pathOf(to);
    if (!faults::injected(faults::Op::RenameIfAbsent, path) &&
        ::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) return false;
    // Only these two errnos lead on to the hard link; any other is a real failure of the rename.
    if (errno != EINVAL && errno != ENOSYS) fail(errno, path);
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // name too, and the private name then goes.
    if (faults::injected(faults::Op::Link, path) || ::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) {
        // The link decides atomically, so a name that appeared since the first attempt still wins
        // and is not overwritten.
        if (errno == EEXIST) return false;
        fail(errno, path);
    }
    // The file is in place: a private name left behind is no failure of the rename.
    if (!faults::injected(faults::Op::Remove, pathOf(from))) ::unlinkat(fd_, from.c_str(), 0);
    return true;
}

bool Folder::exchange(const std::string& a, const std::string& b) const {
    const std::string path = pathOf(b);
    if (!faults::injected(faults::Op::Exchange, path) &&
        ::renameat2(fd_, a.c_str(), fd_, b.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // A missing name (ENOENT) also answers false, so false does not prove that the file system
    // lacks the exchange.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == ENOENT) return false;
    fail(errno, path);
}

void Folder::remove(const std::string& name) const {
    const std::string path = pathOf(name);
    if ((faults::injected(faults::Op::Remove, path) || ::unlinkat(fd_, name.c_str(), 0) != 0) &&
        errno != ENOENT)
        fail(errno, path);
}

std::optional<Folder> Folder::openFolder(const std::string& name) const {
    const std::string path = pathOf(name);
    int fd;
    do {
        fd = faults::injected(faults::Op::Open, path)
                 ? -1
                 : ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return Folder(fd, path);
    if (errno == ENOENT) return std::nullopt;
    fail(errno, path);
}

std::vector<std::string> Folder::names() const {
    // A descriptor of its own: the listing reads and moves its position.
    int fd;
    do {
        // Opening "." anew gives a separate read position, which a dup of fd_ would share.
        fd = faults::injected(faults::Op::Open, path_)
                 ? -1
                 : ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, path_);
    DIR* opened = faults::injected(faults::Op::List, path_) ? nullptr : ::fdopendir(fd);
    if (!opened) {
        // Saved first because close may overwrite errno; fdopendir takes over the descriptor only
        // when it succeeds.
        const int err = errno;
        ::close(fd);
        fail(err, path_);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be zero before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) fail(errno, path_);
    return names;
}

bool Folder::removeAll(const std::string& name) const noexcept {
    const std::string path = pathOf(name);
    if (!faults::injected(faults::Op::Remove, path) && ::unlinkat(fd_, name.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return true;
    // Linux answers EISDIR when unlink meets a folder; only then is there something to descend
    // into.
    if (errno != EISDIR) return false;
    try {
        if (const auto inner = openFolder(name)) inner->removeContents();
    } catch (const Failure&) {
        // What stays makes the folder's own removal below fail.
    }
    return removeEmptyFolder(name);
}

bool Folder::removeContents() const noexcept {
    try {
        bool all = true;
        // removeAll stands left of && so that it runs even after an earlier name has failed. The
        // names are collected in full beforehand, so removals do not disturb the listing.
        for (const std::string& name : names()) all = removeAll(name) && all;
        return all;
    } catch (const Failure&) {
        return false;
    }
}

bool Folder::removeEmptyFolder(const std::string& name) const noexcept {
    return !faults::injected(faults::Op::Remove, pathOf(name)) &&
           ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Folder::tryLock(bool shared) const {
    // The base is inherited privately, so this forward is what lets callers take the lock.
    return OwnedDescriptor::tryLock(shared);
}

void Folder::sync() const noexcept {
    if (faults::injected(faults::Op::FolderSync, path_)) return;
    // Told before the fsync, while the descriptor still shows what is about to be flushed.
    faults::flushing(fd_);
    ::fsync(fd_);  // some file systems refuse to sync folders; the rename stands
}

// Unlike sync, a failure here throws, since it concerns the written files' own bytes.
void Folder::syncFileSystem() const {
    if (const int err = faults::before(faults::Op::Sync, path_)) fail(err, path_);
    if (::syncfs(fd_) != 0) fail(errno, path_);
}

}  // namespace vorlen::fs
