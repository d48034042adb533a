#pragma once

// BMP as games store it: the OS/2 core header or the info header, 1, 4, 8, 24
// and 32 bits a pixel (32 also with bitfield masks), RLE4 and RLE8, rows
// bottom-up or top-down, palettes shorter than the bits allow. 16-bit pixels,
// embedded JPEG or PNG and colour-space data are refused or ignored.

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace vorlen::convert {

PictureResult decodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace vorlen::convert
