#include "ByteFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Failure.h"
#include "FileFaults.h"

namespace vorlen {

namespace {

[[noreturn]] void fail(int err, const std::string& path) {
    throw ioFailureFromErrno(err, path);
}

// What an open accepts: a regular file only, or a stream too (a pipe, a
// terminal), which is then opened blocking so that it waits for its writer.
enum class Accept { RegularFile, AnythingButAFolder };

// Opens relative to `folder` (AT_FDCWD: the working folder); `path` names
// the file in messages and for the fault seam.
int openChecked(int folder, const std::string& name, const std::string& path, int flags, unsigned mode,
                Accept accept = Accept::RegularFile) {
    if (const int err = faults::before(faults::Op::Open, path)) fail(err, path);
    if (accept == Accept::RegularFile) flags |= O_NONBLOCK;
    int fd;
    do {
        fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, path);
    }
    if (accept == Accept::RegularFile ? !S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw ioFailure(io::kAccessDenied, path);
    }
    // Regular files ignore O_NONBLOCK for data, but clear it all the same.
    if (accept == Accept::RegularFile) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openChecked(const std::string& path, int flags, unsigned mode, Accept accept = Accept::RegularFile) {
    return openChecked(AT_FDCWD, path, path, flags, mode, accept);
}

// The errors of a kernel copy that only say it cannot copy between these
// two files: the bytes then go through memory.
bool kernelCannotCopy(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

fs::FileStamp stampOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

fs::FileId fileIdOf(const struct stat& st) {
    fs::FileId id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.mode = st.st_mode & 07777;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

}  // namespace

ByteFile ByteFile::openExisting(const std::string& path) {
    return ByteFile(openChecked(path, O_RDONLY, 0), path);
}

ByteFile ByteFile::openStream(const std::string& path) {
    return ByteFile(openChecked(path, O_RDONLY, 0, Accept::AnythingButAFolder), path);
}

ByteFile ByteFile::openExistingAt(const fs::Folder& folder, const std::string& name) {
    const std::string path = folder.pathOf(name);
    return ByteFile(openChecked(folder.descriptor(), name, path, O_RDONLY | O_NOFOLLOW, 0), path);
}

ByteFile ByteFile::duplicateOf(int fd, const std::string& name) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) fail(errno, name);
    return ByteFile(copy, name);
}

ByteFile ByteFile::create(const std::string& path) {
    return ByteFile(openChecked(path, O_WRONLY | O_CREAT | O_TRUNC, 0666), path);
}

ByteFile ByteFile::createNew(const std::string& path, unsigned mode) {
    return ByteFile(openChecked(path, O_WRONLY | O_CREAT | O_EXCL, mode), path);
}

ByteFile ByteFile::createNewAt(const fs::Folder& folder, const std::string& name, const std::string& shownAs,
                               unsigned mode) {
    return ByteFile(
        openChecked(folder.descriptor(), name, shownAs, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode),
        shownAs);
}

OwnedDescriptor::OwnedDescriptor(OwnedDescriptor&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

OwnedDescriptor::~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void ByteFile::seek(std::int64_t position) {
    if (const int err = faults::before(faults::Op::Seek, path_)) fail(err, path_);
    if (::lseek(fd_, position, SEEK_SET) < 0) fail(errno, path_);
}

std::size_t ByteFile::readUpTo(void* buffer, std::size_t count, std::int64_t position) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (const int err = faults::before(faults::Op::Read, path_)) fail(err, path_);
        const std::size_t want = faults::shorten(faults::Op::Read, path_, count - done);
        if (want == 0) break;
        const ssize_t got = position < 0
                                ? ::read(fd_, out + done, want)
                                : ::pread(fd_, out + done, want, position + static_cast<std::int64_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno, path_);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t ByteFile::readSome(void* buffer, std::size_t count) {
    return readUpTo(buffer, count, -1);
}

void ByteFile::readExact(void* buffer, std::size_t count) {
    if (readSome(buffer, count) != count) throw ioFailure(io::kReadBeyondEnd, path_);
}

std::size_t ByteFile::readSomeAt(void* buffer, std::size_t count, std::int64_t position) {
    return readUpTo(buffer, count, position);
}

void ByteFile::readExactAt(void* buffer, std::size_t count, std::int64_t position) {
    if (readSomeAt(buffer, count, position) != count) throw ioFailure(io::kReadBeyondEnd, path_);
}

void ByteFile::write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (const int err = faults::before(faults::Op::Write, path_)) fail(err, path_);
        const std::size_t want = faults::shorten(faults::Op::Write, path_, count - done);
        if (want == 0) throw ioFailure(io::kDiskFull, path_);
        const ssize_t put = ::write(fd_, in + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno, path_);
        }
        if (put == 0) throw ioFailure(io::kDiskFull, path_);
        done += static_cast<std::size_t>(put);
    }
}

