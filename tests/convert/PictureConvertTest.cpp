// Pictures out to PNG and back into an entry's variant. ImageMagick's own
// decoders are the oracle for every file written here and for the PNG, JPEG
// and GIF decoders; the round trip entry -> PNG -> entry must give back the
// entry's bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../TempFolder.h"
#include "Codecs.h"
#include "PaletteMap.h"
#include "PictureConvert.h"
#include "PictureFixtures.h"

using namespace vorlen::convert;
using vorlen::test::BmpSpec;
using Buffer = std::vector<std::uint8_t>;
using vorlen::test::PcxSpec;
using vorlen::test::testPalette;

namespace {

const char* const oracle = "/usr/bin/convert-im6.q16";

Buffer readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Buffer{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const std::string& path, const Buffer& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs ImageMagick; its standard output, or a failed assertion when it is
// missing or fails.
Buffer runOracle(const std::string& arguments) {
    EXPECT_TRUE(std::filesystem::exists(oracle)) << oracle << " is missing: install imagemagick-6.q16";
    const std::string command = std::string(oracle) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    Buffer out;
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

// What ImageMagick decodes a file's bytes to, as 8-bit R G B A.
Buffer oracleRgba(const vorlen::test::TempFolder& folder, const Buffer& file, const std::string& format) {
    const std::string path = folder / ("picture." + format);
    writeAll(path, file);
    return runOracle(format + ":" + path + " -depth 8 rgba:-");
}

Buffer rgba(const Picture& picture) {
    Buffer out;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const Rgba c = picture.at(x, y);
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
        }
    return out;
}

// A picture with long runs, short runs and single pixels on its rows, so
// that RLE writes runs, literal runs and short runs, and one row of a single
// colour; wider than 255 pixels, the longest run RLE holds.
Picture pattern(std::uint32_t width, std::uint32_t height, const std::vector<Rgba>& palette) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bitsPerPixel = palette.empty() ? 32 : 8;
    p.palette = palette;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned v = y == 4 ? 9 : x >= 8 && x < 20 ? y : x < 8 ? x * 5 + y * 3 : (x / 2) * 3 + y;
            if (palette.empty())
                p.pixels.insert(p.pixels.end(),
                                {static_cast<std::uint8_t>(v * 37), static_cast<std::uint8_t>(v * 11 + y),
                                 static_cast<std::uint8_t>(255 - v), 255});
            else
                p.pixels.push_back(static_cast<std::uint8_t>(v % palette.size()));
        }
    return p;
}

Buffer png(const Picture& picture) {
    std::string error;
    Buffer bytes = encodePng(picture, error);
    EXPECT_EQ(error, "");
    return bytes;
}

// The bytes of a BMP or PCX that are not pixels, with the fields that follow
// the picture's size cleared.
Buffer besidesSize(const Buffer& file, const PictureVariant& variant) {
    if (variant.format == PictureFormat::Pcx) {
        Buffer kept(file.begin(), file.begin() + 128);
        for (const int at : {8, 9, 10, 11, 66, 67}) kept[at] = 0;
        if (variant.bitsPerPixel == 8) kept.insert(kept.end(), file.end() - 769, file.end());
        return kept;
    }
    const std::size_t offset = file[10] | file[11] << 8 | file[12] << 16 | std::size_t{file[13]} << 24;
    Buffer kept(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(offset, file.size())));
    for (const int at : {2, 3, 4, 5, 18, 19, 20, 21, 22, 23, 24, 25, 34, 35, 36, 37})
        if (at < static_cast<int>(kept.size()) && (variant.headerSize > 12 || at < 22)) kept[at] = 0;
    return kept;
}

// Whether a GIF's first picture is interlaced: its descriptor found past the
// colour table and the extensions.
bool gifInterlaced(const Buffer& gif) {
    std::size_t i = 13 + ((gif.at(10) & 0x80) != 0 ? 3u << ((gif[10] & 7) + 1) : 0u);
    while (gif.at(i) == 0x21) {
        i += 2;
        while (gif.at(i) != 0) i += gif[i] + 1u;
        ++i;
    }
    EXPECT_EQ(gif.at(i), 0x2C);
    return (gif.at(i + 9) & 0x40) != 0;
}

