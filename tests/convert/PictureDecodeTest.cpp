// The hand-written picture decoders: one row per stored variant, pixels and
// palette checked exactly, and malformed files refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bmp.h"
#include "Pcx.h"
#include "PictureFixtures.h"

using namespace vorlen::convert;
using vorlen::test::BmpSpec;
using vorlen::test::Bytes;
using vorlen::test::PcxSpec;
using vorlen::test::testPalette;

namespace {

// One row of the tables below, with a file and everything its decode must give. expectDecodes
// compares the results field by field, while the shortened-file test reuses only the file and the
// pixels.
struct DecodeCase {
    // Printed with any failure, since every row of a table runs inside one test.
    std::string name;
    Bytes file;
    // What the decoder must report about how the file was stored. Its width and height also serve
    // as the expected picture size.
    PictureVariant variant;
    // Left empty for direct-colour rows, whose pixels carry their colours themselves.
    std::vector<Rgba> palette;
    // Rows are packed with no padding. Indices take one byte each however tightly the file packs
    // them, so a 3 by 2 picture of 1 bit is six bytes here; R G B A takes four bytes a pixel.
    Bytes pixels;  // top row first: indices, or R G B A
};

// Builds the expected description of a BMP, always with one plane. The height is the positive row
// count even when the file stores it negative; the sign shows up in the order instead. Masks are
// not parameters, so the bitfield rows set them on the returned value.
PictureVariant bmpVariant(std::uint32_t w, std::uint32_t h, int bits, std::size_t palette, Compression c,
                          RowOrder order, std::uint32_t header = 40) {
    return PictureVariant{PictureFormat::Bmp, w, h, bits, 1, palette, c, order, header};
}

// The bits are those of a whole pixel, planes times bits per plane: four planes of 1 bit give 4,
// and three planes of 8 give 24. The palette count is 0 for direct colour. Row order and the
// 128-byte header are the same in every PCX row, and only the raw row overrides the compression.
PictureVariant pcxVariant(std::uint32_t w, std::uint32_t h, int bits, int planes, std::size_t palette,
                          Compression c = Compression::Rle) {
    return PictureVariant{PictureFormat::Pcx, w, h, bits, planes, palette, c, RowOrder::TopDown, 128};
}

// Gives the BMP rows, with pixel bytes written in file order. For a bottom-up file the first
// stored row is therefore the last expected one: in bits1_bottom_up, 0b10100000 is the bottom row
// 1 0 1 and 0b01000000 the top row 0 1 0.
std::vector<DecodeCase> bmpCases() {
    // Used both to build the 1-bit file and as its expected palette, so the colours must survive
    // the round trip unchanged.
    const auto two = std::vector<Rgba>{{0, 0, 0, 255}, {255, 255, 255, 255}};
    // Stored rows are padded to four bytes: two 24-bit pixels take 6 bytes and 2 of padding.
    // Colours are stored blue first, so 1, 2, 3 becomes 3, 2, 1 with alpha 255. The fourth byte of
    // a plain 32-bit pixel is not taken as alpha, which is why its 0 still gives 255. With 4 bits
    // the high half comes first: 0x12 0x00 is 1, 2, 0. Only the very last row may lack its
    // padding.
    return {
        {"bits1_bottom_up",
         vorlen::test::bmpFile({.width = 3,
                                .height = 2,
                                .bits = 1,
                                .palette = two,
                                .pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}}),
         bmpVariant(3, 2, 1, 2, Compression::None, RowOrder::BottomUp),
         two,
         {0, 1, 0, 1, 0, 1}},
        {"bits4_top_down_short_palette",
         vorlen::test::bmpFile({.width = 3,
                                .height = -2,
                                .bits = 4,
                                .coloursUsed = 3,
                                .palette = testPalette(3),
                                .pixels = {0x12, 0x00, 0, 0, 0x21, 0x10, 0, 0}}),
         bmpVariant(3, 2, 4, 3, Compression::None, RowOrder::TopDown),
         testPalette(3),
         {1, 2, 0, 2, 1, 1}},
        {"bits8_bottom_up_short_palette",
         vorlen::test::bmpFile({.width = 2,
                                .height = 2,
                                .bits = 8,
                                .coloursUsed = 4,
                                .palette = testPalette(4),
                                .pixels = {3, 2, 0, 0, 0, 1, 0, 0}}),
         bmpVariant(2, 2, 8, 4, Compression::None, RowOrder::BottomUp),
         testPalette(4),
         {0, 1, 3, 2}},
        {"bits8_full_palette_last_row_unpadded",
         vorlen::test::bmpFile({.width = 1,
                                .height = 2,
                                .bits = 8,
                                .palette = testPalette(256),
                                .pixels = {200, 0, 0, 0, 255}}),
         bmpVariant(1, 2, 8, 256, Compression::None, RowOrder::BottomUp),
         testPalette(256),
         {255, 200}},
        {"bits24_bottom_up",
         vorlen::test::bmpFile({.width = 2,
                                .height = 2,
                                .bits = 24,
                                .pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}}),
         bmpVariant(2, 2, 24, 0, Compression::None, RowOrder::BottomUp),
         {},
         {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"bits32_top_down",
         vorlen::test::bmpFile({.width = 2, .height = -1, .bits = 32, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}}),
         bmpVariant(2, 1, 32, 0, Compression::None, RowOrder::TopDown),
         {},
         {3, 2, 1, 255, 6, 5, 4, 255}},
        // Bottom row: a literal run of 2 3 0 (padded), one 1, end of line.
        // Top row: a move right by one, three 3s, end of picture.
        {"rle8",
         vorlen::test::bmpFile({.width = 4,
                                .height = 2,
                                .bits = 8,
                                .compression = 1,
                                .coloursUsed = 4,
                                .palette = testPalette(4),
                                .pixels = {0, 3, 2, 3, 0, 0, 1, 1, 0, 0, 0, 2, 1, 0, 3, 3, 0, 1}}),
         bmpVariant(4, 2, 8, 4, Compression::Rle8, RowOrder::BottomUp),
         testPalette(4),
         {0, 3, 3, 3, 2, 3, 0, 1}},
        // One 2 at the bottom left, then a move right by one and up by two
        // to put one 3 at the top right; the rows passed stay index 0.
        {"rle8_move_up_rows",
         vorlen::test::bmpFile({.width = 3,
                                .height = 3,
                                .bits = 8,
                                .compression = 1,
                                .coloursUsed = 4,
                                .palette = testPalette(4),
                                .pixels = {1, 2, 0, 2, 1, 2, 1, 3, 0, 1}}),
         bmpVariant(3, 3, 8, 4, Compression::Rle8, RowOrder::BottomUp),
         testPalette(4),
         {0, 0, 3, 0, 0, 0, 2, 0, 0}},
        // Bottom row: a run of four alternating 1 2; top row: literal 3 1 2.
        {"rle4",
         vorlen::test::bmpFile({.width = 4,
                                .height = 2,
                                .bits = 4,
                                .compression = 2,
                                .coloursUsed = 4,
                                .palette = testPalette(4),
                                .pixels = {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}}),
         bmpVariant(4, 2, 4, 4, Compression::Rle4, RowOrder::BottomUp),
         testPalette(4),
         {3, 1, 2, 0, 1, 2, 1, 2}},
        // Masks after the header: 8 bits of red at the top, 4 of green
        // (stretched to 0..255), 8 of blue at the bottom.
        {"bitfields_after_header",
         vorlen::test::bmpFile({.width = 2,
                                .height = 1,
                                .bits = 32,
                                .compression = 3,
                                .pixels = {0x10, 0x00, 0x00, 0xAB, 0x20, 0x0F, 0x00, 0xCD},
                                .masks = {0xFF000000, 0x00000F00, 0x000000FF}}),
         [] {
             // Pixels are read as little-endian 32-bit values before masking. The bytes 10 00 00
             // AB make 0xAB000010, so red is 0xAB, green 0 and blue 0x10. In the second pixel the
             // green field is 0xF, the largest 4 bits can hold, and must become 255. With no alpha
             // mask set, alpha is 255.
             auto v = bmpVariant(2, 1, 32, 0, Compression::Bitfields, RowOrder::BottomUp);
             v.masks[0] = 0xFF000000;
             v.masks[1] = 0x00000F00;
             v.masks[2] = 0x000000FF;
             return v;
         }(),
         {},
         {0xAB, 0, 0x10, 255, 0xCD, 255, 0x20, 255}},
        {"bitfields_alpha_in_v5_header",
         vorlen::test::bmpFile({.headerSize = 124,
                                .width = 1,
                                .height = -1,
                                .bits = 32,
                                .compression = 3,
                                .pixels = {1, 2, 3, 0x80},
                                .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}}),
         [] {
             // The 124-byte header has room for a fourth mask, so here alpha comes from the file:
             // the bytes 1, 2, 3, 0x80 make 0x80030201, which gives red 3, green 2, blue 1 and
             // alpha 0x80.
             auto v = bmpVariant(1, 1, 32, 0, Compression::Bitfields, RowOrder::TopDown, 124);
             v.masks[0] = 0x00FF0000;
             v.masks[1] = 0x0000FF00;
             v.masks[2] = 0x000000FF;
             v.masks[3] = 0xFF000000;
             return v;
         }(),
         {},
         {3, 2, 1, 0x80}},
        {"os2_core_header",
         vorlen::test::bmpFile({.headerSize = 12,
                                .width = 2,
                                .height = 1,
                                .bits = 1,
                                .palette = testPalette(2),
                                .pixels = {0b01000000, 0, 0, 0}}),
         bmpVariant(2, 1, 1, 2, Compression::None, RowOrder::BottomUp, 12),
         testPalette(2),
         {0, 1}},
    };
}