std::optional<std::size_t> ByteFile::copyFromAt(ByteFile& in, std::int64_t position, std::size_t count) {
    for (;;) {
        if (const int err = faults::before(faults::Op::Copy, in.path_)) {
            if (kernelCannotCopy(err)) return std::nullopt;
            fail(err, path_);
        }
        const std::size_t want = faults::shorten(faults::Op::Copy, in.path_, count);
        if (want == 0) return 0;
        loff_t from = position;
        const ssize_t moved = ::copy_file_range(in.fd_, &from, fd_, nullptr, want, 0);
        if (moved >= 0) return static_cast<std::size_t>(moved);
        if (errno == EINTR) continue;
        // Another file system, a kernel or file system without the call.
        if (kernelCannotCopy(errno)) return std::nullopt;
        // Either side may be at fault; the destination's errno is the one
        // that names a full disk.
        fail(errno, path_);
    }
}

std::int64_t ByteFile::size() const {
    return stamp().size;
}

fs::FileStamp ByteFile::stamp() const {
    if (const int err = faults::before(faults::Op::Size, path_)) fail(err, path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno, path_);
    return stampOf(st);
}

fs::FileStamp ByteFile::stampAfterCommit() const noexcept {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return stampOf(st);
}

ByteFile ByteFile::duplicate() const {
    return duplicateOf(fd_, path_);
}

void ByteFile::setMode(unsigned mode) {
    if (::fchmod(fd_, mode) != 0) fail(errno, path_);
}

void ByteFile::setOwner(unsigned owner, unsigned group) noexcept {
    // Root may give the file to anyone; others may at least keep the group
    // when they belong to it. What cannot be kept is left as made.
    if (::fchown(fd_, owner, group) == 0) return;
    [[maybe_unused]] const int groupKept = ::fchown(fd_, static_cast<uid_t>(-1), group);
}

namespace {

bool tryLockDescriptor(int fd, const std::string& path, bool shared = false) {
    if (const int err = faults::before(faults::Op::Lock, path)) fail(err, path);
    for (;;) {
        if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        fail(errno, path);
    }
}

}  // namespace

bool ByteFile::tryLock(bool shared) {
    return tryLockDescriptor(fd_, path_, shared);
}

void ByteFile::unlock() {
    // Letting go of an advisory lock held on an open file cannot fail.
    ::flock(fd_, LOCK_UN);
}

void ByteFile::sync() {
    if (const int err = faults::before(faults::Op::Sync, path_)) fail(err, path_);
    if (::fsync(fd_) != 0) fail(errno, path_);
}

void ByteFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    const int injected = faults::before(faults::Op::Close, path_);
    if (::close(fd) != 0 && errno != EINTR) fail(errno, path_);
    if (injected) fail(injected, path_);
}

int ByteFile::releaseDescriptor() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace fs {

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
    return tryLockDescriptor(fd_, path_);
}

void Folder::sync() const noexcept {
    ::fsync(fd_);  // some file systems refuse to sync folders; the rename stands
}

std::optional<FileId> identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return fileIdOf(st);
}

std::optional<FileStamp> stampAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stampOf(st);
}

bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    const auto ia = identify(a);
    const auto ib = identify(b);
    return ia && ib && *ia == *ib;
}

bool isFile(const FileStamp& stamp, const std::optional<FileId>& id) {
    return id && id->device == stamp.device && id->inode == stamp.inode;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) fail(error.value(), ".");
    return absolute.string();
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The kernel's rule for links (fs.protected_symlinks): in a sticky folder
// that everyone may write, only links of the folder's owner or of the user
// are followed.
bool mayFollow(const std::string& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) return true;  // the open that follows will say
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkStat.st_uid == folder.st_uid || linkStat.st_uid == ::geteuid();
}

}  // namespace

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (!mayFollow(current, st)) throw ioFailure(io::kAccessDenied, path);
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t len = ::readlink(current.c_str(), target.data(), target.size());
        if (len < 0) return current;
        target.resize(static_cast<std::size_t>(len));
        if (!target.empty() && target.front() != '/') {
            const auto slash = current.find_last_of('/');
            if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    throw ioFailure(io::kInvalidFilename, path);  // a loop of links
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

void requireWritableIfExists(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw ioFailure(io::kAccessDenied, path);
    // Opening for writing without O_TRUNC asks the kernel without changing a byte.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(errno, path);
    ::close(fd);
}

}  // namespace fs

}  // namespace vorlen
