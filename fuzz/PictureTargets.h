#pragma once

// The bodies of the conversion library's picture decoders' fuzz targets.
// Header-only so that the normal test suite replays the corpus and every kept
// crash through the very same code (tests/convert/PictureFuzzReplayTest.cpp).
// A broken rule calls VORLEN_FUZZ_FAIL: abort() under the fuzzer, an
// exception in the test suite.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Bmp.h"
#include "Pcx.h"
#include "Picture.h"

#ifndef VORLEN_FUZZ_FAIL
#define VORLEN_FUZZ_FAIL(what)                             \
    do {                                                   \
        std::fprintf(stderr, "broken rule: %s\n", (what)); \
        std::abort();                                      \
    } while (false)
#endif

namespace vorlen::fuzz {

inline void requirePicture(bool holds, const char* what) {
    if (!holds) VORLEN_FUZZ_FAIL(what);
}

// What every decoded picture keeps: its variant's size, pixels filling that
// size exactly, every index inside the palette, a bounded allocation.
inline void checkDecodedPicture(const convert::PictureResult& result) {
    if (!result) {
        requirePicture(!result.error.empty(), "a refusal says why");
        return;
    }
    const convert::Picture& picture = result.decoded->picture;
    const convert::PictureVariant& variant = result.decoded->variant;
    requirePicture(picture.width == variant.width && picture.height == variant.height, "variant's size");
    requirePicture(picture.bitsPerPixel == variant.bitsPerPixel, "variant's bits");
    requirePicture(picture.palette.size() == variant.paletteLength, "variant's palette");
    requirePicture(std::uint64_t{picture.width} * picture.height <= convert::maxPicturePixels,
                   "bounded size");
    const std::size_t count = std::size_t{picture.width} * picture.height;
    if (picture.indexed()) {
        requirePicture(picture.pixels.size() == count, "one index a pixel");
        requirePicture(!picture.palette.empty() && picture.palette.size() <= 256, "palette of 1 to 256");
        for (const std::uint8_t index : picture.pixels)
            requirePicture(index < picture.palette.size(), "index inside the palette");
    } else {
        requirePicture(picture.pixels.size() == count * 4, "four bytes a pixel");
        requirePicture(picture.palette.empty(), "no palette for direct colour");
    }
}

inline int bmpTarget(const std::uint8_t* data, std::size_t size) {
    checkDecodedPicture(convert::decodeBmp(data, size));
    return 0;
}

inline int pcxTarget(const std::uint8_t* data, std::size_t size) {
    checkDecodedPicture(convert::decodePcx(data, size));
    return 0;
}

}  // namespace vorlen::fuzz
