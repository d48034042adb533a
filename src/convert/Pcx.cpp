/*
 * Turns the bytes of a PCX picture into a Picture plus the PictureVariant that records how it was
 * stored. decodePcx reads the header, settles the depth, the palette and where the pixel data
 * ends, and checks the sizes before it allocates the pixels. It then unpacks one scan line at a
 * time into a buffer and spreads its planes into palette indices or R G B A bytes. The order
 * matters, because the later reads rely on bounds the earlier checks have proved. Failures go
 * through refuse, which gives a reason and no partial picture.
 */
#include "Pcx.h"

#include <string>
#include <utility>
#include <vector>

#include "Bytes.h"

namespace vorlen::convert {

using detail::le16;

namespace {

constexpr std::size_t headerSize = 128;
// The 256-colour palette: a marker byte, then 256 RGB triplets, ending the file.
constexpr std::size_t trailerSize = 1 + 256 * 3;
constexpr std::uint8_t trailerMarker = 0x0C;

PictureResult refuse(std::string why) {
    return PictureResult{std::nullopt, "PCX: " + std::move(why)};
}

}  // namespace

PictureResult decodePcx(const std::uint8_t* data, std::size_t size) {
    // The length test comes first, so the fixed header reads below, up to byte 67, stay inside the
    // data.
    if (size < headerSize || data[0] != 0x0A) return refuse("not a PCX file");
    const std::uint8_t encoding = data[2];
    const unsigned bits = data[3];
    const unsigned xMin = le16(data + 4);
    const unsigned yMin = le16(data + 6);
    const unsigned xMax = le16(data + 8);
    const unsigned yMax = le16(data + 10);
    const unsigned planes = data[65];
    const std::size_t lineBytes = le16(data + 66);
    if (encoding > 1) return refuse("encoding " + std::to_string(encoding) + " is not read");
    // The corners are inclusive: xMin 0 and xMax 319 make 320 columns. Refusing reversed corners
    // here keeps the unsigned subtractions below from wrapping.
    if (xMax < xMin || yMax < yMin) return refuse("picture has no pixels");
    const std::uint32_t width = xMax - xMin + 1;
    const std::uint32_t height = yMax - yMin + 1;
    if (const std::string refusal = pictureSizeRefusal(width, height); !refusal.empty())
        return refuse(refusal);

    // Bits and planes together give the depth: 4 planes of 1 bit make 4, 3 planes of 8 bits make
    // 24. The later branches go by pixelBits, so a pair with no branch there has to be refused
    // here.
    int pixelBits;
    if (bits == 1 && (planes == 1 || planes == 4))
        pixelBits = static_cast<int>(planes);
    else if (bits == 4 && planes == 1)
        pixelBits = 4;
    else if (bits == 8 && (planes == 1 || planes == 3 || planes == 4))
        pixelBits = static_cast<int>(8 * planes);
    else
        return refuse(std::to_string(planes) + " planes of " + std::to_string(bits) + " bits are not read");
    // lineBytes is the length of one plane's line. A longer one is fine, since the pixel loop
    // ignores the surplus; a shorter one would make it read into the next plane or past the
    // buffer. At 321 pixels of 1 bit, at least (321 + 7) / 8 = 41 bytes are needed.
    if (lineBytes < (std::size_t{width} * bits + 7) / 8) return refuse("lines are shorter than the picture");

    PictureVariant variant;
    variant.format = PictureFormat::Pcx;
    variant.width = width;
    variant.height = height;
    variant.bitsPerPixel = pixelBits;
    variant.planes = static_cast<int>(planes);
    variant.compression = encoding == 1 ? Compression::Rle : Compression::None;
    variant.rowOrder = RowOrder::TopDown;
    variant.headerSize = headerSize;

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = pixelBits;

    std::size_t end = size;
    if (pixelBits == 1) {
        picture.palette = {Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}};
    } else if (pixelBits == 4) {
        for (int k = 0; k < 16; ++k) {
            const std::uint8_t* c = data + 16 + k * 3;
            picture.palette.push_back(Rgba{c[0], c[1], c[2], 255});
        }
    } else if (pixelBits == 8) {
        // The size test also keeps end at or above headerSize, so held below cannot wrap.
        if (size < headerSize + trailerSize || data[size - trailerSize] != trailerMarker)
            return refuse("the 256-colour palette is missing from the end");
        // Moving end to the marker stops the pixel reads there, so palette bytes are not taken for
        // runs.
        end = size - trailerSize;
        for (std::size_t k = 0; k < 256; ++k) {
            const std::uint8_t* c = data + end + 1 + k * 3;
            picture.palette.push_back(Rgba{c[0], c[1], c[2], 255});
        }
    }
    variant.paletteLength = picture.palette.size();

    // Refuse before allocating when the stored bytes cannot hold every line:
    // a run of two bytes gives at most 63.
    const std::uint64_t stored = std::uint64_t{lineBytes} * planes * height;
    const std::uint64_t held = end - headerSize;
    // Raw data must be there in full; for RLE this is a cheap lower bound, with 63 / 2 rounded up
    // to 32. A picture of 64000 stored bytes needs at least 2000 here, and the loop still catches
    // data that runs out later.
    if (encoding == 0 ? held < stored : held * 32 < stored) return refuse("file ends inside its pixels");

    const bool indexed = pixelBits <= 8;
    const std::size_t count = std::size_t{width} * height;
    picture.pixels.assign(indexed ? count : count * 4, 0);

    // One scan line holds every plane in turn; a run may carry on into the
    // next line, as some writers do.
    std::vector<std::uint8_t> line(lineBytes * planes);
    std::size_t i = headerSize;
    // The run state lives outside the row loop so that a run can carry over a line end.
    unsigned runLeft = 0;
    std::uint8_t runValue = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint8_t& b : line) {
            if (encoding == 0) {
                if (i >= end) return refuse("file ends inside its pixels");
                b = data[i++];
                continue;
            }
            // A run of none (0xC0) is read past.
            while (runLeft == 0) {
                if (i >= end) return refuse("file ends inside its pixels");
                const std::uint8_t code = data[i++];
                if (code >= 0xC0) {
                    if (i >= end) return refuse("file ends inside a run");
                    runLeft = code & 0x3F;
                    runValue = data[i++];
                } else {
                    runLeft = 1;
                    runValue = code;
                }
            }
            b = runValue;
            --runLeft;
        }
        std::uint8_t* out = picture.pixels.data() + std::size_t{y} * width * (indexed ? 1 : 4);
        for (std::uint32_t x = 0; x < width; ++x) {
            if (pixelBits == 1) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                out[x] = (line[x / 8] >> (7 - x % 8)) & 1;
            } else if (pixelBits == 4 && planes == 4) {
                std::uint8_t v = 0;
                // Plane p supplies bit p of the index, so a pixel set in planes 0 and 2 has index
                // 5.
                for (unsigned p = 0; p < 4; ++p)
                    v |= static_cast<std::uint8_t>(((line[p * lineBytes + x / 8] >> (7 - x % 8)) & 1) << p);
                out[x] = v;
            } else if (pixelBits == 4) {
                out[x] = x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F;
            } else if (pixelBits == 8) {
                out[x] = line[x];
            } else {
                std::uint8_t* o = out + std::size_t{x} * 4;
                o[0] = line[x];
                o[1] = line[lineBytes + x];
                o[2] = line[2 * lineBytes + x];
                o[3] = planes == 4 ? line[3 * lineBytes + x] : 255;
            }
        }
    }
    return PictureResult{DecodedPicture{std::move(picture), variant}, {}};
}

}  // namespace vorlen::convert
