#pragma once

// The picture formats a maintained library reads and writes: PNG (libpng),
// JPEG (libjpeg-turbo) and GIF (giflib), all from and to memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Picture.h"

namespace vorlen::convert {

// A decoded picture, or why there is none (English).
struct PictureOrError {
    Picture picture;
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// An indexed PNG (1, 2, 4 or 8 bits) gives an indexed picture with its
// palette (tRNS as the colours' alpha) and indices; any other PNG gives
// 8-bit R G B A.
PictureOrError decodePng(std::span<const std::uint8_t> file);
// JPEG as R G B A, every pixel opaque.
PictureOrError decodeJpeg(std::span<const std::uint8_t> file);
// A GIF's first frame at its own size, indexed, its transparent index with
// alpha 0.
PictureOrError decodeGif(std::span<const std::uint8_t> file);

// An indexed picture as a palette PNG (PLTE exactly the palette, tRNS only
// when a colour is not opaque, the fewest bits that hold the palette); a
// direct-colour one as RGB, or RGBA when any pixel is not opaque. Empty with
// `error` set when libpng refuses.
std::vector<std::uint8_t> encodePng(const Picture& picture, std::string& error);

}  // namespace vorlen::convert
