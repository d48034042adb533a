#include "ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "Failure.h"
#include "FileFaults.h"
#include "Paths.h"

namespace vorlen {

namespace {

constexpr std::string_view kPrefix = "vorlen-";
constexpr std::size_t kRandomLength = 6;  // mkdtemp's XXXXXX
constexpr std::string_view kDragPrefix = "drag-";
// Another run's clean-up may take a new folder before it is locked; each
// retry is a new random name, so this is never reached but by a fault.
constexpr int kAttempts = 100;

// vorlen- and the six letters or digits mkdtemp puts in place of XXXXXX.
bool isRunFolderName(std::string_view name) {
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kRandomLength) return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string pathIn(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// The folder `path` names inside `at`, never through a link.
int openFolderAt(int at, const std::string& path, const char* name) {
    int fd;
    do {
        fd = faults::injected(faults::Op::Open, path)
                 ? -1
                 : ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::vector<std::string> namesIn(int folder, const std::string& path) {
    std::vector<std::string> names;
    const int fd = openFolderAt(folder, path, ".");
    if (fd < 0) return names;
    DIR* dir = faults::injected(faults::Op::List, path) ? nullptr : ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the folder `path` names inside `at`, or the file when `flags` is 0.
bool removeAt(int at, const std::string& path, const char* name, int flags) noexcept {
    return !faults::injected(faults::Op::Remove, path) && ::unlinkat(at, name, flags) == 0;
}

void removeContents(int folder, const std::string& path) noexcept;

// Removes `name` from an open folder, and what it holds when it is a folder;
// a link is removed, never followed.
void removeEntry(int folder, const std::string& folderPath, const std::string& name) noexcept {
    const std::string path = pathIn(folderPath, name);
    if (removeAt(folder, path, name.c_str(), 0) || errno != EISDIR) return;
    const int inner = openFolderAt(folder, path, name.c_str());
    if (inner >= 0) {
        removeContents(inner, path);
        ::close(inner);
    }
    removeAt(folder, path, name.c_str(), AT_REMOVEDIR);
}

void removeContents(int folder, const std::string& path) noexcept {
    for (const std::string& name : namesIn(folder, path)) removeEntry(folder, path, name);
}

bool tryLock(int fd, const std::string& path) {
    int result;
    do {
        result = faults::injected(faults::Op::Lock, path) ? -1 : ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// What the folder open as `fd` is; nothing when that cannot be told.
std::optional<struct stat> statusOf(int fd, const std::string& path) {
    struct stat st {};
    if (faults::injected(faults::Op::Status, path) || ::fstat(fd, &st) != 0) return std::nullopt;
    return st;
}

// True when `path`, named `name` in `at`, is still the folder open as `fd`.
bool stillNamed(int at, const std::string& path, const char* name, int fd) {
    const auto held = statusOf(fd, path);
    struct stat named {};
    return held && !faults::injected(faults::Op::Status, path) &&
           ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held->st_dev == named.st_dev &&
           held->st_ino == named.st_ino;
}

// Removes `name` from `base` when it is a run's folder that its run no
// longer holds. The lock is kept while it goes, so that a run that has just
// made it and not yet locked it finds it gone and makes another.
void removeIfAbandoned(int base, const std::string& basePath, const std::string& name) noexcept {
    const std::string path = pathIn(basePath, name);
    const int fd = openFolderAt(base, path, name.c_str());
    if (fd < 0) return;
    const auto st = statusOf(fd, path);
    if (st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid() && tryLock(fd, path) &&
        stillNamed(base, path, name.c_str(), fd)) {
        removeContents(fd, path);
        removeAt(base, path, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

// Makes a run's folder from `pattern` and locks it; -1 when another run's
// clean-up took it before it was locked.
int makeLocked(std::string& pattern) {
    pattern = fs::makeUniqueFolder(pattern);
    const int fd = openFolderAt(AT_FDCWD, pattern, pattern.c_str());
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        throw ioFailureFromErrno(errno, pattern);
    }
    if (tryLock(fd, pattern)) {
        if (stillNamed(AT_FDCWD, pattern, pattern.c_str(), fd)) return fd;
    } else if (errno != EWOULDBLOCK) {
        // A file system that refuses locks: better no start than a folder
        // that the next start would take for abandoned.
        const int err = errno;
        ::close(fd);
        removeAt(AT_FDCWD, pattern, pattern.c_str(), AT_REMOVEDIR);
        throw ioFailureFromErrno(err, pattern);
    }
    ::close(fd);
    return -1;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    const std::string folder = base();
    const std::string pattern = folder + "/" + std::string(kPrefix) + "XXXXXX";
    for (int attempt = 0; lock_ < 0; ++attempt) {
        if (attempt == kAttempts) throw ioFailureFromErrno(EAGAIN, pattern);
        std::string made = pattern;
        lock_ = makeLocked(made);
        if (lock_ >= 0) path_ = made;
    }
    removeAbandoned(folder);
}

ScratchFolder::~ScratchFolder() {
    remove();
}

std::string ScratchFolder::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string ScratchFolder::newDragFolder() const {
    return fs::makeUniqueFolder(file(std::string(kDragPrefix) + "XXXXXX"));
}

void ScratchFolder::removeDragFolders() const noexcept {
    for (const std::string& name : namesIn(lock_, path_))
        if (name.starts_with(kDragPrefix)) removeEntry(lock_, path_, name);
}

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    // Emptied while still locked: no other run takes it meanwhile.
    removeContents(lock_, path_);
    removeAt(AT_FDCWD, path_, path_.c_str(), AT_REMOVEDIR);
    ::close(lock_);
    lock_ = -1;
    path_.clear();
}

void ScratchFolder::removeAbandoned(const std::string& base) noexcept {
    int folder;
    do {
        folder = faults::injected(faults::Op::Open, base)
                     ? -1
                     : ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folder < 0 && errno == EINTR);
    if (folder < 0) return;
    for (const std::string& name : namesIn(folder, base))
        if (isRunFolderName(name)) removeIfAbandoned(folder, base, name);
    ::close(folder);
}

std::string ScratchFolder::base() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace vorlen
