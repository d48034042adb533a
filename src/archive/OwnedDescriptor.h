#pragma once

#include <string>

namespace vorlen {

// A descriptor and the path it was opened by, closed when it goes; what a
// byte file and an open folder share.
class OwnedDescriptor {
protected:
    OwnedDescriptor() = default;
    OwnedDescriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    OwnedDescriptor(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();

    // The advisory lock of an archive: exclusive for its writers, shared for
    // its readers. False when another holds a lock that excludes it.
    bool tryLock(bool shared) const;

    int fd_ = -1;
    std::string path_;
};

}  // namespace vorlen
