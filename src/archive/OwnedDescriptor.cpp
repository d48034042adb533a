/*
 * Keeps one owner per descriptor, so that it is closed once: a move leaves -1 behind, which the
 * closing code passes over.
 */
#include "OwnedDescriptor.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "Failure.h"
#include "FileFaults.h"

namespace vorlen {

OwnedDescriptor::OwnedDescriptor(OwnedDescriptor&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor it keeps.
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

bool OwnedDescriptor::tryLock(bool shared) const {
    for (;;) {
        // An injected fault takes flock's place and is judged by errno like a real one.
        if (!faults::injected(faults::Op::Lock, path_) &&
            ::flock(fd_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
            return true;
        // A signal broke in, which says nothing about the lock.
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        throw ioFailureFromErrno(errno, path_);
    }
}

}  // namespace vorlen
