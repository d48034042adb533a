/*
 * Writes a Picture as BMP or PCX bytes modelled on an existing entry. Both encoders start from a
 * copy of the entry's leading bytes, patch the size fields, append the new pixels in the entry's
 * depth and compression, and then append what followed the old pixels. The variant must be the one
 * decoded from that same entry, because it is used to find where the old header and pixels end.
 * The picture must already have the variant's depth, with indices that fit its palette. Problems
 * are reported through the error string with an empty result. newBmpTemplate supplies a minimal
 * entry for when there is none to follow.
 */
#include "PictureEncode.h"

#include <algorithm>
#include <bit>

#include "Bytes.h"

namespace vorlen::convert {

using detail::le16;
using detail::le32;

namespace {

// Little-endian, in place: the vector must already reach past the field, and bits above the low 16
// are dropped, so callers check the range first.
void set16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// One channel into a bitfields mask: the decoder's reading reversed, so a
// value it gave comes back to the same bits.
std::uint32_t toMask(std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) return 0;
    // The mask's lowest set bit gives the shift and its bit count the channel width, which
    // supposes that the set bits are adjacent.
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    // A shift by 32 would be undefined, so a full-width mask gets its maximum directly.
    const std::uint32_t most = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // Narrow channels are scaled with rounding: 128 into 5 bits is (128 * 31 + 127) / 255 = 16.
    // Channels of 8 bits or more take the value in their top bits.
    const std::uint32_t v = width >= 8 ? std::uint32_t{value} << (width - 8) : (value * most + 127) / 255;
    return (v << shift) & mask;
}

// One row in RLE8 or RLE4: runs of three or more equal pixels as (count,
// value), the stretches between them as literal runs when they hold three
// or more pixels, as short runs otherwise.
void rleRow(const std::uint8_t* pixels, std::uint32_t width, bool four, std::vector<std::uint8_t>& out) {
    // Length of the equal run starting at x, held to 255 because the count is stored in one byte.
    auto runAt = [&](std::uint32_t x) {
        std::uint32_t n = 1;
        while (x + n < width && n < 255 && pixels[x + n] == pixels[x]) ++n;
        return n;
    };
    // In RLE4 a run's byte holds two pixels, so the index goes into both halves: 5 becomes 0x55.
    auto value = [&](std::uint8_t v) { return four ? static_cast<std::uint8_t>(v << 4 | v) : v; };
    std::uint32_t x = 0;
    while (x < width) {
        const std::uint32_t run = runAt(x);
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(value(pixels[x]));
            x += run;
            continue;
        }
        // Gathers the stretch up to the next run worth coding. Runs of one or two are absorbed
        // whole, and the min keeps the length within its one-byte count.
        std::uint32_t end = x;
        while (end < width && end - x < 255) {
            const std::uint32_t r = runAt(end);
            if (r >= 3) break;
            end = std::min(end + r, x + 255);
        }
        const std::uint32_t n = end - x;
        // A literal's count byte must be at least 3, because 0, 1 and 2 after a zero are the end
        // of a row, the end of the picture and a move. One or two pixels therefore go out as short
        // runs.
        if (n < 3) {
            while (x < end) {
                const std::uint32_t r = std::min(runAt(x), end - x);
                out.push_back(static_cast<std::uint8_t>(r));
                out.push_back(value(pixels[x]));
                x += r;
            }
            continue;
        }
        // A zero and the count open a literal. In RLE8 the row 5 5 5 5 7 8 9 becomes 04 05, then
        // 00 03 07 08 09 and a 00 of padding.
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        const std::size_t start = out.size();
        if (four) {
            // Two pixels share a byte, the left one in the high half; an odd last pixel leaves the
            // low half zero.
            for (std::uint32_t k = 0; k < n; k += 2)
                out.push_back(
                    static_cast<std::uint8_t>(pixels[x + k] << 4 | (k + 1 < n ? pixels[x + k + 1] : 0)));
        } else {
            out.insert(out.end(), pixels + x, pixels + end);
        }
        // Literals are padded to an even number of bytes, measured from their own start and not
        // from the start of the file.
        if ((out.size() - start) % 2 != 0) out.push_back(0);
        x = end;
    }
}

