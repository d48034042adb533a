/*
 * Decodes a BMP held in memory into rows stored top to bottom, as palette indexes for up to 8 bits
 * a pixel and as RGBA otherwise. decodeBmp checks the header, then reads masks and palette, then
 * the pixels, either through decodeRle and its RleCanvas or row by row. Each stage relies on the
 * bounds proved by the one before, so the order of the checks matters. A refusal carries a reason
 * and no picture; a success also carries a variant that records how the file was stored.
 */
#include "Bmp.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "Bytes.h"

namespace vorlen::convert {

using detail::le16;
using detail::le32;

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t biRgb = 0;
constexpr std::uint32_t biRle8 = 1;
constexpr std::uint32_t biRle4 = 2;
constexpr std::uint32_t biBitfields = 3;

PictureResult refuse(std::string why) {
    return PictureResult{std::nullopt, "BMP: " + std::move(why)};
}

// One channel of a bitfields pixel as 8 bits: the mask's top 8 bits, or its
// few bits stretched to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // The mask must not be 0: its shift would be 32, which is undefined for a 32-bit value.
    // decodeBmp sees to that before it calls.
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    // A 10-bit channel loses its low 2 bits, so 1023 becomes 255.
    if (width >= 8) return static_cast<std::uint8_t>(value >> (width - 8));
    // Scaling maps the largest value to 255: with the 5-bit mask 0x7C00, 31 gives 255 and 16 gives
    // 131.
    return static_cast<std::uint8_t>(value * 255 / ((1u << width) - 1));
}

// Sets the pixel at (x, row) where row counts from the bottom, as RLE does;
// pixels past the row's end are dropped, as the format's decoders do.
struct RleCanvas {
    Picture& picture;
    std::uint32_t x = 0;
    std::uint32_t row = 0;  // from the bottom
    std::size_t paletteLength;
    // Remembered rather than reported at once; decodeBmp looks at it after the decoding.
    bool badIndex = false;

    bool done() const { return row >= picture.height; }
    void put(std::uint8_t index) {
        // Checked before the clipping, so a bad index counts even in a pixel that is dropped past
        // the row's end.
        if (index >= paletteLength) badIndex = true;
        if (x < picture.width && row < picture.height)
            picture.pixels[std::size_t{picture.height - 1 - row} * picture.width + x] = index;
        // x stops at the width, so an overlong run neither wraps the counter nor spills into the
        // next row.
        if (x < picture.width) ++x;
    }
};

