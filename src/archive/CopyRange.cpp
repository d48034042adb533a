#include "CopyRange.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ByteFile.h"
#include "Failure.h"

namespace vorlen {

namespace {

// Below this neither a kernel copy nor an early flush saves anything worth a
// system call of its own.
constexpr std::int64_t kLongFrom = 64 << 10;
// Kernel copies go in steps this long, so that progress moves.
constexpr std::int64_t kKernelStep = 64 << 20;
// Copies through memory go in steps this long. Larger writes made the flush
// after them two to four times slower (1 and 8 MiB; measured in commit 2a75314).
constexpr std::int64_t kBufferStep = 128 << 10;
// The flush of the copied bytes is started every this many bytes.
constexpr std::int64_t kWriteBackStep = 64 << 20;

std::int64_t pageSize() {
    static const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? page : 4096;
}

// One copy of a range. A kernel copy onto offsets that lie differently within
// a page than the source's is slower than a copy through memory (measured in
// commit 2a75314), so the kernel copies only where source and destination
// agree within a page; memory copies write whole pages at page boundaries.
// Long copies start the flush of what they have written as they go, so that
// the flush the caller waits for at the end has little left to do.
class RangeCopy {
public:
    RangeCopy(ByteFile& in, std::int64_t offset, std::int64_t length, ByteFile& out, const Progress& progress)
        : in_(in), out_(out), offset_(offset), length_(length), progress_(progress) {}

    void run() {
        const bool isLong = length_ >= kLongFrom;
        if (isLong) at_ = out_.position();
        if (at_ && (offset_ - *at_) % pageSize() == 0) copyByKernel();
        if (done_ < length_) copyThroughMemory();
        if (isLong) writeBack(true);
    }

private:
    // Stops early when the kernel cannot copy between these two files.
    void copyByKernel() {
        while (done_ < length_) {
            const auto step = static_cast<std::size_t>(std::min(length_ - done_, kKernelStep));
            const auto moved = out_.copyFromAt(in_, offset_ + done_, step);
            if (!moved) return;
            if (*moved == 0) throw ioFailure(io::kReadBeyondEnd, in_.path());
            finished(static_cast<std::int64_t>(*moved));
        }
    }

    void copyThroughMemory() {
        const std::int64_t size = std::min(length_ - done_, kBufferStep);
        const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        while (done_ < length_) {
            // The first step ends at a page boundary of the destination.
            const std::int64_t toBoundary = size - (at_ ? (*at_ + done_) % pageSize() : 0);
            const auto want =
                static_cast<std::size_t>(std::min(length_ - done_, toBoundary > 0 ? toBoundary : size));
            in_.readExactAt(buffer.get(), want, offset_ + done_);
            out_.write(buffer.get(), want);
            finished(static_cast<std::int64_t>(want));
        }
    }

    void finished(std::int64_t moved) {
        done_ += moved;
        writeBack(false);
        if (progress_) progress_(done_, length_);
    }

    void writeBack(bool atEnd) {
        if (!at_ || done_ == flushed_ || (!atEnd && done_ - flushed_ < kWriteBackStep)) return;
        out_.startWriteBack(*at_ + flushed_, done_ - flushed_);
        flushed_ = done_;
    }

    ByteFile& in_;
    ByteFile& out_;
    const std::int64_t offset_;
    const std::int64_t length_;
    const Progress& progress_;
    std::optional<std::int64_t> at_;  // the destination's position at the start, when it has one
    std::int64_t done_ = 0;
    std::int64_t flushed_ = 0;  // bytes whose flush has been started
};

}  // namespace

void copyRange(ByteFile& in, std::int64_t offset, std::int64_t length, ByteFile& out,
               const Progress& progress) {
    if (offset < 0 || length < 0) throw ioFailure(io::kReadBeyondEnd, in.path());
    RangeCopy(in, offset, length, out, progress).run();
}

}  // namespace vorlen