// The bits of a 32-bit pixel that no channel uses: zero, or set when every
// pixel of the entry sets them, as some writers do with the unused byte.
std::uint32_t unusedBits(std::span<const std::uint8_t> entry, const PictureVariant& variant) {
    const std::uint32_t used = variant.compression == Compression::Bitfields
                                   ? variant.masks[0] | variant.masks[1] | variant.masks[2] | variant.masks[3]
                                   : 0x00FFFFFFu;
    const std::uint32_t unused = ~used;
    const std::size_t offset = le32(entry.data() + 10);
    const std::size_t bytes = std::size_t{variant.width} * variant.height * 4;
    // With no spare bits, or pixels that are not all within the entry, there is nothing to go by
    // and zero is used.
    if (unused == 0 || offset > entry.size() || entry.size() - offset < bytes) return 0;
    // A single pixel with any spare bit clear settles it as zero.
    for (std::size_t i = offset; i < offset + bytes; i += 4)
        if ((le32(entry.data() + i) & unused) != unused) return 0;
    return unused;
}

// Where the entry's pixels end: after its rows, or after RLE's end-of-picture
// mark (at the file's end when it has none). What follows (a writer's
// padding, a colour profile) is kept after the new pixels.
std::size_t pixelsEnd(std::span<const std::uint8_t> entry, const PictureVariant& variant,
                      std::size_t offset) {
    if (variant.compression == Compression::Rle8 || variant.compression == Compression::Rle4) {
        const bool four = variant.compression == Compression::Rle4;
        std::size_t i = offset;
        // Codes are walked in pairs without decoding pixels. The offset must not exceed the
        // entry's size, or this subtraction would wrap.
        while (entry.size() - i >= 2) {
            const std::uint8_t count = entry[i];
            const std::uint8_t code = entry[i + 1];
            i += 2;
            // A non-zero count is a run, complete in its two bytes, and 00 00 ends a row; neither
            // has more to skip.
            if (count > 0 || code == 0) continue;
            if (code == 1) return i;
            std::size_t skip = 2;  // a move's two bytes
            if (code >= 3) {
                // Literal data length with its even padding: 5 pixels take 3 bytes in RLE4,
                // skipped as 4, and 5 in RLE8, skipped as 6.
                skip = four ? (code + 1u) / 2 : code;
                skip += skip & 1;
            }
            // Clamped so that a literal cut short stops at the entry's end instead of stepping
            // over it.
            i += std::min(skip, entry.size() - i);
        }
        return entry.size();
    }
    const std::size_t stride =
        (std::size_t{variant.width} * static_cast<unsigned>(variant.bitsPerPixel) + 31) / 32 * 4;
    // Rows that the file cuts short end where the file does.
    return offset + std::min(stride * variant.height, entry.size() - offset);
}

// A size field after the pixels changed by `change`: zero stays zero, as the
// entry's writer left it; any other value keeps its distance from the truth.
std::uint32_t resized(std::uint32_t old, std::int64_t change, std::uint64_t truth) {
    if (old == 0) return 0;
    // Worked in 64 bits so that a shrinking picture can go below zero and be noticed. A field of
    // 1000 with a change of -200 becomes 800; a result outside 1 to 0xFFFFFFFF is replaced by the
    // true size.
    const std::int64_t value = std::int64_t{old} + change;
    return value > 0 && value <= 0xFFFFFFFF ? static_cast<std::uint32_t>(value)
                                            : static_cast<std::uint32_t>(truth);
}

}  // namespace

