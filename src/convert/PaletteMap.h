#pragma once

// Opaque R G B A pixels onto a fixed palette: exact indices when every colour
// is in it, otherwise the nearest colour or error diffusion.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Picture.h"

namespace vorlen::convert {

struct MappedPixels {
    std::vector<std::uint8_t> indices;
    bool exact = true;  // every colour was in the palette
};

// `rgba` holds width x height pixels, R G B A, the alpha ignored; `palette`
// holds 1 to 256 colours. Where the palette repeats a colour the lowest
// index is taken.
MappedPixels mapToPalette(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                          const std::vector<Rgba>& palette, bool dither);

}  // namespace vorlen::convert