struct VariantCase {
    std::string name;
    Buffer entry;  // a small picture of the variant, the template
};

std::vector<VariantCase> variantCases() {
    using vorlen::test::bmpFile;
    using vorlen::test::pcxFile;
    const auto two = std::vector<Rgba>{{0, 0, 0, 255}, {255, 255, 255, 255}};
    Buffer os2 = bmpFile({.headerSize = 12, .bits = 8, .palette = testPalette(256), .pixels = {7, 0, 0, 0}});
    Buffer v4 = bmpFile({.headerSize = 108,
                         .height = -1,
                         .bits = 4,
                         .coloursUsed = 16,
                         .palette = testPalette(16),
                         .pixels = {0x50, 0, 0, 0}});
    // Four bytes between the palette and the pixels, which are kept.
    Buffer gap = bmpFile({.bits = 8, .coloursUsed = 2, .palette = testPalette(2), .pixels = {1, 0, 0, 0}});
    gap.insert(gap.begin() + 14 + 40 + 8, {'G', 'A', 'P', '!'});
    gap[2] += 4;
    gap[10] += 4;
    return {
        {"bmp8_gap", gap},
        {"bmp1", bmpFile({.bits = 1, .coloursUsed = 2, .palette = two, .pixels = {0x80, 0, 0, 0}})},
        {"bmp4_top_down",
         bmpFile({.height = -1, .bits = 4, .palette = testPalette(16), .pixels = {0x30, 0, 0, 0}})},
        {"bmp4_rle4",
         bmpFile({.bits = 4, .compression = 2, .palette = testPalette(16), .pixels = {1, 0x30, 0, 1}})},
        {"bmp8", bmpFile({.bits = 8, .palette = testPalette(256), .pixels = {9, 0, 0, 0}})},
        {"bmp8_short_palette_top_down",
         bmpFile(
             {.height = -1, .bits = 8, .coloursUsed = 7, .palette = testPalette(7), .pixels = {1, 0, 0, 0}})},
        {"bmp8_rle8",
         bmpFile({.bits = 8, .compression = 1, .palette = testPalette(256), .pixels = {1, 9, 0, 1}})},
        {"bmp8_os2_core", os2},
        {"bmp4_v4_header_top_down", v4},
        {"bmp24", bmpFile({.bits = 24, .pixels = {1, 2, 3, 0}})},
        {"bmp32_top_down", bmpFile({.height = -1, .bits = 32, .pixels = {1, 2, 3, 0}})},
        {"bmp32_unused_byte_set", bmpFile({.bits = 32, .pixels = {1, 2, 3, 255}})},
        {"bmp32_bitfields",
         bmpFile({.bits = 32, .compression = 3, .pixels = {1, 2, 3, 0}, .masks = {0xFF0000, 0xFF00, 0xFF}})},
        {"pcx1", pcxFile({.bits = 1, .lineBytes = 2, .pixels = {0x80, 0}})},
        {"pcx4_planes", pcxFile({.bits = 1,
                                 .planes = 4,
                                 .lineBytes = 2,
                                 .headerPalette = testPalette(16),
                                 .pixels = {0xC8, 0x80, 0}})},
        {"pcx4_one_plane",
         pcxFile({.bits = 4, .lineBytes = 2, .headerPalette = testPalette(16), .pixels = {0x50, 0}})},
        {"pcx8", pcxFile({.bits = 8, .lineBytes = 2, .pixels = {0xC2, 4}, .endPalette = testPalette(256)})},
        {"pcx8_raw_odd_lines",
         pcxFile({.encoding = 0, .bits = 8, .lineBytes = 1, .pixels = {4}, .endPalette = testPalette(256)})},
        {"pcx24", pcxFile({.bits = 8, .planes = 3, .lineBytes = 2, .pixels = {1, 0, 2, 0, 3, 0}})},
    };
}

}  // namespace

