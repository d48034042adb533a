#pragma once

// PCX: 1 bit (one plane, black and white), 4 bits (four planes of 1 bit or
// one of 4, the header's 16 colours), 8 bits (the 256 colours at the end of
// the file) and 24 or 32 bits (three or four planes of 8 bits), RLE or raw.

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace vorlen::convert {

PictureResult decodePcx(const std::uint8_t* data, std::size_t size);

}  // namespace vorlen::convert
