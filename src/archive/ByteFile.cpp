#include "ByteFile.h"

#include "Failure.h"
#include "FileFaults.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlen {

namespace {

[[noreturn]] void fail(int err, const std::string& path) { throw ioFailureFromErrno(err, path); }

int openChecked(const std::string& path, int flags, unsigned mode) {
    if (const int err = faults::before(faults::Op::Open, path)) fail(err, path);
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fail(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ioFailure(io::kAccessDenied);
    }
    // Regular files ignore O_NONBLOCK for data, but clear it all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

ByteFile ByteFile::openExisting(const std::string& path) {
    return ByteFile(openChecked(path, O_RDONLY, 0), path);
}

ByteFile ByteFile::create(const std::string& path) {
    return ByteFile(openChecked(path, O_WRONLY | O_CREAT | O_TRUNC, 0666), path);
}

ByteFile ByteFile::createNew(const std::string& path, unsigned mode) {
    return ByteFile(openChecked(path, O_WRONLY | O_CREAT | O_EXCL, mode), path);
}

ByteFile::ByteFile(ByteFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

ByteFile::~ByteFile() {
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
        const ssize_t got = position < 0 ? ::read(fd_, out + done, want)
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

std::size_t ByteFile::readSome(void* buffer, std::size_t count) { return readUpTo(buffer, count, -1); }

void ByteFile::readExact(void* buffer, std::size_t count) {
    if (readSome(buffer, count) != count) throw ioFailure(io::kReadBeyondEnd);
}

std::size_t ByteFile::readSomeAt(void* buffer, std::size_t count, std::int64_t position) {
    return readUpTo(buffer, count, position);
}

void ByteFile::readExactAt(void* buffer, std::size_t count, std::int64_t position) {
    if (readSomeAt(buffer, count, position) != count) throw ioFailure(io::kReadBeyondEnd);
}

void ByteFile::write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (const int err = faults::before(faults::Op::Write, path_)) fail(err, path_);
        const std::size_t want = faults::shorten(faults::Op::Write, path_, count - done);
        if (want == 0) throw ioFailure(io::kDiskFull);
        const ssize_t put = ::write(fd_, in + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(errno, path_);
        }
        if (put == 0) throw ioFailure(io::kDiskFull);
        done += static_cast<std::size_t>(put);
    }
}

std::int64_t ByteFile::size() const {
    if (const int err = faults::before(faults::Op::Size, path_)) fail(err, path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno, path_);
    return st.st_size;
}

void ByteFile::setMode(unsigned mode) {
    if (::fchmod(fd_, mode) != 0) fail(errno, path_);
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

std::optional<FileId> identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileId id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.mode = st.st_mode & 07777;
    id.size = st.st_size;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

bool sameFile(const std::string& a, const std::string& b) {
    const auto ia = identify(a);
    const auto ib = identify(b);
    return ia && ib && *ia == *ib;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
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
    throw ioFailure(io::kInvalidFilename);  // a loop of links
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
    if (!S_ISREG(st.st_mode)) throw ioFailure(io::kAccessDenied);
    // Opening for writing without O_TRUNC asks the kernel without changing a byte.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail(errno, path);
    ::close(fd);
}

void renameFile(const std::string& from, const std::string& to) {
    if (const int err = faults::before(faults::Op::Rename, to)) fail(err, to);
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno, to);
}

bool exchangeFiles(const std::string& a, const std::string& b) {
    if (const int err = faults::before(faults::Op::Rename, b)) fail(err, b);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == ENOENT) return false;
    fail(errno, b);
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno, path);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // some file systems refuse to open folders; the rename stands
    ::fsync(fd);
    ::close(fd);
}

}  // namespace fs

}  // namespace vorlen