std::vector<std::uint8_t> encodeBmpLike(const Picture& picture, std::span<const std::uint8_t> entry,
                                        const PictureVariant& variant, std::string& error) {
    const bool core = variant.headerSize == 12;
    // With a 40-byte header the three colour masks follow it as 12 extra bytes; longer headers
    // hold them inside their own size.
    const std::size_t masks =
        variant.compression == Compression::Bitfields && variant.headerSize == 40 ? 12 : 0;
    // The least space before the pixels. An info header with 256 colours needs 14 + 40 + 1024 =
    // 1078 bytes, a core header with its 3-byte colours 14 + 12 + 768 = 794.
    const std::size_t prefixLeast = 14 + variant.headerSize + masks + variant.paletteLength * (core ? 3 : 4);
    if (entry.size() < prefixLeast) {
        error = "BMP: the entry ends inside its header";
        return {};
    }
    // The core header stores width and height in 16 bits each.
    if (core && (picture.width > 0xFFFF || picture.height > 0xFFFF)) {
        error = "BMP: the picture is too large for this header";
        return {};
    }
    // Every byte before the pixels is the entry's: header, masks, palette and
    // whatever lies between them and the pixels.
    const std::uint32_t offset = le32(entry.data() + 10);
    // An offset that points into the header or past the file is not followed; the pixels then go
    // right after the palette, and the field is rewritten to match.
    const std::size_t prefix = offset >= prefixLeast && offset <= entry.size() ? offset : prefixLeast;
    std::vector<std::uint8_t> out(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(prefix));
    set32(out, 10, static_cast<std::uint32_t>(prefix));
    const bool topDown = variant.rowOrder == RowOrder::TopDown;
    if (core) {
        set16(out, 18, picture.width);
        set16(out, 20, picture.height);
    } else {
        set32(out, 18, picture.width);
        // A negative height marks top-down rows: 200 is stored as -200, or 0xFFFFFF38.
        set32(out, 22,
              topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(picture.height))
                      : picture.height);
    }

    const int bits = variant.bitsPerPixel;
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    if (variant.compression == Compression::Rle8 || variant.compression == Compression::Rle4) {
        // RLE rows are stored bottom-up, each ended, and the picture ended.
        for (std::uint32_t r = 0; r < h; ++r) {
            rleRow(picture.pixels.data() + std::size_t{h - 1 - r} * w, w,
                   variant.compression == Compression::Rle4, out);
            out.insert(out.end(), {0, 0});
        }
        out.insert(out.end(), {0, 1});
    } else {
        // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12.
        const std::size_t stride = (std::size_t{w} * static_cast<unsigned>(bits) + 31) / 32 * 4;
        const std::uint32_t filler = bits == 32 ? unusedBits(entry, variant) : 0;
        // The zeros are needed as well as the space: the 1-bit and 4-bit cases OR into the bytes,
        // and row padding is never written.
        out.resize(prefix + stride * h, 0);
        for (std::uint32_t r = 0; r < h; ++r) {
            // Picture rows run from the top, so a bottom-up file takes the last one first.
            const std::uint32_t y = topDown ? r : h - 1 - r;
            std::uint8_t* row = out.data() + prefix + stride * r;
            const std::uint8_t* in = picture.pixels.data() + std::size_t{y} * w * (bits <= 8 ? 1 : 4);
            for (std::uint32_t x = 0; x < w; ++x) {
                switch (bits) {
                    case 1:
                        row[x / 8] |= static_cast<std::uint8_t>((in[x] & 1) << (7 - x % 8));
                        break;
                    case 4:
                        row[x / 2] |= static_cast<std::uint8_t>((in[x] & 0x0F) << (x % 2 == 0 ? 4 : 0));
                        break;
                    case 8:
                        row[x] = in[x];
                        break;
                    default: {
                        const std::uint8_t* c = in + std::size_t{x} * 4;
                        std::uint8_t* o = row + std::size_t{x} * static_cast<unsigned>(bits / 8);
                        if (variant.compression == Compression::Bitfields) {
                            // Starting from the filler keeps the spare bits as the entry had them;
                            // the masked channels do not touch those bits.
                            std::uint32_t v = filler;
                            for (int k = 0; k < 4; ++k) v |= toMask(c[k], variant.masks[k]);
                            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>(v >> (8 * k));
                        } else {
                            // Without masks the file's byte order is B G R, the reverse of the
                            // picture's.
                            o[0] = c[2];
                            o[1] = c[1];
                            o[2] = c[0];
                            // The spare bits here are the top byte alone, so this writes 0 or
                            // 0xFF.
                            if (bits == 32) o[3] = static_cast<std::uint8_t>(filler >> 24);
                        }
                        break;
                    }
                }
            }
        }
    }
    // Where the old pixels ended, measured with the entry's own size and not the new picture's. An
    // offset past the file means there is no tail to keep.
    const std::size_t oldEnd = offset <= entry.size() ? pixelsEnd(entry, variant, offset) : entry.size();
    const std::size_t oldPixelBytes = oldEnd - std::min<std::size_t>(offset, oldEnd);
    // This and change must be taken before the tail is appended, while out still ends at the last
    // new pixel.
    const std::size_t pixelBytes = out.size() - prefix;
    const std::int64_t change = static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(oldEnd);
    out.insert(out.end(), entry.begin() + static_cast<std::ptrdiff_t>(oldEnd), entry.end());
    // The file size field is patched after the tail is in place, so that out.size() is the final
    // length.
    set32(
        out, 2,
        resized(le32(out.data() + 2),
                static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(entry.size()), out.size()));
    // A core header ends at byte 26, so at 34 it has palette or pixels and no image size field to
    // patch.
    if (!core)
        set32(out, 34,
              resized(le32(out.data() + 34),
                      static_cast<std::int64_t>(pixelBytes) - static_cast<std::int64_t>(oldPixelBytes),
                      pixelBytes));
    // The version 5 header places its colour profile from its own start.
    if (variant.headerSize == 124) {
        const std::uint32_t profile = le32(out.data() + 14 + 112);
        // The profile moves only if it lay behind the old pixels; 14 is added because its offset
        // counts from after the file header. One placed before them was copied with the prefix and
        // stays put.
        if (profile != 0 && 14 + std::size_t{profile} >= oldEnd)
            set32(out, 14 + 112, static_cast<std::uint32_t>(profile + change));
    }
    return out;
}

