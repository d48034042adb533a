/*
 * Turns a description of a small picture into the bytes of a BMP or PCX file. A test fills a spec,
 * whose defaults describe a one-pixel 8-bit picture, and hands it to the matching builder, which
 * lays out header, palettes and pixels with the little-endian writers. The builders check nothing
 * and copy the pixels as given, so a spec can also describe a damaged file. No state outlives a
 * call.
 */
#pragma once

// Small BMP and PCX files built byte by byte, with the pixel data given as
// stored, so that a test states both the bytes and what they must decode to.

#include <cstdint>
#include <string>
#include <vector>

#include "Picture.h"

namespace vorlen::test {

using Bytes = std::vector<std::uint8_t>;

inline void putLe16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLe32(Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

struct BmpSpec {
    std::uint32_t headerSize = 40;  // 12: the OS/2 core header
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    unsigned bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<convert::Rgba> palette = {};
    Bytes pixels = {};  // as stored
    unsigned planes = 1;
    // Bitfields: after a 40-byte header, or inside a longer one.
    std::vector<std::uint32_t> masks = {};
};

inline Bytes bmpFile(const BmpSpec& s) {
    const std::size_t entry = s.headerSize == 12 ? 3 : 4;
    const std::size_t maskBytes = s.headerSize == 40 ? s.masks.size() * 4 : 0;
    // Pixels start after the 14-byte file header, the info header, any separate masks and the
    // palette: a 40-byte header with two colours gives 14 + 40 + 0 + 8 = 62. Masks add to the
    // offset only after a 40-byte header, since a longer one holds them within its own size.
    const std::uint32_t offset =
        static_cast<std::uint32_t>(14 + s.headerSize + maskBytes + s.palette.size() * entry);
    Bytes b{'B', 'M'};
    putLe32(b, static_cast<std::uint32_t>(offset + s.pixels.size()));
    putLe32(b, 0);
    putLe32(b, offset);
    putLe32(b, s.headerSize);
    if (s.headerSize == 12) {
        putLe16(b, static_cast<unsigned>(s.width));
        putLe16(b, static_cast<unsigned>(s.height));
        putLe16(b, s.planes);
        putLe16(b, s.bits);
    } else {
        putLe32(b, static_cast<std::uint32_t>(s.width));
        putLe32(b, static_cast<std::uint32_t>(s.height));
        putLe16(b, s.planes);
        putLe16(b, s.bits);
        putLe32(b, s.compression);
        putLe32(b, static_cast<std::uint32_t>(s.pixels.size()));
        putLe32(b, 2835);
        putLe32(b, 2835);
        putLe32(b, s.coloursUsed);
        putLe32(b, 0);
        for (const std::uint32_t mask : s.masks) putLe32(b, mask);
        // Zeros the remaining header fields up to the stated size, so that palette and pixels land
        // at the offset computed above.
        if (s.headerSize > 40) b.resize(14 + s.headerSize, 0);
    }
    for (const convert::Rgba& c : s.palette) {
        b.insert(b.end(), {c.b, c.g, c.r});
        if (entry == 4) b.push_back(0);
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

struct PcxSpec {
    std::uint8_t encoding = 1;
    unsigned bits = 8;  // a plane's
    unsigned planes = 1;
    unsigned width = 1;
    unsigned height = 1;
    unsigned lineBytes = 2;
    std::vector<convert::Rgba> headerPalette = {};  // up to 16
    Bytes pixels = {};                              // as stored
    std::vector<convert::Rgba> endPalette = {};     // 256 when present
};

inline Bytes pcxFile(const PcxSpec& s) {
    Bytes b{0x0A, 5, s.encoding, static_cast<std::uint8_t>(s.bits)};
    putLe16(b, 0);
    putLe16(b, 0);
    // The header stores the last column and row, inclusive: a width of 8 is written as 7, and a
    // width of 0 would wrap to 65535.
    putLe16(b, s.width - 1);
    putLe16(b, s.height - 1);
    putLe16(b, 72);
    putLe16(b, 72);
    for (std::size_t k = 0; k < 16; ++k) {
        const convert::Rgba c = k < s.headerPalette.size() ? s.headerPalette[k] : convert::Rgba{};
        b.insert(b.end(), {c.r, c.g, c.b});
    }
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(s.planes));
    putLe16(b, s.lineBytes);
    putLe16(b, 1);
    b.resize(128, 0);
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    if (!s.endPalette.empty()) {
        // The marker byte is written only with an end palette; with 256 colours the two take the
        // file's last 769 bytes.
        b.push_back(0x0C);
        for (const convert::Rgba& c : s.endPalette) b.insert(b.end(), {c.r, c.g, c.b});
    }
    return b;
}

// Palettes whose every colour differs, so a wrong index shows.
inline std::vector<convert::Rgba> testPalette(std::size_t length) {
    std::vector<convert::Rgba> palette = {};
    // Colours differ for up to 256 entries; beyond that the bytes wrap and the colours repeat.
    for (std::size_t k = 0; k < length; ++k)
        palette.push_back(convert::Rgba{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                                        static_cast<std::uint8_t>(k * 7 + 3), 255});
    return palette;
}

}  // namespace vorlen::test
