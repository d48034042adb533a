#pragma once

#include <cstdint>
#include <functional>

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

}  // namespace vorlen
