#include "Extrai.h"

#include "AtomicFile.h"
#include "ByteFile.h"
#include "Failure.h"

#include <array>

namespace vorlen {

namespace {
constexpr std::int32_t kBlock = 2048;
}

void Extrai(const std::string& source, const std::string& destination, std::int32_t offset,
            std::int32_t length, const Progress& progress) {
    if (length < 0 || offset < 0) throw ioFailure(io::kReadBeyondEnd);
    if (fs::sameFile(source, destination)) throw ioFailure(io::kAccessDenied);

    AtomicFile out(destination);
    ByteFile in = ByteFile::openExisting(source);
    in.seek(offset);
    std::array<char, kBlock> buffer{};
    std::int32_t copied = 0;
    while (copied < length) {
        const std::int32_t request = length - copied > kBlock ? kBlock : length - copied;
        const std::size_t got = in.readSome(buffer.data(), static_cast<std::size_t>(request));
        if (got != static_cast<std::size_t>(request)) throw ioFailure(io::kReadBeyondEnd);
        out.file().write(buffer.data(), got);
        copied += request;
        if (progress) progress(copied, length);
    }
    in.close();
    out.commit();
}

}  // namespace vorlen