// RLE4 and RLE8: pairs of (count, value), or an escape (0, code): 0 ends the
// row, 1 the picture, 2 moves by (dx, dy), 3 and more are that many literal
// pixels padded to a 16-bit boundary.
std::string decodeRle(const std::uint8_t* p, std::size_t n, bool four, RleCanvas& canvas) {
    // i never passes n: each advance follows a check that the bytes are there, so n - i cannot
    // wrap.
    std::size_t i = 0;
    while (true) {
        // Returns an empty string for success. Looked at before reading on, so data may stop
        // without an end code once a row end or a move has passed the top row.
        if (canvas.done()) return {};
        if (n - i < 2) return "RLE data ends before the end of the picture";
        const std::uint8_t count = p[i];
        const std::uint8_t value = p[i + 1];
        i += 2;
        if (count > 0) {
            // In RLE4 the value holds two pixels that alternate, high half first: count 5 with
            // 0x12 gives 1, 2, 1, 2, 1.
            for (unsigned k = 0; k < count; ++k)
                canvas.put(four ? static_cast<std::uint8_t>(k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        switch (value) {
            case 0:
                canvas.x = 0;
                ++canvas.row;
                break;
            case 1:
                return {};
            case 2:
                if (n - i < 2) return "RLE data ends inside a move";
                // Clamped to the width, which put() expects as the largest x. A move past the top
                // row is no error; done() ends the decoding next.
                canvas.x = std::min(canvas.x + p[i], canvas.picture.width);
                canvas.row += p[i + 1];
                i += 2;
                break;
            default: {
                // Five literal pixels take 3 bytes in RLE4, padded to 4, and 5 bytes in RLE8,
                // padded to 6.
                const std::size_t bytes = four ? (value + 1u) / 2 : value;
                const std::size_t padded = bytes + (bytes & 1);
                if (n - i < bytes) return "RLE data ends inside a literal run";
                for (unsigned k = 0; k < value; ++k) {
                    const std::uint8_t b = p[i + (four ? k / 2 : k)];
                    canvas.put(four ? static_cast<std::uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F) : b);
                }
                // The last literal run's pad byte is often left out.
                i += padded <= n - i ? padded : bytes;
                break;
            }
        }
    }
}

}  // namespace

PictureResult decodeBmp(const std::uint8_t* data, std::size_t size) {
    // The 4 bytes beyond the file header are the size field of the next header, read below before
    // anything else is known of it.
    if (size < fileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') return refuse("not a BMP file");
    const std::uint32_t pixelOffset = le32(data + 10);
    const std::uint32_t headerSize = le32(data + 14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return refuse("unknown header of " + std::to_string(headerSize) + " bytes");
    // From here on the whole header can be read, and subtracting both header sizes from the file
    // size cannot wrap.
    if (size - fileHeaderSize < headerSize) return refuse("file ends inside its header");
    const std::uint8_t* h = data + fileHeaderSize;

    std::int64_t width;
    std::int64_t signedHeight;
    unsigned planes;
    unsigned bits;
    std::uint32_t compression = biRgb;
    std::uint32_t coloursUsed = 0;
    if (core) {
        // These fields are 16 bits and unsigned, so a picture with the 12-byte header is never
        // top-down.
        width = le16(h + 4);
        signedHeight = le16(h + 6);
        planes = le16(h + 8);
        bits = le16(h + 10);
    } else {
        // Signed in the file, then kept in 64 bits so that negating a height of -2147483648 does
        // not overflow.
        width = static_cast<std::int32_t>(le32(h + 4));
        signedHeight = static_cast<std::int32_t>(le32(h + 8));
        planes = le16(h + 12);
        bits = le16(h + 14);
        compression = le32(h + 16);
        coloursUsed = le32(h + 32);
    }
    if (planes != 1) return refuse("planes must be 1, not " + std::to_string(planes));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return refuse(std::to_string(bits) + " bits a pixel are not read");
    // Masks are taken with 32 bits a pixel alone, so the palette code below never has to step over
    // them.
    if (compression != biRgb && compression != biRle8 && compression != biRle4 &&
        !(compression == biBitfields && bits == 32))
        return refuse("compression " + std::to_string(compression) + " is not read with " +
                      std::to_string(bits) + " bits a pixel");
    if ((compression == biRle8 && bits != 8) || (compression == biRle4 && bits != 4))
        return refuse("RLE compression does not match " + std::to_string(bits) + " bits a pixel");
    const bool rle = compression == biRle8 || compression == biRle4;
    const bool topDown = signedHeight < 0;
    if (topDown && rle) return refuse("RLE picture stored top-down");
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0) return refuse("width of " + std::to_string(width));
    // Comes before any buffer is sized from the file's numbers. The casts lose nothing, as the
    // width is positive and the height no longer negative.
    if (const std::string refusal =
            pictureSizeRefusal(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        !refusal.empty())
        return refuse(refusal);

    PictureVariant variant;
    variant.format = PictureFormat::Bmp;
    variant.width = static_cast<std::uint32_t>(width);
    variant.height = static_cast<std::uint32_t>(height);
    variant.bitsPerPixel = static_cast<int>(bits);
    variant.compression = compression == biRle8        ? Compression::Rle8
                          : compression == biRle4      ? Compression::Rle4
                          : compression == biBitfields ? Compression::Bitfields
                                                       : Compression::None;
    variant.rowOrder = topDown ? RowOrder::TopDown : RowOrder::BottomUp;
    variant.headerSize = headerSize;

    if (compression == biBitfields) {
        // The masks follow a 40-byte header; longer headers hold them (and
        // from 56 bytes on, the alpha mask) themselves.
        if (headerSize == 40 && size - fileHeaderSize - headerSize < 12)
            return refuse("file ends inside its masks");
        // Offset 40 serves both layouts: just behind a 40-byte header, or inside a longer one.
        for (int k = 0; k < 3; ++k) variant.masks[k] = le32(h + 40 + 4 * k);
        if (headerSize >= 56) variant.masks[3] = le32(h + 52);
        // An empty alpha mask is allowed and makes the pixels opaque; an empty colour mask would
        // break channel().
        if (variant.masks[0] == 0 || variant.masks[1] == 0 || variant.masks[2] == 0)
            return refuse("a colour's mask is empty");
    }

    Picture picture;
    picture.width = variant.width;
    picture.height = variant.height;
    picture.bitsPerPixel = variant.bitsPerPixel;

    if (bits <= 8) {
        const std::uint32_t most = 1u << bits;
        // Zero stands for the full palette, 256 entries at 8 bits; the 12-byte header has no such
        // field and so takes this path.
        const std::uint32_t length = coloursUsed == 0 ? most : coloursUsed;
        if (length > most)
            return refuse(std::to_string(length) + " colours for " + std::to_string(bits) + " bits a pixel");
        // Entries are blue, green, red, with a fourth byte in the longer headers that is skipped;
        // the palette is kept as opaque RGBA.
        const std::size_t entry = core ? 3 : 4;
        const std::size_t start = fileHeaderSize + headerSize;
        if ((size - start) / entry < length) return refuse("file ends inside its palette");
        picture.palette.reserve(length);
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint8_t* c = data + start + k * entry;
            picture.palette.push_back(Rgba{c[2], c[1], c[0], 255});
        }
        variant.paletteLength = length;
    }

    // An offset equal to the size passes here and leaves 0 bytes, which the pixel checks below
    // then judge.
    if (pixelOffset > size) return refuse("pixel data starts past the end of the file");
    const std::uint8_t* pixels = data + pixelOffset;
    const std::size_t available = size - pixelOffset;
    const std::size_t count = std::size_t{picture.width} * picture.height;

    if (rle) {
        // Pixels that moves, short rows or an early end leave out keep index 0, which is valid
        // since the palette has at least one entry.
        picture.pixels.assign(count, 0);
        RleCanvas canvas{picture, 0, 0, picture.palette.size()};
        if (std::string why = decodeRle(pixels, available, compression == biRle4, canvas); !why.empty())
            return refuse(std::move(why));
        if (canvas.badIndex) return refuse("a pixel's index is past the palette");
        return PictureResult{DecodedPicture{std::move(picture), variant}, {}};
    }

    // Rows are padded to four bytes; the last row's padding may be missing.
    const std::size_t rowBytes = (std::size_t{picture.width} * bits + 7) / 8;
    // Five pixels of 4 bits fill 3 bytes and take 4; five of 24 bits fill 15 and take 16.
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    // The last row needs just its own bytes: three rows of 3 bytes with a stride of 4 need 3 + 2 *
    // 4 = 11. Testing rowBytes first keeps the subtraction from wrapping.
    if (available < rowBytes || (available - rowBytes) / stride < picture.height - 1u)
        return refuse("file ends inside its pixels");

    const bool indexed = bits <= 8;
    picture.pixels.resize(indexed ? count : count * 4);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Row 0 of the result is the top one, which a bottom-up file stores last.
        const std::uint32_t stored = topDown ? y : picture.height - 1 - y;
        const std::uint8_t* row = pixels + std::size_t{stored} * stride;
        std::uint8_t* out = picture.pixels.data() + std::size_t{y} * picture.width * (indexed ? 1 : 4);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
                    out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                    break;
                case 8:
                    out[x] = row[x];
                    break;
                default: {
                    const std::uint8_t* c = row + std::size_t{x} * (bits / 8);
                    std::uint8_t* o = out + std::size_t{x} * 4;
                    if (compression == biBitfields) {
                        // The masks apply to the pixel as one little-endian number, so the
                        // channels may lie in any order.
                        const std::uint32_t v = le32(c);
                        for (int k = 0; k < 3; ++k) o[k] = channel(v, variant.masks[k]);
                        o[3] = variant.masks[3] == 0 ? 255 : channel(v, variant.masks[3]);
                        break;
                    }
                    // 32 bits without masks: the fourth byte is unused, so
                    // every pixel is opaque.
                    o[0] = c[2];
                    o[1] = c[1];
                    o[2] = c[0];
                    o[3] = 255;
                    break;
                }
            }
            // A palette may be shorter than the bits allow: with 16 colours at 8 bits, index 16 is
            // refused, so users of the picture can look up each index unchecked.
            if (indexed && out[x] >= picture.palette.size())
                return refuse("a pixel's index is past the palette");
        }
    }
    return PictureResult{DecodedPicture{std::move(picture), variant}, {}};
}

}  // namespace vorlen::convert
