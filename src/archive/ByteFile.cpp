#include "ByteFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

ByteFile ByteFile::createNewAt(const fs::Folder& folder, const std::string& name, const std::string& shownAs,
                               unsigned mode) {
    return ByteFile(
        openChecked(folder.descriptor(), name, shownAs, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode),
        shownAs);
}

ByteFile ByteFile::createReadWriteAt(const fs::Folder& folder, const std::string& name, unsigned mode) {
    const std::string path = folder.pathOf(name);
    return ByteFile(
        openChecked(folder.descriptor(), name, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode), path);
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

namespace {

// Writes all `count` bytes through `put(from, want, done)` (write or pwrite),
// through the fault seam; a write that takes nothing is a full disk.
template <typename Put>
void writeEvery(const void* buffer, std::size_t count, const std::string& path, Put put) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (const int err = faults::before(faults::Op::Write, path)) fail(err, path);
        const std::size_t want = faults::shorten(faults::Op::Write, path, count - done);
        if (want == 0) throw ioFailure(io::kDiskFull, path);
        const ssize_t wrote = put(in + done, want, done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (wrote == 0) throw ioFailure(io::kDiskFull, path);
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

void ByteFile::write(const void* buffer, std::size_t count) {
    writeAll(fd_, buffer, count, path_);
}

void ByteFile::writeAt(const void* buffer, std::size_t count, std::int64_t position) {
    writeEvery(buffer, count, path_, [&](const char* from, std::size_t want, std::size_t done) {
        return ::pwrite(fd_, from, want, position + static_cast<std::int64_t>(done));
    });
}

void ByteFile::resize(std::int64_t size) {
    if (faults::injected(faults::Op::Write, path_)) fail(errno, path_);
    while (::ftruncate(fd_, size) != 0)
        if (errno != EINTR) fail(errno, path_);
}

void writeAll(int fd, const void* buffer, std::size_t count, const std::string& path) {
    writeEvery(buffer, count, path,
               [&](const char* from, std::size_t want, std::size_t) { return ::write(fd, from, want); });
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

std::optional<std::int64_t> ByteFile::position() {
    if (const int err = faults::before(faults::Op::Seek, path_)) fail(err, path_);
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) return at;
    if (errno == ESPIPE) return std::nullopt;
    fail(errno, path_);
}

void ByteFile::startWriteBack(std::int64_t from, std::int64_t count) {
    if (const int err = faults::before(faults::Op::WriteBack, path_)) fail(err, path_);
    if (::sync_file_range(fd_, from, count, SYNC_FILE_RANGE_WRITE) == 0) return;
    if (errno == ESPIPE || errno == EINVAL) return;  // a pipe, or a file system that keeps no pages
    fail(errno, path_);
}

std::int64_t ByteFile::size() const {
    return stamp().size;
}

fs::FileStamp ByteFile::stamp() const {
    if (const int err = faults::before(faults::Op::Size, path_)) fail(err, path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno, path_);
    return fs::stampOf(st);
}

fs::FileStamp ByteFile::stampAfterCommit() const noexcept {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return fs::stampOf(st);
}

ByteFile ByteFile::duplicate() const {
    return duplicateOf(fd_, path_);
}

void ByteFile::setMode(unsigned mode) {
    if (faults::injected(faults::Op::Mode, path_) || ::fchmod(fd_, mode) != 0) fail(errno, path_);
}

void ByteFile::setOwner(unsigned owner, unsigned group) noexcept {
    // Root may give the file to anyone; others may at least keep the group
    // when they belong to it. What cannot be kept is left as made.
    const auto put = [&](uid_t who) {
        return !faults::injected(faults::Op::Owner, path_) && ::fchown(fd_, who, group) == 0;
    };
    if (!put(owner)) put(static_cast<uid_t>(-1));
}

bool ByteFile::tryLock(bool shared) {
    return OwnedDescriptor::tryLock(shared);
}

void ByteFile::unlock() {
    // Letting go of an advisory lock held on an open file cannot fail.
    ::flock(fd_, LOCK_UN);
}

void ByteFile::sync() {
    if (const int err = faults::before(faults::Op::Sync, path_)) fail(err, path_);
    faults::flushing(fd_);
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

}  // namespace vorlen
