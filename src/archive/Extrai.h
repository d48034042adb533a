#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlen {

// Told how many of `total` bytes a long copy has moved.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Copies `length` bytes that start at `offset` of `source` into a file at
// `destination`, in blocks of 2048 bytes (a remainder of exactly 2048 is one
// block). The destination is replaced only when all of the bytes are there:
// a source that ends early is "Read beyond end of file" and a short write
// "Disk full", and an existing destination then stays as it was. A
// destination that is the source itself (also through a link) is refused
// before anything is created, and so is a negative length.
void Extrai(const std::string& source, const std::string& destination, std::int32_t offset,
            std::int32_t length, const Progress& progress = {});

}  // namespace vorlen