// Gives the PCX rows. Each line is stored plane after plane, and each plane takes lineBytes bytes,
// which may be more than the width needs; the surplus must be dropped from the expected pixels.
std::vector<DecodeCase> pcxCases() {
    // Not handed to the file builder, unlike its BMP counterpart: a PCX of one 1-bit plane is
    // expected to decode as black and white whatever its header holds.
    const auto two = std::vector<Rgba>{{0, 0, 0, 255}, {255, 255, 255, 255}};
    // A byte of 0xC0 or more gives a run length in its low six bits and the next byte is the
    // value; smaller bytes stand for themselves. With four planes, plane 0 is the lowest bit of
    // the index: the first pixel is set in planes 0 and 2, so 1 + 4 = 5, and the second in planes
    // 1 and 2, so 2 + 4 = 6. With three, the raw line holds reds 0x10 0x20, then greens 0x30 0x40,
    // then blues 0x50 0x60.
    return {
        {"bits1",
         vorlen::test::pcxFile({.bits = 1,
                                .width = 3,
                                .height = 2,
                                .lineBytes = 2,
                                .pixels = {0xA0, 0x00, 0xC1, 0x40, 0xC1, 0x00}}),
         pcxVariant(3, 2, 1, 1, 2),
         two,
         {1, 0, 1, 0, 1, 0}},
        // Plane 2's first byte is 0xC0, so stored as a run of one.
        {"four_planes_of_1_bit",
         vorlen::test::pcxFile({.bits = 1,
                                .planes = 4,
                                .width = 2,
                                .height = 1,
                                .lineBytes = 2,
                                .headerPalette = testPalette(16),
                                .pixels = {0x80, 0x00, 0x40, 0x00, 0xC1, 0xC0, 0xC3, 0x00}}),
         pcxVariant(2, 1, 4, 4, 16),
         testPalette(16),
         {5, 6}},
        {"one_plane_of_4_bits",
         vorlen::test::pcxFile({.bits = 4,
                                .width = 3,
                                .height = 1,
                                .lineBytes = 2,
                                .headerPalette = testPalette(16),
                                .pixels = {0x12, 0x30}}),
         pcxVariant(3, 1, 4, 1, 16),
         testPalette(16),
         {1, 2, 3}},
        // The run of four 9s runs on from the top line into the bottom one;
        // 0xC0 (a run of none) is read past.
        {"bits8_palette_at_end",
         vorlen::test::pcxFile({.bits = 8,
                                .width = 3,
                                .height = 2,
                                .lineBytes = 4,
                                .pixels = {5, 7, 0xC4, 9, 0xC0, 0, 1, 2},
                                .endPalette = testPalette(256)}),
         pcxVariant(3, 2, 8, 1, 256),
         testPalette(256),
         {5, 7, 9, 9, 9, 1}},
        {"bits24_raw",
         vorlen::test::pcxFile({.encoding = 0,
                                .bits = 8,
                                .planes = 3,
                                .width = 2,
                                .height = 1,
                                .lineBytes = 2,
                                .pixels = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}}),
         pcxVariant(2, 1, 24, 3, 0, Compression::None),
         {},
         {0x10, 0x30, 0x50, 255, 0x20, 0x40, 0x60, 255}},
        {"bits32_rle",
         vorlen::test::pcxFile({.bits = 8,
                                .planes = 4,
                                .width = 1,
                                .height = 1,
                                .lineBytes = 2,
                                .pixels = {1, 0, 2, 0, 3, 0, 0x80, 0}}),
         pcxVariant(1, 1, 32, 4, 0),
         {},
         {1, 2, 3, 0x80}},
    };
}

