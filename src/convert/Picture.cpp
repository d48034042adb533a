/*
 * Looks up one pixel's colour and decides whether a picture's dimensions are acceptable.
 */
#include "Picture.h"

namespace vorlen::convert {

Rgba Picture::at(std::uint32_t x, std::uint32_t y) const {
    // Only the combined index is bounds-checked, so callers must keep x below width.
    const std::size_t i = std::size_t{y} * width + x;
    if (indexed()) return palette.at(pixels.at(i));
    const std::uint8_t* p = &pixels.at(i * 4 + 3) - 3;
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return "picture has no pixels";
    // The sides are tested first, so the product cannot overflow.
    if (width > maxPictureSide || height > maxPictureSide || width * height > maxPicturePixels)
        return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " is too large";
    return {};
}

}  // namespace vorlen::convert
