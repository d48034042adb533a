#include "ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Failure.h"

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

// A folder inside `at`, never through a link.
int openFolderAt(int at, const char* name) {
    int fd;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int fd = openFolderAt(folder, ".");
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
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

void removeContents(int folder) noexcept;

// Removes `name` from an open folder, and what it holds when it is a folder;
// a link is removed, never followed.
void removeEntry(int folder, const std::string& name) noexcept {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR) return;
    const int inner = openFolderAt(folder, name.c_str());
    if (inner >= 0) {
        removeContents(inner);
        ::close(inner);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

void removeContents(int folder) noexcept {
    for (const std::string& name : namesIn(folder)) removeEntry(folder, name);
}

bool tryLock(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// True when `name` in `at` is still the folder open as `fd`.
bool stillNamed(int at, const char* name, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes `name` from `base` when it is a run's folder that its run no
// longer holds. The lock is kept while it goes, so that a run that has just
// made it and not yet locked it finds it gone and makes another.
void removeIfAbandoned(int base, const std::string& name) noexcept {
    const int fd = openFolderAt(base, name.c_str());
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && tryLock(fd) &&
        stillNamed(base, name.c_str(), fd)) {
        removeContents(fd);
        ::unlinkat(base, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

// Makes a run's folder from `pattern` and locks it; -1 when another run's
// clean-up took it before it was locked.
int makeLocked(std::string& pattern) {
    if (!::mkdtemp(pattern.data())) throw ioFailureFromErrno(errno, pattern);
    const int fd = openFolderAt(AT_FDCWD, pattern.c_str());
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        throw ioFailureFromErrno(errno, pattern);
    }
    if (tryLock(fd)) {
        if (stillNamed(AT_FDCWD, pattern.c_str(), fd)) return fd;
    } else if (errno != EWOULDBLOCK) {
        // A file system that refuses locks: better no start than a folder
        // that the next start would take for abandoned.
        const int err = errno;
        ::close(fd);
        ::rmdir(pattern.c_str());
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
    std::string folder = file(std::string(kDragPrefix) + "XXXXXX");
    if (!::mkdtemp(folder.data())) throw ioFailureFromErrno(errno, folder);
    return folder;
}

void ScratchFolder::removeDragFolders() const noexcept {
    for (const std::string& name : namesIn(lock_))
        if (name.starts_with(kDragPrefix)) removeEntry(lock_, name);
}

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    // Emptied while still locked: no other run takes it meanwhile.
    removeContents(lock_);
    ::rmdir(path_.c_str());
    ::close(lock_);
    lock_ = -1;
    path_.clear();
}

void ScratchFolder::removeAbandoned(const std::string& base) noexcept {
    int folder;
    do {
        folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folder < 0 && errno == EINTR);
    if (folder < 0) return;
    for (const std::string& name : namesIn(folder))
        if (isRunFolderName(name)) removeIfAbandoned(folder, name);
    ::close(folder);
}

std::string ScratchFolder::base() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace vorlen