// Every variant both ways: a PNG of a patterned picture into the variant,
// read back by this library and by ImageMagick, out to PNG again (read by
// ImageMagick too) and back to the very same bytes.
TEST(PictureConvert, VariantsBothWays) {
    const vorlen::test::TempFolder folder;
    for (const VariantCase& c : variantCases()) {
        SCOPED_TRACE(c.name);
        const PictureResult like = decodeEntryPicture(c.entry);
        ASSERT_TRUE(like) << like.error;
        const PictureVariant& variant = like.decoded->variant;
        const Picture expected = pattern(301, 5, like.decoded->picture.palette);
        // Direct colour, so that indices come from the palette's colours.
        Picture direct = expected;
        direct.bitsPerPixel = 32;
        direct.palette.clear();
        direct.pixels = rgba(expected);

        const Converted written = pictureLike(png(direct), c.entry);
        ASSERT_TRUE(written) << written.error;
        EXPECT_FALSE(written.coloursMapped);
        const PictureResult back = decodeEntryPicture(written.bytes);
        ASSERT_TRUE(back) << back.error;
        PictureVariant resized = variant;
        resized.width = 301;
        resized.height = 5;
        EXPECT_EQ(back.decoded->variant, resized);
        EXPECT_EQ(back.decoded->picture.pixels,
                  expected.pixels.size() == direct.pixels.size() ? direct.pixels : expected.pixels);
        EXPECT_EQ(besidesSize(written.bytes, variant), besidesSize(c.entry, variant));
        const std::string format = variant.format == PictureFormat::Bmp ? "bmp" : "pcx";
        Buffer oracleSees = direct.pixels;
        if (c.name == "pcx1") {
            // ImageMagick 6 reads a set bit of a one-plane 1-bit PCX as black;
            // the format's writers mean white, as this decoder reads it.
            for (std::size_t i = 0; i < oracleSees.size(); ++i)
                if (i % 4 != 3) oracleSees[i] = static_cast<std::uint8_t>(255 - oracleSees[i]);
        }
        EXPECT_EQ(oracleRgba(folder, written.bytes, format), oracleSees);

        const Converted out = pictureToPng(written.bytes);
        ASSERT_TRUE(out) << out.error;
        EXPECT_EQ(oracleRgba(folder, out.bytes, "png"), direct.pixels);
        // An indexed PNG: PLTE right after IHDR, exactly the palette, in the
        // fewest bits that hold it; RGB otherwise (every pixel is opaque).
        ASSERT_GT(out.bytes.size(), 41u);
        const std::size_t paletteLength = like.decoded->picture.palette.size();
        if (paletteLength > 0) {
            int depth = 1;
            while ((std::size_t{1} << depth) < paletteLength) depth *= 2;
            EXPECT_EQ(out.bytes[24], depth);
            EXPECT_EQ(out.bytes[25], 3);
            EXPECT_EQ(Buffer(out.bytes.begin() + 33, out.bytes.begin() + 41),
                      (Buffer{0, 0, static_cast<std::uint8_t>(paletteLength * 3 >> 8),
                              static_cast<std::uint8_t>(paletteLength * 3), 'P', 'L', 'T', 'E'}));
        } else {
            EXPECT_EQ(out.bytes[25], 2);
        }
        const Converted again = pictureLike(out.bytes, written.bytes);
        ASSERT_TRUE(again) << again.error;
        EXPECT_EQ(again.bytes, written.bytes);
    }
}

