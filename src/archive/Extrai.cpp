#include "Extrai.h"

#include "AtomicFile.h"
#include "ByteFile.h"
#include "CopyRange.h"
#include "DestinationGuard.h"
#include "Failure.h"

namespace vorlen {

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
