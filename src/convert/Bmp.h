#pragma once

// BMP as games store it: the OS/2 core header or the info header, 1, 4, 8, 24
// and 32 bits a pixel, RLE4 and RLE8, rows bottom-up or top-down, palettes
// shorter than the bits allow.

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace vorlen::convert {

PictureResult decodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace vorlen::convert
