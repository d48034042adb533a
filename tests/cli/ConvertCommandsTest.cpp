// vorlen-dat's --convert, run as a user runs it: entries out as PNG and FLAC,
// files back into an entry's variant, the unpacked folder packed back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>

#include "Bmp.h"
#include "Codecs.h"
#include "PictureFixtures.h"
#include "RunCli.h"
#include "TestFiles.h"

namespace vorlen::test {
namespace {

// Builds small BMP, WAV and PNG files in memory, puts them through the commands and compares what
// comes back by pixel index or by whole file. The 16-colour test palette ties the pieces together:
// paletteBmp stores indices into it, rgbPicture turns the same indices into plain colours, and a
// conversion is right when it finds the indices again. The fixture creates J.DAT from four files
// before each test, and the tests extract from it, edit it or compare other archives with it.
// entryOf reads entries through the extract command, so the checks see what a user would get.
std::string text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}
Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// An 8-bit bottom-up BMP of `width` x 2 over the test palette of 16 colours.
Bytes paletteBmp(const std::vector<std::uint8_t>& indices, std::int32_t width) {
    BmpSpec layout;
    layout.width = width;
    // The number of indices must be a multiple of the width: 12 indices at width 6 give 2 rows,
    // and a remainder would be dropped.
    layout.height = static_cast<std::int32_t>(indices.size()) / width;
    layout.palette = testPalette(16);
    // Eight bits could address 256 colours, so the file has to state that its palette holds only
    // 16. Indices must therefore stay below 16.
    layout.coloursUsed = 16;
    // BMP rows are padded to a multiple of four bytes: a width of 6 gives a stride of 8 with two
    // zero bytes, and a width of 4 needs none.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    // The last row is stored first. For kLogo that puts 7 to 12 ahead of 1 to 6 in the file.
    for (std::int32_t y = layout.height - 1; y >= 0; --y) {
        const auto row = indices.begin() + y * width;
        layout.pixels.insert(layout.pixels.end(), row, row + width);
        layout.pixels.resize(layout.pixels.size() + stride - static_cast<std::size_t>(width), 0);
    }
    return bmpFile(layout);
}

// A 16-bit mono PCM WAV at 8,000 Hz: a tone of 500 Hz, 0.1 s.
Bytes toneWav() {
    Bytes b{'R', 'I', 'F', 'F'};
    const std::uint32_t frames = 800;
    // The RIFF size leaves out the first eight bytes of the file: 36 bytes of headers and 800 * 2
    // of samples make 1,636, in a file of 1,644.
    putLe32(b, 36 + frames * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe32(b, 16);
    putLe16(b, 1);
    putLe16(b, 1);
    putLe32(b, 8000);
    // Bytes per second, 8,000 frames of 2 bytes; the next two fields, bytes per frame and bits per
    // sample, must agree with it.
    putLe32(b, 16000);
    putLe16(b, 2);
    putLe16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    putLe32(b, frames * 2);
    // One period is 8,000 / 500 = 16 samples, and the peak of 8,000 fits 16 bits. The value goes
    // through int16_t first because converting a negative double straight to an unsigned type is
    // undefined; the second cast then keeps the two's complement bits.
    for (std::uint32_t k = 0; k < frames; ++k)
        putLe16(b, static_cast<std::uint16_t>(
                       static_cast<std::int16_t>(8000 * std::sin(k * 2 * M_PI * 500 / 8000))));
    return b;
}

// Every colour opaque, R G B A, the test palette's colours at `indices`.
convert::Picture rgbPicture(const std::vector<std::uint8_t>& indices, std::uint32_t width,
                            std::uint8_t alpha = 255) {
    convert::Picture picture;
    picture.width = width;
    picture.height = static_cast<std::uint32_t>(indices.size()) / width;
    // Four bytes a pixel and no palette, so the PNG made from this carries colours only and the
    // command has to find the indices itself.
    picture.bitsPerPixel = 32;
    const auto palette = testPalette(16);
    for (const auto index : indices) {
        const convert::Rgba c = palette[index];
        picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b, alpha});
    }
    return picture;
}