std::vector<std::uint8_t> encodePcxLike(const Picture& picture, std::span<const std::uint8_t> entry,
                                        const PictureVariant& variant, std::string& error) {
    constexpr std::size_t headerSize = 128;
    constexpr std::size_t trailerSize = 769;
    // Only the 8-bit form ends with a 256-colour palette; the 16 colours of the 4-bit form are
    // copied with the header.
    const bool trailer = variant.bitsPerPixel == 8;
    if (entry.size() < headerSize + (trailer ? trailerSize : 0)) {
        error = "PCX: the entry ends inside its header";
        return {};
    }
    const unsigned xMin = le16(entry.data() + 4);
    const unsigned yMin = le16(entry.data() + 6);
    // The entry's top-left corner is kept and the bottom-right one moves. The sum is made in 64
    // bits so that it cannot wrap before the test: from corner 0 a width of 65536 still fits, as
    // 65535.
    if (xMin + std::uint64_t{picture.width} - 1 > 0xFFFF ||
        yMin + std::uint64_t{picture.height} - 1 > 0xFFFF) {
        error = "PCX: the picture is too large for this header";
        return {};
    }
    const bool rle = entry[2] == 1;
    const unsigned planeBits = entry[3];
    const unsigned planes = entry[65];
    auto least = [&](std::uint32_t width) { return (std::size_t{width} * planeBits + 7) / 8; };
    // Lines as long as they must be, or rounded up to an even length as the
    // entry's are.
    const bool padded = le16(entry.data() + 66) != least(variant.width);
    const std::size_t lineBytes = padded ? (least(picture.width) + 1) / 2 * 2 : least(picture.width);
    if (lineBytes > 0xFFFF) {
        error = "PCX: the picture is too large for this header";
        return {};
    }
    std::vector<std::uint8_t> out(entry.begin(), entry.begin() + headerSize);
    set16(out, 8, xMin + picture.width - 1);
    set16(out, 10, yMin + picture.height - 1);
    set16(out, 66, static_cast<unsigned>(lineBytes));

    const std::uint32_t w = picture.width;
    const bool indexed = variant.bitsPerPixel <= 8;
    std::vector<std::uint8_t> line(lineBytes * planes);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Cleared for each row because the packed depths OR their bits in, and so that padding
        // bytes come out as zero.
        std::fill(line.begin(), line.end(), 0);
        const std::uint8_t* in = picture.pixels.data() + std::size_t{y} * w * (indexed ? 1 : 4);
        for (std::uint32_t x = 0; x < w; ++x) {
            if (variant.bitsPerPixel == 1) {
                line[x / 8] |= static_cast<std::uint8_t>((in[x] & 1) << (7 - x % 8));
            } else if (variant.bitsPerPixel == 4 && planes == 4) {
                // Bit p of the index goes to plane p: index 5 sets its pixel in planes 0 and 2.
                // This mirrors the reading in decodePcx.
                for (unsigned p = 0; p < 4; ++p)
                    line[p * lineBytes + x / 8] |=
                        static_cast<std::uint8_t>(((in[x] >> p) & 1) << (7 - x % 8));
            } else if (variant.bitsPerPixel == 4) {
                line[x / 2] |= static_cast<std::uint8_t>((in[x] & 0x0F) << (x % 2 == 0 ? 4 : 0));
            } else if (variant.bitsPerPixel == 8) {
                line[x] = in[x];
            } else {
                // Planes follow the picture's byte order, R G B and then alpha when there are
                // four.
                for (unsigned p = 0; p < planes; ++p) line[p * lineBytes + x] = in[std::size_t{x} * 4 + p];
            }
        }
        if (!rle) {
            out.insert(out.end(), line.begin(), line.end());
            continue;
        }
        // Runs stay inside a scan line and cross its planes.
        for (std::size_t i = 0; i < line.size();) {
            std::size_t n = 1;
            while (i + n < line.size() && n < 63 && line[i + n] == line[i]) ++n;
            // The count shares its byte with the two top bits, so 63 is the most it holds. Ten
            // bytes of 07 become CA 07. A lone byte of 0xC0 or more would read as a count and
            // needs its own prefix: C5 becomes C1 C5.
            if (n > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | n));
            out.push_back(line[i]);
            i += n;
        }
    }
    // Marker and palette are copied unchanged from the entry's end, so the indices must refer to
    // the entry's palette.
    if (trailer) out.insert(out.end(), entry.end() - trailerSize, entry.end());
    return out;
}

std::vector<std::uint8_t> newBmpTemplate() {
    // 14 + 40 bytes of header, then one pixel's row: B G R and a byte of padding.
    std::vector<std::uint8_t> b(58, 0);
    b[0] = 'B';
    b[1] = 'M';
    // 58 is 14 + 40 bytes of header and a 4-byte row; the pixels start at 54.
    set32(b, 2, 58);
    set32(b, 10, 54);
    set32(b, 14, 40);
    // One pixel by one, since a picture without pixels would be refused on decoding. The positive
    // height makes the rows bottom-up.
    set32(b, 18, 1);
    set32(b, 22, 1);
    set16(b, 26, 1);
    set16(b, 28, 24);
    // Not zero, so that resized updates it: a 10 x 10 picture has rows of 32 bytes and the field
    // becomes 4 + (320 - 4) = 320.
    set32(b, 34, 4);
    set32(b, 38, 2835);
    set32(b, 42, 2835);
    return b;
}

}  // namespace vorlen::convert
