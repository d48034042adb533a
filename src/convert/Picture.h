#pragma once

// A decoded picture and the variant it was stored in. The variant is what an
// encoder needs to write a picture back the way the game reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlen::convert {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class PictureFormat { Bmp, Pcx };
// Rle is PCX's run-length coding; Rle4, Rle8 and Bitfields (32-bit pixels
// whose channels the header's masks place) are BMP's.
enum class Compression { None, Rle4, Rle8, Rle, Bitfields };
enum class RowOrder { BottomUp, TopDown };
// The BMP header forms: the OS/2 core header (12 bytes) or the info header
// (40 bytes and its longer successors, kept as their size).
struct PictureVariant {
    PictureFormat format = PictureFormat::Bmp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerPixel = 0;  // of a pixel, all planes together
    int planes = 1;        // PCX: 1 to 4; BMP: always 1
    std::size_t paletteLength = 0;
    Compression compression = Compression::None;
    RowOrder rowOrder = RowOrder::BottomUp;
    std::uint32_t headerSize = 0;  // BMP: 12, 40, 52, 56, 108 or 124; PCX: 128
    // Bitfields: the red, green, blue and alpha masks (alpha 0: opaque).
    std::uint32_t masks[4] = {0, 0, 0, 0};
    friend bool operator==(const PictureVariant&, const PictureVariant&) = default;
};

// Pixels run from the top row down, left to right, whatever the stored row
// order. A palette picture (bitsPerPixel up to 8) has one index a pixel, each
// below palette.size(); a direct-colour one has four bytes a pixel, R G B A.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerPixel = 0;
    std::vector<Rgba> palette;
    std::vector<std::uint8_t> pixels;

    bool indexed() const { return bitsPerPixel <= 8; }
    // The colour of the pixel at (x, y), through the palette when there is one.
    Rgba at(std::uint32_t x, std::uint32_t y) const;
};

struct DecodedPicture {
    Picture picture;
    PictureVariant variant;
};

// Either a picture or the reason the bytes were refused (English, for a log
// or a front to wrap in its own words).
struct PictureResult {
    std::optional<DecodedPicture> decoded;
    std::string error;
    explicit operator bool() const { return decoded.has_value(); }
};

// The largest picture a decoder allocates: beyond either bound the bytes are
// refused before any memory is taken. Generous for any game's picture.
inline constexpr std::uint32_t maxPictureSide = 32768;
inline constexpr std::uint64_t maxPicturePixels = std::uint64_t{1} << 26;

// Refusal text when width x height is not a picture a decoder should
// allocate, or empty when it is.
std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height);

}  // namespace vorlen::convert
