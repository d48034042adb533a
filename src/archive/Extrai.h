#pragma once

#include <cstdint>
#include <string>

#include "CopyRange.h"

namespace vorlen {

class ByteFile;

// Copies `length` bytes that start at `offset` of the open `source` into a
// file at `destination`. The destination is replaced only when all of the
// bytes are there; an existing destination that is the source itself (also
// through a link) or no regular file is refused before anything is made.
void Extrai(ByteFile& source, const std::string& destination, std::int32_t offset, std::int32_t length,
            const Progress& progress = {});

}  // namespace vorlen
