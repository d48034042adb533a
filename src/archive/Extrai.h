#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlen {

class ByteFile;

// Told how many of `total` bytes a long copy has moved.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The one byte-range copy: `length` bytes from `offset` of `in`, appended at
// `out`'s position. Long ranges are copied by the kernel, file to file;
// short ones, and files the kernel will not copy between, go through a
// buffer. A source that ends early is "Read beyond end of file" and a short
// write "Disk full": a copy is whole or a failure. A negative offset or
// length never reaches a read.
void copyRange(ByteFile& in, std::int64_t offset, std::int64_t length, ByteFile& out,
               const Progress& progress = {});

// Copies `length` bytes that start at `offset` of the open `source` into a
// file at `destination`. The destination is replaced only when all of the
// bytes are there; an existing destination that is the source itself (also
// through a link) or no regular file is refused before anything is made.
void Extrai(ByteFile& source, const std::string& destination, std::int32_t offset, std::int32_t length,
            const Progress& progress = {});

}  // namespace vorlen
