#include "Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Failure.h"
#include "FileFaults.h"

namespace vorlen::fs {

namespace {

[[noreturn]] void fail(int err, const std::string& path) {
    throw ioFailureFromErrno(err, path);
}

}  // namespace

Folder Folder::open(const std::string& path, const std::string& forFile) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, forFile.empty() ? path : forFile);
    return Folder(fd, path);
}

std::string Folder::pathOf(const std::string& name) const {
    if (path_ == ".") return name;
    return path_ + (path_.ends_with('/') ? "" : "/") + name;
}

std::optional<FileId> Folder::identify(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fileIdOf(st);
    if (errno == ENOENT) return std::nullopt;
    fail(errno, pathOf(name));
}

void Folder::rename(const std::string& from, const std::string& to) const {
    const std::string path = pathOf(to);
    if (const int err = faults::before(faults::Op::Rename, path)) fail(err, path);
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) fail(errno, path);
}

bool Folder::renameIfAbsent(const std::string& from, const std::string& to) const {
    const std::string path = pathOf(to);
    if (const int err = faults::before(faults::Op::Rename, path)) fail(err, path);
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail(errno, path);
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing
    // name too, and the private name then goes.
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        fail(errno, path);
    }
    ::unlinkat(fd_, from.c_str(), 0);
    return true;
}

bool Folder::exchange(const std::string& a, const std::string& b) const {
    const std::string path = pathOf(b);
    if (const int err = faults::before(faults::Op::Rename, path)) fail(err, path);
    if (::renameat2(fd_, a.c_str(), fd_, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == ENOENT) return false;
    fail(errno, path);
}

void Folder::remove(const std::string& name) const {
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) fail(errno, pathOf(name));
}

bool Folder::tryLock() const {
    return OwnedDescriptor::tryLock(false);
}

void Folder::sync() const noexcept {
    ::fsync(fd_);  // some file systems refuse to sync folders; the rename stands
}

}  // namespace vorlen::fs
