/*
 * Copies a byte range between open files, and builds on that to extract a range into a file of its
 * own. copyRange lets the kernel move long ranges and falls back to a memory buffer for short ones
 * or when the kernel copy is not available. Extrai checks the destination, copies into an
 * AtomicFile and commits last, so a copy that throws never reaches the commit.
 */
#include "Extrai.h"

#include <algorithm>
#include <vector>

#include "AtomicFile.h"
#include "ByteFile.h"
#include "DestinationGuard.h"
#include "Failure.h"

namespace vorlen {

namespace {

// Below this a kernel copy saves nothing worth a system call of its own.
constexpr std::int64_t kKernelCopyFrom = 64 << 10;
// Kernel copies go in steps this long, so that progress moves.
constexpr std::int64_t kKernelStep = 64 << 20;
constexpr std::int64_t kBuffer = 1 << 20;

}  // namespace

void copyRange(ByteFile& in, std::int64_t offset, std::int64_t length, ByteFile& out,
               const Progress& progress) {
    if (offset < 0 || length < 0) throw ioFailure(io::kReadBeyondEnd, in.path());
    std::int64_t done = 0;
    if (length >= kKernelCopyFrom) {
        while (done < length) {
            const auto step = static_cast<std::size_t>(std::min(length - done, kKernelStep));
            const auto moved = out.copyFromAt(in, offset + done, step);
            // `done` keeps what was already moved, so the buffer loop carries on from there.
            if (!moved) break;  // the rest through memory
            // Zero bytes moved means the source ended early; without this test the loop would
            // never finish.
            if (*moved == 0) throw ioFailure(io::kReadBeyondEnd, in.path());
            done += static_cast<std::int64_t>(*moved);
            if (progress) progress(done, length);
        }
    }
    if (done == length) return;
    // The buffer is no larger than the remainder: 10 KiB left allocates 10 KiB, not 1 MiB.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(length - done, kBuffer)));
    while (done < length) {
        const auto want = static_cast<std::size_t>(std::min(length - done, kBuffer));
        in.readExactAt(buffer.data(), want, offset + done);
        out.write(buffer.data(), want);
        done += static_cast<std::int64_t>(want);
        if (progress) progress(done, length);
    }
}

void Extrai(ByteFile& source, const std::string& destination, std::int32_t offset, std::int32_t length,
            const Progress& progress) {
    if (length < 0 || offset < 0) throw ioFailure(io::kReadBeyondEnd, source.path());
    if (DestinationGuard(source.stamp()).clashOf(fs::identify(destination)) != DestinationGuard::Clash::None)
        throw ioFailure(io::kAccessDenied, destination);

    AtomicFile out(destination);
    copyRange(source, offset, length, out.file(), progress);
    out.commit();
}

}  // namespace vorlen