// The seeds written by another hand: those in the encoder's own form come
// back byte for byte; the others come back as the same picture.
TEST(PictureConvert, CorpusRoundTrip) {
    const std::filesystem::path corpus = std::filesystem::path(__FILE__).parent_path() / "../../fuzz/corpus";
    // Stored in a form this encoder does not write, each for the reason given.
    const std::vector<std::string> otherForm = {
        "bmp/rle8",   // a move escape skips a pixel
        "bmp/rle4",   // a run of two alternating colours
        "pcx/bits1",  // runs of one byte the encoder writes plain
        "pcx/bits8",  // a run carried into the next line, an empty run, a byte past the end
    };
    int seeds = 0;
    for (const char* kind : {"bmp", "pcx"}) {
        for (const auto& file : std::filesystem::directory_iterator(corpus / kind)) {
            const std::string name = std::string(kind) + "/" + file.path().filename().string();
            SCOPED_TRACE(name);
            const Buffer entry = readAll(file.path().string());
            const PictureResult decoded = decodeEntryPicture(entry);
            ASSERT_TRUE(decoded) << decoded.error;
            const Converted out = pictureToPng(entry);
            ASSERT_TRUE(out) << out.error;
            const Converted back = pictureLike(out.bytes, entry);
            ASSERT_TRUE(back) << back.error;
            EXPECT_FALSE(back.coloursMapped);
            if (std::find(otherForm.begin(), otherForm.end(), name) == otherForm.end()) {
                EXPECT_EQ(back.bytes, entry);
            } else {
                EXPECT_NE(back.bytes, entry) << "now round-trips: take it off the list";
                const PictureResult again = decodeEntryPicture(back.bytes);
                ASSERT_TRUE(again) << again.error;
                EXPECT_EQ(again.decoded->picture.pixels, decoded.decoded->picture.pixels);
                EXPECT_EQ(again.decoded->variant, decoded.decoded->variant);
            }
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 0);
}

// Hand-built entries in the encoder's own form, which must come back byte
// for byte through PNG: they pin down the RLE the encoder writes and the
// bytes it keeps.
TEST(PictureConvert, HandBuiltRoundTrip) {
    using vorlen::test::bmpFile;
    using vorlen::test::pcxFile;
    std::vector<std::pair<std::string, Buffer>> entries = {
        // Bottom row: a run of four 3s, then a literal 1 2 5 5. Top row: a
        // run of six 4s, then two 1s, too few for a literal. Each row ended,
        // then the picture.
        {"rle8", bmpFile({.width = 8,
                          .height = 2,
                          .bits = 8,
                          .compression = 1,
                          .coloursUsed = 6,
                          .palette = testPalette(6),
                          .pixels = {4, 3, 0, 4, 1, 2, 5, 5, 0, 0, 6, 4, 2, 1, 0, 0, 0, 1}})},
        // Bottom row: a run of three 3s, then a literal 1 2 5 in two bytes.
        // Top row: three pairs, each too short for a run, as one literal
        // padded to a 16-bit boundary.
        {"rle4",
         bmpFile({.width = 6,
                  .height = 2,
                  .bits = 4,
                  .compression = 2,
                  .coloursUsed = 6,
                  .palette = testPalette(6),
                  .pixels = {3, 0x33, 0, 3, 0x12, 0x50, 0, 0, 0, 6, 0x44, 0x55, 0x11, 0, 0, 0, 0, 1}})},
        // The unused fourth byte set in every pixel stays set.
        {"bmp32_unused_byte", bmpFile({.width = 2, .bits = 32, .pixels = {1, 2, 3, 255, 4, 5, 6, 255}})},
        {"pcx24_rle", pcxFile({.bits = 8,
                               .planes = 3,
                               .width = 3,
                               .lineBytes = 4,
                               .pixels = {0xC3, 7, 0, 0xC2, 0xC8, 0xC1, 0xC9, 0, 1, 2, 3, 0}})},
    };
    // Two bytes after the pixels, which the header's sizes count, as some
    // writers leave them; and bytes after RLE's end-of-picture mark.
    Buffer padded = bmpFile(
        {.width = 3, .bits = 8, .coloursUsed = 4, .palette = testPalette(4), .pixels = {1, 2, 3, 0, 0, 0}});
    Buffer rleTail = bmpFile({.width = 3,
                              .bits = 8,
                              .compression = 1,
                              .coloursUsed = 4,
                              .palette = testPalette(4),
                              .pixels = {3, 2, 0, 0, 0, 1, 'X', 'Y'}});
    entries.emplace_back("trailing_pad", padded);
    entries.emplace_back("rle8_trailing", rleTail);
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decodeEntryPicture(entry)) << decodeEntryPicture(entry).error;
        const Converted out = pictureToPng(entry);
        ASSERT_TRUE(out) << out.error;
        EXPECT_EQ(pictureLike(out.bytes, entry).bytes, entry);
    }

    // At a new size the trailing bytes follow the new pixels, and the sizes
    // still count them.
    Picture wider = pattern(9, 2, testPalette(4));
    const Converted grown = pictureLike(png(wider), padded);
    ASSERT_TRUE(grown) << grown.error;
    const Buffer& g = grown.bytes;
    const std::size_t rows = 2 * 12;
    ASSERT_EQ(g.size(), 14 + 40 + 16 + rows + 2);
    EXPECT_EQ(g[2] | g[3] << 8, static_cast<int>(g.size()));
    EXPECT_EQ(g[34] | g[35] << 8, static_cast<int>(rows + 2));
    EXPECT_EQ(decodeEntryPicture(g).decoded->picture.pixels, wider.pixels);
    const Converted rleGrown = pictureLike(png(wider), rleTail);
    ASSERT_TRUE(rleGrown) << rleGrown.error;
    EXPECT_EQ(Buffer(rleGrown.bytes.end() - 4, rleGrown.bytes.end()), (Buffer{0, 1, 'X', 'Y'}));
}