// Shared by the BMP and PCX tests. It returns void because gtest's ASSERT macros need that; a
// failed ASSERT leaves only this function, so the caller's loop still goes on to the next row.
void expectDecodes(const DecodeCase& c, const PictureResult& result) {
    SCOPED_TRACE(c.name);
    // Must come before the checks below, which reach through result.decoded; a refusal shows the
    // decoder's own message.
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.decoded->variant, c.variant);
    EXPECT_EQ(result.decoded->picture.palette, c.palette);
    EXPECT_EQ(result.decoded->picture.pixels, c.pixels);
    // The picture carries its own size besides the variant's, and the two must agree.
    EXPECT_EQ(result.decoded->picture.width, c.variant.width);
    EXPECT_EQ(result.decoded->picture.height, c.variant.height);
}

}  // namespace

// Whole files only. Decoding them in full is proved here, which lets the shortened-file test
// accept a refusal at any length.
TEST(PictureDecode, BmpVariants) {
    for (const DecodeCase& c : bmpCases()) expectDecodes(c, decodeBmp(c.file.data(), c.file.size()));
}

TEST(PictureDecode, PcxVariants) {
    for (const DecodeCase& c : pcxCases()) expectDecodes(c, decodePcx(c.file.data(), c.file.size()));
}

// Both outcomes pass at each length, but each has a condition: a decode must give exactly the full
// file's pixels, and a refusal must carry a message.
TEST(PictureDecode, EveryShortenedFileIsRefusedOrWhole) {
    // Any prefix of a good file is refused cleanly, never read past; the
    // only prefixes that may decode are those holding every pixel.
    for (const DecodeCase& c : bmpCases()) {
        // Runs from the empty file to one byte short of the whole, so each header, palette and
        // pixel boundary is cut once.
        for (std::size_t n = 0; n < c.file.size(); ++n) {
            const PictureResult r = decodeBmp(c.file.data(), n);
            // A cut within the padding of the last stored row loses no pixel, so bits1_bottom_up
            // may still decode with its final three bytes gone.
            if (r) {
                EXPECT_EQ(r.decoded->picture.pixels, c.pixels) << c.name << " cut at " << n;
            } else {
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
    for (const DecodeCase& c : pcxCases()) {
        for (std::size_t n = 0; n < c.file.size(); ++n) {
            const PictureResult r = decodePcx(c.file.data(), n);
            // A cut 8-bit file loses its palette, so nothing may decode.
            if (r) {
                // Possible where only line padding is lost: the last byte of bits32_rle lies
                // beyond the single pixel's width.
                EXPECT_EQ(r.decoded->picture.pixels, c.pixels) << c.name << " cut at " << n;
            } else {
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
}

// Each row must be refused, and for the expected reason. Faults the builder can express are set in
// the spec; the others are patched into finished bytes.
TEST(PictureDecode, MalformedBmpRefused) {
    const auto bmp = [](const BmpSpec& s) { return vorlen::test::bmpFile(s); };
    // Enough for one padded row of a picture one pixel wide, at 24 or 32 bits as well as 8.
    const Bytes pad4 = {0, 0, 0, 0};
    struct Bad {
        std::string name;
        Bytes file;
        // A piece of the expected error message. Without it a row could pass by being refused for
        // some unrelated reason.
        std::string says;
    };
    // Byte 0 is the first letter of the BM signature.
    Bytes notBmp = bmp({.pixels = pad4});
    notBmp[0] = 'X';
    // Bytes 10 to 13 hold the offset of the pixels, lowest byte first. With one colour the file is
    // only 14 + 40 + 4 + 4 = 62 bytes, so an offset of 255 lies beyond its end.
    Bytes offsetPastEnd = bmp({.coloursUsed = 1, .palette = testPalette(1), .pixels = pad4});
    offsetPastEnd[10] = 0xFF;
    // Byte 14 is the low byte of the header's own size. Patching it afterwards leaves the usual
    // 40-byte layout in place, so only the stated size is odd.
    Bytes unknownHeader = bmp({.pixels = pad4});
    unknownHeader[14] = 41;
    // Some rows turn on sums. In pixels_cut, three rows of 12 bytes need 36 and get 30; in
    // palette_cut, 200 colours need 800 bytes and get 8. The huge row's 10,000,000,000 pixels do
    // not fit in 32 bits. The huge_rle row needs a limit on the picture itself, as compressed data
    // has no fixed length to compare with. In rle_literal_cut four indices are announced and two
    // follow; in rle_without_end the first row is filled, then the data stops before the second.
    const std::vector<Bad> cases = {
        {"not_bmp", notBmp, "not a BMP"},
        {"unknown_header", unknownHeader, "unknown header"},
        {"bits16", bmp({.bits = 16, .pixels = pad4}), "16 bits"},
        {"planes2", bmp({.bits = 24, .pixels = pad4, .planes = 2}), "planes"},
        {"bitfields_24", bmp({.bits = 24, .compression = 3, .pixels = pad4}), "compression 3"},
        {"compression_4", bmp({.bits = 32, .compression = 4, .pixels = pad4}), "compression 4"},
        {"bitfields_empty_mask",
         bmp({.bits = 32, .compression = 3, .pixels = pad4, .masks = {0xFF, 0, 0xFF00}}), "mask"},
        {"bitfields_masks_cut", bmp({.bits = 32, .compression = 3, .pixels = {1, 2}}), "masks"},
        {"rle8_with_4_bits", bmp({.bits = 4, .compression = 1, .palette = testPalette(16), .pixels = {0, 1}}),
         "RLE"},
        {"rle_top_down", bmp({.height = -1, .compression = 1, .palette = testPalette(256), .pixels = {0, 1}}),
         "top-down"},
        {"width0", bmp({.width = 0, .bits = 24, .pixels = pad4}), "width"},
        {"negative_width", bmp({.width = -3, .bits = 24, .pixels = pad4}), "width"},
        {"height0", bmp({.height = 0, .bits = 24, .pixels = pad4}), "no pixels"},
        {"huge", bmp({.width = 100000, .height = 100000, .bits = 24, .pixels = pad4}), "too large"},
        {"huge_rle",
         bmp({.width = 30000,
              .height = 30000,
              .compression = 1,
              .palette = testPalette(256),
              .pixels = {0, 1}}),
         "too large"},
        {"too_many_colours", bmp({.coloursUsed = 300, .pixels = pad4}), "300 colours"},
        {"palette_cut", bmp({.bits = 8, .coloursUsed = 200, .palette = testPalette(2)}), "palette"},
        {"pixels_cut", bmp({.width = 4, .height = 3, .bits = 24, .pixels = Bytes(30, 0)}), "pixels"},
        {"offset_past_end", offsetPastEnd, "past the end"},
        {"index_past_palette", bmp({.coloursUsed = 2, .palette = testPalette(2), .pixels = {5, 0, 0, 0}}),
         "past the palette"},
        {"rle_index_past_palette",
         bmp({.compression = 1, .coloursUsed = 2, .palette = testPalette(2), .pixels = {1, 7, 0, 1}}),
         "past the palette"},
        {"rle_literal_cut",
         bmp({.width = 4, .compression = 1, .palette = testPalette(256), .pixels = {0, 4, 1, 2}}), "literal"},
        {"rle_without_end",
         bmp({.width = 4,
              .height = 2,
              .compression = 1,
              .palette = testPalette(256),
              .pixels = {4, 1, 0, 0}}),
         "ends before"},
        {"rle_move_cut",
         bmp({.width = 4, .height = 2, .compression = 1, .palette = testPalette(256), .pixels = {0, 2, 1}}),
         "move"},
    };
    // These are EXPECT checks, so one wrong row does not hide the rest.
    for (const Bad& c : cases) {
        const PictureResult r = decodeBmp(c.file.data(), c.file.size());
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
    }
}

// Works like the BMP counterpart, with the wanted message named in each row. Patched offsets refer
// to the 128-byte PCX header and the pixel bytes right after it.
TEST(PictureDecode, MalformedPcxRefused) {
    const auto pcx = [](const PcxSpec& s) { return vorlen::test::pcxFile(s); };
    struct Bad {
        std::string name;
        Bytes file;
        std::string says;
    };
    // Byte 0 must be 0x0A in a PCX. The header_cut row is filled with that value, so there only
    // the length of 100 can be at fault.
    Bytes notPcx = pcx({.pixels = {1, 2}, .endPalette = testPalette(256)});
    notPcx[0] = 0x0B;
    // Bytes 4 and 8 are the low bytes of xMin and xMax. The width is xMax - xMin + 1, here 0 - 1 +
    // 1 = 0.
    Bytes backwards = pcx({.pixels = {1, 2}, .endPalette = testPalette(256)});
    backwards[8] = 0;  // xMax below xMin
    backwards[4] = 1;
    // Sets xMax and yMax to 65535. From a zero origin that is 65536 by 65536 pixels, a count that
    // would wrap to 0 in 32 bits.
    Bytes huge = pcx({.pixels = {1, 2}, .endPalette = testPalette(256)});
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    // The 128-byte header and two pixel bytes put the palette marker at index 130, 769 bytes from
    // the end. It should be 0x0C; the palette after it is left intact.
    Bytes noMarker = pcx({.pixels = {1, 2}, .endPalette = testPalette(256)});
    noMarker[130] = 0x0D;
    // The run_cut and raw_cut rows use three planes, which need no palette, so its absence cannot
    // be what refuses them. In run_cut, 0xC2 announces a run of two and the file ends before the
    // value. The palette_missing row is the opposite: its pixels are there, but one plane of 8
    // bits cannot do without the palette at the end.
    const std::vector<Bad> cases = {
        {"not_pcx", notPcx, "not a PCX"},
        {"header_cut", Bytes(100, 0x0A), "not a PCX"},
        {"encoding2", pcx({.encoding = 2, .pixels = {1, 2}, .endPalette = testPalette(256)}), "encoding"},
        {"backwards", backwards, "no pixels"},
        {"huge", huge, "too large"},
        {"two_bits", pcx({.bits = 2, .pixels = {1, 2}}), "planes of 2 bits"},
        {"two_planes_of_8", pcx({.planes = 2, .pixels = {1, 2, 3, 4}}), "planes of 8 bits"},
        {"lines_short", pcx({.width = 3, .pixels = {1, 2, 3}, .endPalette = testPalette(256)}), "shorter"},
        {"palette_missing", pcx({.pixels = {1, 2}}), "palette"},
        {"palette_marker_wrong", noMarker, "palette"},
        {"pixels_cut", pcx({.height = 3, .pixels = {1, 2, 3}, .endPalette = testPalette(256)}), "pixels"},
        {"run_cut", pcx({.bits = 8, .planes = 3, .pixels = {0xC2}}), "run"},
        {"raw_cut", pcx({.encoding = 0, .bits = 8, .planes = 3, .pixels = {1, 2, 3}}), "pixels"},
    };
    for (const Bad& c : cases) {
        const PictureResult r = decodePcx(c.file.data(), c.file.size());
        EXPECT_FALSE(r) << c.name;
        // Prints the actual message beside the row's name, so a changed wording can be told from a
        // refusal for another reason.
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.name << ": " << r.error;
    }
}