Bytes png(const convert::Picture& picture) {
    std::string error;
    Bytes bytes = convert::encodePng(picture, error);
    EXPECT_EQ(error, "");
    return bytes;
}

// The entry's bytes, as extract writes them to standard output.
std::string entryOf(const std::string& folder, const std::string& archive, const std::string& id) {
    const CliRun run = vorlenDat({"extract", archive, id, "-o", "-"}, folder);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Twelve different indices, so that a swapped row or a shifted pixel shows. The width of 6 also
// needs row padding, which kFundo's width of 4 does not.
const std::vector<std::uint8_t> kLogo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 6 x 2
const std::vector<std::uint8_t> kFundo = {0, 0, 15, 15, 3, 3, 14, 14};            // 4 x 2

class ConvertCommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string at(const std::string& name) const { return dir / name; }

    void SetUp() override {
        writeFile(at("logo.bmp"), text(paletteBmp(kLogo, 6)));
        writeFile(at("fundo.bmp"), text(paletteBmp(kFundo, 4)));
        writeFile(at("tiro.wav"), text(toneWav()));
        writeFile(at("notas.txt"), "texto\n");
        const CliRun made =
            vorlenDat({"create", "J.DAT", "logo.bmp", "fundo.bmp", "tiro.wav", "notas.txt"}, dir.path());
        // A fatal failure here keeps the test body from running on an archive that was never made.
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

TEST_F(ConvertCommandsTest, ExtractAllWritesPicturesAsPngAndSoundsAsFlacKeepingEveryIndex) {
    const CliRun run = vorlenDat({"extract-all", "--convert", "J.DAT", "saida"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // The type part of the identifier gives way to the new extension, so LOGO_BMP becomes
    // LOGO.png. NOTAS_TXT is not converted and keeps its whole name and its bytes.
    EXPECT_EQ(namesIn(at("saida")),
              (std::vector<std::string>{"FUNDO.png", "LOGO.png", "NOTAS_TXT", "TIRO.flac"}));
    const Bytes logo = bytesOf(readFile(at("saida/LOGO.png")));
    const auto decoded = convert::decodePng(logo);
    ASSERT_TRUE(decoded) << decoded.error;
    // The PNG stays indexed, with the palette in its original order; equal colours alone would not
    // be enough to rebuild the same entry.
    EXPECT_EQ(decoded.picture.palette, testPalette(16));
    EXPECT_EQ(decoded.picture.pixels, kLogo);
    EXPECT_EQ(readFile(at("saida/NOTAS_TXT")), "texto\n");
    EXPECT_TRUE(readFile(at("saida/TIRO.flac")).starts_with("fLaC"));
    // extract gives the same file, to standard output too.
    const CliRun one = vorlenDat({"extract", "--convert", "J.DAT", "LOGO_BMP", "-o", "-"}, dir.path());
    EXPECT_EQ(one.out, text(logo));

    // The variant, in words and in JSON.
    const CliRun info = vorlenDat({"info", "J.DAT", "LOGO_BMP"}, dir.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Variante: BMP 6 x 2, 8 bits por pixel"), std::string::npos) << info.out;
    const CliRun list = vorlenDat({"list", "--json", "J.DAT"}, dir.path());
    EXPECT_NE(list.out.find("\"variant\": {\"format\": \"wav\", \"sampleRate\": 8000, \"channels\": 1"),
              std::string::npos)
        << list.out;
}

TEST_F(ConvertCommandsTest, ReplaceMapsAPictureIntoTheEntrysPaletteAndRefusesWhatItCannot) {
    // Colours all in the palette: exact indices, at the file's own size.
    const std::vector<std::uint8_t> wanted = {15, 14, 13, 0, 1, 2, 7, 7, 7};
    writeFile(at("novo.png"), text(png(rgbPicture(wanted, 3))));
    const CliRun run = vorlenDat({"replace", "--convert", "J.DAT", "LOGO_BMP", "novo.png"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string entry = entryOf(dir.path(), "J.DAT", "LOGO_BMP");
    const auto decoded =
        convert::decodeBmp(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.decoded->variant.bitsPerPixel, 8);
    EXPECT_EQ(decoded.decoded->picture.palette, testPalette(16));
    EXPECT_EQ(decoded.decoded->picture.pixels, wanted);
    EXPECT_NE(vorlenDat({"list", "J.DAT"}, dir.path()).out.find("LOGO_BMP\tBMP\t"), std::string::npos);

    // Refusals leave the pair as it was.
    writeFile(at("vidro.png"), text(png(rgbPicture(wanted, 3, 0))));
    const std::string before = readFile(at("J.DAT"));
    // In turn: a file that is no picture, transparency with no background given, an entry that
    // holds no picture or sound to take a variant from, and an unknown colour name. Only the fixed
    // part of each message is looked for.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"replace", "--convert", "J.DAT", "LOGO_BMP", "notas.txt"}, "notas.txt: não foi convertido: "},
        {{"replace", "--convert", "J.DAT", "LOGO_BMP", "vidro.png"}, "vidro.png: não foi convertido: "},
        {{"replace", "--convert", "J.DAT", "NOTAS_TXT", "novo.png"}, "novo.png: não foi convertido: "},
        {{"replace", "--convert", "--background", "roxo", "J.DAT", "LOGO_BMP", "vidro.png"},
         "roxo: cor desconhecida"},
    };
    for (const auto& [args, message] : refused) {
        const CliRun no = vorlenDat(args, dir.path());
        EXPECT_NE(no.status, 0) << message;
        EXPECT_NE(no.err.find(message), std::string::npos) << no.err;
        EXPECT_EQ(readFile(at("J.DAT")), before);
    }
    // With a background the transparent pixels take it.
    const CliRun behind = vorlenDat(
        {"replace", "--convert", "--background", "#000000", "J.DAT", "FUNDO_BMP", "vidro.png"}, dir.path());
    EXPECT_EQ(behind.status, 0) << behind.err;
}

TEST_F(ConvertCommandsTest, UnpackedFolderPacksBackByteForByteAndEditedFilesComeBackInTheirVariant) {
    ASSERT_EQ(vorlenDat({"unpack", "--convert", "J.DAT", "pasta"}, dir.path()).status, 0);
    // Each converted file has the entry's original beside it under a name with a leading dot.
    // NOTAS_TXT was not converted, so it has none.
    EXPECT_EQ(namesIn(at("pasta")),
              (std::vector<std::string>{".FUNDO.bmp", ".LOGO.bmp", ".TIRO.wav", "FUNDO.png", "LOGO.png",
                                        "NOTAS_TXT", "TIRO.flac", "manifesto.txt"}));
    const std::string manifest = readFile(at("pasta/manifesto.txt"));
    EXPECT_NE(manifest.find("LOGO_BMP\t2\tLOGO.png\t.LOGO.bmp\txxh128:"), std::string::npos) << manifest;

    // A folder unpacked with --convert is refused by a plain pack, which names the option to use
    // and leaves no archive behind.
    const CliRun plain = vorlenDat({"pack", "pasta", "K.DAT"}, dir.path());
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("pack --convert"), std::string::npos) << plain.err;
    EXPECT_FALSE(exists(at("K.DAT")));

    const CliRun packed = vorlenDat({"pack", "--convert", "pasta", "K.DAT"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(readFile(at("K.DAT")), readFile(at("J.DAT")));
    EXPECT_EQ(readFile(at("K.inc")), readFile(at("J.inc")));

    // An edited picture comes back in the entry's variant; the others exactly.
    const std::vector<std::uint8_t> edited = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    writeFile(at("pasta/LOGO.png"), text(png(rgbPicture(edited, 6))));
    // K.DAT is still there from the pack above, hence --force.
    ASSERT_EQ(vorlenDat({"pack", "--convert", "--force", "pasta", "K.DAT"}, dir.path()).status, 0);
    // Compared as a whole file, so the palette, its length, the row order and the padding must
    // come back as well as the pixels.
    EXPECT_EQ(entryOf(dir.path(), "K.DAT", "LOGO_BMP"), text(paletteBmp(edited, 6)));
    for (const char* id : {"FUNDO_BMP", "TIRO_WAV", "NOTAS_TXT"})
        EXPECT_EQ(entryOf(dir.path(), "K.DAT", id), entryOf(dir.path(), "J.DAT", id)) << id;
}

// Every stored variant of the fuzz targets' seeds, damaged ones among them:
// an untouched folder packs back byte for byte.
TEST_F(ConvertCommandsTest, EveryVariantOfTheFuzzCorpusPacksBackByteForByte) {
    std::vector<std::string> files;
    for (const auto& [folder, extension] : {std::pair{"bmp", ".bmp"}, {"pcx", ".pcx"}, {"wave", ".wav"}}) {
        for (const auto& seed :
             std::filesystem::directory_iterator(std::string(VORLEN_FUZZ_CORPUS) + "/" + folder)) {
            // The seeds come from three folders into one, so the folder name goes in front to keep
            // equal names apart; the extension is added at the end so that the name says which
            // format it is.
            const std::string name = std::string(folder) + "-" + seed.path().filename().string() + extension;
            std::filesystem::copy_file(seed.path(), at(name));
            files.push_back(name);
        }
    }
    // An empty corpus would let the rest of the test pass without checking anything.
    ASSERT_GT(files.size(), 10u);
    std::vector<std::string> create = {"create", "C.DAT"};
    create.insert(create.end(), files.begin(), files.end());
    ASSERT_EQ(vorlenDat(create, dir.path()).status, 0);
    const CliRun unpacked = vorlenDat({"unpack", "--convert", "C.DAT", "pasta"}, dir.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    // At least one seed must really have become a PNG with its original kept beside it; otherwise
    // the round trip would prove nothing about conversion.
    EXPECT_NE(readFile(at("pasta/manifesto.txt")).find(".png\t."), std::string::npos);
    const CliRun packed = vorlenDat({"pack", "--convert", "pasta", "D.DAT"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(readFile(at("D.DAT")), readFile(at("C.DAT")));
    EXPECT_EQ(readFile(at("D.inc")), readFile(at("C.inc")));
}

TEST_F(ConvertCommandsTest, AddTakesTheVariantMostEntriesShareAndCheckWarnsOfOneUnlikeThem) {
    writeFile(at("sprite.png"), text(png(rgbPicture({4, 4, 5, 5}, 2))));
    ASSERT_EQ(vorlenDat({"add", "--convert", "J.DAT", "sprite.png"}, dir.path()).status, 0);
    // The identifier takes its ending from what is stored, a BMP, and not from the .png file
    // given.
    const std::string sprite = entryOf(dir.path(), "J.DAT", "SPRITE_BMP");
    EXPECT_EQ(sprite, text(paletteBmp({4, 4, 5, 5}, 2)));

    // In an archive with no picture: a 24-bit BMP.
    ASSERT_EQ(vorlenDat({"create", "V.DAT", "notas.txt"}, dir.path()).status, 0);
    ASSERT_EQ(vorlenDat({"add", "--convert", "V.DAT", "sprite.png"}, dir.path()).status, 0);
    const std::string wide = entryOf(dir.path(), "V.DAT", "SPRITE_BMP");
    const auto decoded = convert::decodeBmp(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size());
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.decoded->variant.bitsPerPixel, 24);

    // That 24-bit picture among the 8-bit ones: a warning, a failure with --strict.
    writeFile(at("f12.bmp"), wide);
    // This file is already a BMP, so it goes in without --convert and keeps its 24 bits.
    ASSERT_EQ(vorlenDat({"add", "J.DAT", "f12.bmp"}, dir.path()).status, 0);
    const CliRun check = vorlenDat({"check", "J.DAT"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.err;
    // The other three are LOGO_BMP, FUNDO_BMP and the SPRITE_BMP added above, so this count
    // depends on the earlier steps.
    EXPECT_EQ(check.out,
              "F12_BMP: 24 bits por pixel; as outras 3 imagens BMP têm 8 bits e a mesma paleta.\n");
    EXPECT_EQ(vorlenDat({"check", "--strict", "J.DAT"}, dir.path()).status, 1);
}

}  // namespace
}  // namespace vorlen::test