// libpng, libjpeg and giflib against ImageMagick on files it wrote: every PNG
// colour type and depth, a GIF with a transparent colour, and a JPEG.
TEST(PictureConvert, ForeignFormatsDecodeAsTheOracleDoes) {
    const vorlen::test::TempFolder folder;
    Picture source = pattern(23, 7, {});
    for (std::size_t i = 0; i < source.pixels.size(); i += 4) {
        if (i % 36 == 0) source.pixels[i + 3] = static_cast<std::uint8_t>(i % 251);
    }
    const std::string raw = folder / "source.rgba";
    writeAll(raw, source.pixels);
    const std::string in = "-size 23x7 -depth 8 rgba:" + raw;
    struct PngCase {
        std::string name;
        std::string arguments;
        int colourType;  // as the IHDR states it
        int depth;
    };
    const std::vector<PngCase> pngCases = {
        {"palette_trns", "-colors 13 png8:", 3, 8},
        {"grey1",
         "-colorspace gray -threshold 50% -alpha off -define png:bit-depth=1 -define png:color-type=0 png:",
         0, 1},
        {"grey4",
         "-colorspace gray -alpha off -depth 4 -define png:bit-depth=4 -define png:color-type=0 png:", 0, 4},
        {"grey8", "-colorspace gray -alpha off -define png:color-type=0 png:", 0, 8},
        {"grey_alpha", "-colorspace gray -define png:color-type=4 png:", 4, 8},
        {"rgb8", "-alpha off png24:", 2, 8},
        {"rgb8_interlaced", "-alpha off -interlace PNG png24:", 2, 8},
        {"rgba8", "png32:", 6, 8},
        {"rgb16", "-alpha off -depth 16 png48:", 2, 16},
        {"rgba16", "-depth 16 png64:", 6, 16},
    };
    for (const PngCase& c : pngCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (c.name + ".png");
        runOracle(in + " " + c.arguments + path);
        const Buffer file = readAll(path);
        ASSERT_GT(file.size(), 26u);
        EXPECT_EQ(file[24], c.depth);
        EXPECT_EQ(file[25], c.colourType);
        const PictureOrError decoded = decodePng(file);
        ASSERT_TRUE(decoded) << decoded.error;
        EXPECT_EQ(decoded.picture.indexed(), c.colourType == 3);
        EXPECT_EQ(rgba(decoded.picture), runOracle("png:" + path + " -depth 8 rgba:-"));
    }

    const std::string gif = folder / "picture.gif";
    for (const std::string interlace : {"-interlace none", "-interlace GIF"}) {
        SCOPED_TRACE(interlace);
        runOracle(in + " -channel A -threshold 50% +channel " + interlace + " " + gif);
        EXPECT_EQ(gifInterlaced(readAll(gif)), interlace == "-interlace GIF");
        const PictureOrError fromGif = decodeGif(readAll(gif));
        ASSERT_TRUE(fromGif) << fromGif.error;
        const Buffer gifOracle = runOracle("gif:" + gif + " -depth 8 rgba:-");
        const Buffer gifOurs = rgba(fromGif.picture);
        ASSERT_EQ(gifOurs.size(), gifOracle.size());
        bool someTransparent = false;
        for (std::size_t i = 0; i < gifOurs.size(); i += 4) {
            // Where a pixel is transparent its colour does not matter.
            EXPECT_EQ(gifOurs[i + 3], gifOracle[i + 3]) << i;
            if (gifOurs[i + 3] == 0)
                someTransparent = true;
            else
                EXPECT_TRUE(std::equal(&gifOurs[i], &gifOurs[i] + 3, &gifOracle[i])) << i;
        }
        EXPECT_TRUE(someTransparent);
    }

    const std::string jpeg = folder / "picture.jpg";
    runOracle(in + " -alpha off -quality 90 " + jpeg);
    const PictureOrError fromJpeg = decodeJpeg(readAll(jpeg));
    ASSERT_TRUE(fromJpeg) << fromJpeg.error;
    EXPECT_EQ(rgba(fromJpeg.picture), runOracle("jpg:" + jpeg + " -depth 8 rgba:-"));

    // A PNG whose header claims 20,000 x 20,000 pixels is refused before
    // its pixels are allocated.
    Buffer huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int k = 0; k < 2; ++k) huge.insert(huge.end(), {0, 0, 0x4E, 0x20});
    huge.insert(huge.end(), {8, 6, 0, 0, 0});
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < huge.size(); ++i) {
        crc ^= huge[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    crc = ~crc;
    huge.insert(huge.end(), {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                             static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
    huge.insert(huge.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
    EXPECT_EQ(decodePng(huge).error, "PNG: picture of 20000 x 20000 is too large");

    // Every shortened file is refused or read whole, never read past its end
    // (the sanitizers' build watches), whatever the library was doing when
    // its data ran out.
    for (const std::string& path : {folder / "rgb8_interlaced.png", folder / "palette_trns.png", gif, jpeg}) {
        const Buffer whole = readAll(path);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Buffer part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const Converted result = pictureAsNewBmp(part);
            EXPECT_TRUE(result || !result.error.empty());
        }
    }

    const Buffer wholeJpeg = readAll(jpeg);
    EXPECT_EQ(decodeJpeg(Buffer(wholeJpeg.begin(), wholeJpeg.end() - 10)).error, "JPEG: the file ends early");

    for (const Buffer& bad :
         {Buffer{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, Buffer{0xFF, 0xD8, 0xFF, 0xE0},
          Buffer{'G', 'I', 'F', '8', '9', 'a', 1}, Buffer{'x', 'y', 'z'}}) {
        const Converted refused = pictureAsNewBmp(bad);
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error, "");
    }
}

// Colours all in the palette keep exact indices (the lowest of repeated
// colours); others take the nearest colour, or are dithered.
TEST(PictureConvert, PaletteMapping) {
    std::vector<Rgba> palette = {
        {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}};
    const Buffer exact = {255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    MappedPixels mapped = mapToPalette(exact, 3, 1, palette, false);
    EXPECT_TRUE(mapped.exact);
    EXPECT_EQ(mapped.indices, (Buffer{1, 0, 3}));
    EXPECT_EQ(mapToPalette(exact, 3, 1, palette, true).indices, (Buffer{1, 0, 3}));

    const Buffer near = {200, 30, 30, 255, 100, 100, 100, 255, 140, 140, 140, 255, 255, 0, 0, 255};
    mapped = mapToPalette(near, 4, 1, palette, false);
    EXPECT_FALSE(mapped.exact);
    EXPECT_EQ(mapped.indices, (Buffer{1, 0, 3, 1}));

    // Against a search of the whole palette, the lowest index of the nearest:
    // a palette on a coarse grid with repeats (many colours equally near)
    // and one of random colours, over a fine grid of colours and random ones.
    std::uint32_t state = 7;
    auto random = [&] {
        return state = state * 1664525u + 1013904223u, static_cast<std::uint8_t>(state >> 24);
    };
    for (const bool coarse : {true, false}) {
        SCOPED_TRACE(coarse ? "coarse palette" : "random palette");
        palette.clear();
        for (int k = 0; k < 256; ++k)
            palette.push_back(coarse ? Rgba{static_cast<std::uint8_t>(random() & 0xE0),
                                            static_cast<std::uint8_t>(random() & 0xE0),
                                            static_cast<std::uint8_t>(random() & 0xE0), 255}
                                     : Rgba{random(), random(), random(), 255});
        Buffer pixels;
        for (int r = 0; r < 256; r += 8)
            for (int g = 0; g < 256; g += 8)
                for (int b = 0; b < 256; b += 8)
                    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                 static_cast<std::uint8_t>(b), 255});
        for (int i = 0; i < 20000; ++i) pixels.insert(pixels.end(), {random(), random(), random(), 255});
        const auto count = static_cast<std::uint32_t>(pixels.size() / 4);
        const Buffer got = mapToPalette(pixels, count, 1, palette, false).indices;
        for (std::uint32_t i = 0; i < count; ++i) {
            int best = 0, least = INT32_MAX;
            for (int k = 0; k < 256; ++k) {
                const int dr = pixels[i * 4] - palette[k].r, dg = pixels[i * 4 + 1] - palette[k].g,
                          db = pixels[i * 4 + 2] - palette[k].b;
                if (dr * dr + dg * dg + db * db < least) least = dr * dr + dg * dg + db * db, best = k;
            }
            ASSERT_EQ(got[i], best) << "pixel " << i;
        }
    }

    // A grey ramp onto black, white and a mid grey: dithering must come
    // closer on average over each 8 x 8 block than the nearest colour does.
    palette = {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}};
    const std::uint32_t width = 256;
    const std::uint32_t height = 8;
    Buffer ramp;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint8_t>(x);
            ramp.insert(ramp.end(), {v, v, v, 255});
        }
    auto blockError = [&](const Buffer& indices) {
        double total = 0;
        for (std::uint32_t bx = 0; bx < width; bx += 8) {
            double want = 0;
            double got = 0;
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = bx; x < bx + 8; ++x) {
                    EXPECT_LT(indices[y * width + x], palette.size());
                    want += ramp[(y * width + x) * 4];
                    got += palette.at(indices[y * width + x]).r;
                }
            total += std::abs(want - got) / 64;
        }
        return total / (width / 8.0);
    };
    const double nearest = blockError(mapToPalette(ramp, width, height, palette, false).indices);
    const double dithered = blockError(mapToPalette(ramp, width, height, palette, true).indices);
    EXPECT_GT(nearest, 20.0);
    EXPECT_LT(dithered, 8.0);

    // An indexed PNG on the entry's own palette keeps its indices, the higher
    // of two equal colours too, so the entry comes back as it was.
    const Buffer repeats = vorlen::test::bmpFile({.width = 3,
                                                  .bits = 8,
                                                  .coloursUsed = 3,
                                                  .palette = {{9, 9, 9, 255}, {1, 2, 3, 255}, {9, 9, 9, 255}},
                                                  .pixels = {2, 0, 1, 0}});
    const Converted out = pictureToPng(repeats);
    ASSERT_TRUE(out) << out.error;
    const Converted back = pictureLike(out.bytes, repeats);
    EXPECT_EQ(back.bytes, repeats);
    EXPECT_FALSE(back.coloursMapped);

    // Through the front door: the flag says colours were mapped.
    Picture picture;
    picture.width = 4;
    picture.height = 1;
    picture.bitsPerPixel = 32;
    picture.pixels = near;
    const Buffer entry = vorlen::test::bmpFile(
        {.bits = 8,
         .coloursUsed = 5,
         .palette =
             {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}},
         .pixels = {0, 0, 0, 0}});
    const Converted written = pictureLike(png(picture), entry);
    ASSERT_TRUE(written) << written.error;
    EXPECT_TRUE(written.coloursMapped);
    EXPECT_EQ(decodeEntryPicture(written.bytes).decoded->picture.pixels, (Buffer{1, 0, 3, 1}));
}

// Transparent pixels are refused unless a background is given, which they
// are then composited over; a variant that stores alpha keeps it.
TEST(PictureConvert, Transparency) {
    const vorlen::test::TempFolder folder;
    Picture picture;
    picture.width = 3;
    picture.height = 1;
    picture.bitsPerPixel = 32;
    picture.pixels = {255, 0, 0, 255, 0, 0, 255, 0, 255, 255, 255, 128};
    const Buffer file = png(picture);
    const Buffer entry =
        vorlen::test::bmpFile({.bits = 8, .palette = testPalette(256), .pixels = {0, 0, 0, 0}});
    for (const Buffer& like : {entry, vorlen::test::bmpFile({.bits = 24, .pixels = {0, 0, 0, 0}})}) {
        const Converted refused = pictureLike(file, like);
        EXPECT_EQ(refused.error, "picture has transparent pixels");
    }
    EXPECT_EQ(pictureAsNewBmp(file).error, "picture has transparent pixels");

    const PictureOptions green{.background = Rgba{0, 255, 0, 255}};
    const Converted bmp = pictureAsNewBmp(file, green);
    ASSERT_TRUE(bmp) << bmp.error;
    const PictureResult decoded = decodeEntryPicture(bmp.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.decoded->variant, (PictureVariant{PictureFormat::Bmp, 3, 1, 24, 1, 0, Compression::None,
                                                        RowOrder::BottomUp, 40}));
    const Buffer composited = {255, 0, 0, 255, 0, 255, 0, 255, 128, 255, 128, 255};
    EXPECT_EQ(decoded.decoded->picture.pixels, composited);
    EXPECT_EQ(oracleRgba(folder, bmp.bytes, "bmp"), composited);

    const Converted mapped = pictureLike(file, entry, green);
    ASSERT_TRUE(mapped) << mapped.error;
    const Picture onPalette = decodeEntryPicture(mapped.bytes).decoded->picture;
    EXPECT_EQ(onPalette.at(1, 0), (Rgba{0, 255, 3, 255}));  // the palette's nearest to green

    const Buffer withAlpha = vorlen::test::bmpFile({.headerSize = 56,
                                                    .bits = 32,
                                                    .compression = 3,
                                                    .pixels = {0, 0, 0, 0},
                                                    .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
    const Converted kept = pictureLike(file, withAlpha);
    ASSERT_TRUE(kept) << kept.error;
    EXPECT_EQ(decodeEntryPicture(kept.bytes).decoded->picture.pixels, picture.pixels);
}

TEST(PictureConvert, RecognisesAndDescribes) {
    const Buffer bmp = vorlen::test::bmpFile({.width = 320,
                                              .height = 200,
                                              .bits = 8,
                                              .palette = testPalette(256),
                                              .pixels = Buffer(320 * 200, 0)});
    const auto variant = pictureVariantOf(bmp);
    ASSERT_TRUE(variant);
    EXPECT_EQ(describePictureVariant(*variant),
              "BMP 320 x 200, 8 bits por pixel, paleta de 256 cores, sem compressão, de baixo para cima");
    const Buffer pcx = vorlen::test::pcxFile({.bits = 1, .planes = 4, .lineBytes = 2, .pixels = {0xC8, 0}});
    ASSERT_TRUE(pictureVariantOf(pcx));
    EXPECT_EQ(describePictureVariant(*pictureVariantOf(pcx)),
              "PCX 1 x 1, 4 bits por pixel em 4 planos, paleta de 16 cores, compressão RLE");
    EXPECT_TRUE(isPictureFile(bmp));
    EXPECT_TRUE(isPictureFile(pcx));
    EXPECT_TRUE(isPictureFile(Buffer{0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_FALSE(isPictureFile(Buffer{'B', 'M', 0, 0}));
    EXPECT_FALSE(isPictureFile(Buffer{'R', 'I', 'F', 'F'}));
    EXPECT_FALSE(pictureVariantOf(Buffer{'R', 'I', 'F', 'F'}));
}
