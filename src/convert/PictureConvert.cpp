/*
 * Moves pictures between common file formats and the BMP or PCX form of an entry. Input is
 * recognised by its leading bytes and decoded to a Picture. On the way back its pixels are brought
 * to the depth and palette of the entry's variant, made opaque where that variant has no alpha,
 * and handed to encodeLike, which picks the BMP or PCX encoder. The entry's own bytes travel along
 * to the encoder, which copies from them what the pixels do not determine. Refusals from any stage
 * come back as a Converted made by conversionRefused.
 */
#include "PictureConvert.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Bmp.h"
#include "Codecs.h"
#include "PaletteMap.h"
#include "Pcx.h"
#include "PictureEncode.h"

namespace vorlen::convert {

namespace {

bool isPng(Bytes b) {
    return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJpeg(Bytes b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}
bool isGif(Bytes b) {
    return b.size() >= 6 &&
           (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}
bool isBmp(Bytes b) {
    return b.size() >= 2 && b[0] == 'B' && b[1] == 'M';
}
// One byte is a weak test, since 0x0A is also a plain newline; decodePcx does the real checking.
bool isPcx(Bytes b) {
    return !b.empty() && b[0] == 0x0A;
}

// Any picture file these functions read, by its content.
PictureOrError decodeFile(Bytes file) {
    // The longer signatures are tried first, and the PCX test, a single byte, is left to the end.
    if (isPng(file)) return decodePng(file);
    if (isJpeg(file)) return decodeJpeg(file);
    if (isGif(file)) return decodeGif(file);
    PictureOrError result;
    // Tested here as well as in decodeEntryPicture so that the message can name all the formats
    // accepted.
    if (!isBmp(file) && !isPcx(file)) {
        result.error = "not a picture file this program reads (PNG, JPEG, GIF, BMP or PCX)";
        return result;
    }
    PictureResult decoded = decodeEntryPicture(file);
    if (!decoded) {
        result.error = std::move(decoded.error);
        return result;
    }
    result.picture = std::move(decoded.decoded->picture);
    return result;
}

// R G B A, four bytes a pixel, whatever the picture's form.
std::vector<std::uint8_t> rgbaOf(const Picture& picture) {
    // Direct-colour pixels already have this layout and are copied as they are.
    if (!picture.indexed()) return picture.pixels;
    std::vector<std::uint8_t> rgba(picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // The lookup is unchecked and relies on every index being below palette.size().
        const Rgba& c = picture.palette[picture.pixels[i]];
        rgba[i * 4] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = c.a;
    }
    return rgba;
}

// Transparent pixels composited over the background, or the refusal when
// there are some and no background was given.
std::string makeOpaque(std::vector<std::uint8_t>& rgba, const PictureOptions& options) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        // Only opaque pixels have been passed by now, so a refusal leaves rgba unchanged.
        if (!options.background) return "picture has transparent pixels";
        const Rgba& bg = *options.background;
        const unsigned back[3] = {bg.r, bg.g, bg.b};
        // The 127 rounds to the nearest value. A channel of 200 at alpha 128 over 0 gives (25600 +
        // 127) / 255 = 100, and alpha 0 gives exactly the background.
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + back[c] * (255 - a) + 127) / 255);
        rgba[i + 3] = 255;
    }
    return {};
}

// Whether an indexed file's palette is the entry's, or the start of it: its
// indices are then kept as they are, repeated colours included.
bool onEntryPalette(const Picture& file, const std::vector<Rgba>& palette) {
    if (!file.indexed() || file.palette.size() > palette.size()) return false;
    // Alpha is compared too, so against an opaque entry palette a file with a transparent colour
    // fails here and goes on to makeOpaque.
    for (std::size_t k = 0; k < file.palette.size(); ++k)
        if (file.palette[k] != palette[k]) return false;
    return true;
}

Converted encodeLike(const Picture& picture, Bytes entry, const PictureVariant& variant) {
    Converted result;
    std::string error;
    result.bytes = variant.format == PictureFormat::Bmp ? encodeBmpLike(picture, entry, variant, error)
                                                        : encodePcxLike(picture, entry, variant, error);
    // The error text, not an empty byte vector, is what marks a failed encoding.
    if (!error.empty()) return conversionRefused(std::move(error));
    return result;
}

}  // namespace

std::optional<PictureVariant> pictureVariantOf(Bytes entry) {
    // The whole entry is decoded, not just its header, so one with damaged pixels that the decoder
    // refuses has no variant either.
    PictureResult decoded = decodeEntryPicture(entry);
    if (!decoded) return std::nullopt;
    return decoded.decoded->variant;
}

PictureResult decodeEntryPicture(Bytes entry) {
    if (isBmp(entry)) return decodeBmp(entry.data(), entry.size());
    if (isPcx(entry)) return decodePcx(entry.data(), entry.size());
    return PictureResult{std::nullopt, "neither a BMP nor a PCX picture"};
}

Converted pictureToPng(Bytes entry) {
    PictureResult decoded = decodeEntryPicture(entry);
    if (!decoded) return conversionRefused(std::move(decoded.error));
    Converted result;
    result.bytes = encodePng(decoded.decoded->picture, result.error);
    return result;
}

Converted pictureLike(Bytes file, Bytes entry, const PictureOptions& options) {
    // The entry is decoded before the file because its variant and palette decide how the file's
    // pixels are treated. The two references below point into like, which must stay alive until
    // the encoding is done.
    PictureResult like = decodeEntryPicture(entry);
    if (!like) return conversionRefused("the entry is not a picture that can be written back: " + like.error);
    PictureOrError source = decodeFile(file);
    if (!source) return conversionRefused(std::move(source.error));
    const PictureVariant& variant = like.decoded->variant;
    const std::vector<Rgba>& palette = like.decoded->picture.palette;

    Picture out;
    out.width = source.picture.width;
    out.height = source.picture.height;
    // The size comes from the file, the depth from the entry.
    out.bitsPerPixel = variant.bitsPerPixel;
    bool mapped = false;
    if (variant.bitsPerPixel <= 8) {
        // The encoders write the palette from the entry's bytes, so this copy only keeps out a
        // valid indexed picture.
        out.palette = palette;
        if (onEntryPalette(source.picture, palette)) {
            out.pixels = std::move(source.picture.pixels);
        } else {
            std::vector<std::uint8_t> rgba = rgbaOf(source.picture);
            // Alpha must be resolved before the mapping, because mapToPalette ignores it and would
            // treat a transparent pixel as its bare colour.
            if (std::string refusal = makeOpaque(rgba, options); !refusal.empty())
                return conversionRefused(std::move(refusal));
            MappedPixels indices = mapToPalette(rgba, out.width, out.height, palette, options.dither);
            out.pixels = std::move(indices.indices);
            mapped = !indices.exact;
        }
    } else {
        out.pixels = rgbaOf(source.picture);
        // Where the variant stores alpha, transparency goes with the pixels.
        const bool keepsAlpha = (variant.compression == Compression::Bitfields && variant.masks[3] != 0) ||
                                (variant.format == PictureFormat::Pcx && variant.planes == 4);
        if (!keepsAlpha)
            if (std::string refusal = makeOpaque(out.pixels, options); !refusal.empty())
                return conversionRefused(std::move(refusal));
    }
    Converted result = encodeLike(out, entry, variant);
    // Set after encoding because encodeLike builds a fresh result. It stays false for kept
    // indices, exact matches and direct colour.
    result.coloursMapped = mapped;
    return result;
}

Converted pictureAsNewBmp(Bytes file, const PictureOptions& options) {
    PictureOrError source = decodeFile(file);
    if (!source) return conversionRefused(std::move(source.error));
    Picture out;
    out.width = source.picture.width;
    out.height = source.picture.height;
    out.bitsPerPixel = 24;
    out.pixels = rgbaOf(source.picture);
    if (std::string refusal = makeOpaque(out.pixels, options); !refusal.empty())
        return conversionRefused(std::move(refusal));
    const std::vector<std::uint8_t> like = newBmpTemplate();
    // The dereference relies on newBmpTemplate giving bytes that decodeEntryPicture accepts; any
    // change to the template must keep that true.
    return encodeLike(out, like, *pictureVariantOf(like));
}

bool isPictureFile(Bytes file) {
    // PNG, JPEG and GIF are accepted on their signature alone. BMP and PCX have to decode in full,
    // since a text starting with "BM" or a newline would pass their short tests.
    return isPng(file) || isJpeg(file) || isGif(file) || pictureVariantOf(file).has_value();
}

// Builds the text piece by piece, leaving out planes when there is one and the palette when there
// is none. A four-plane PCX reads "PCX 320 x 200, 4 bits por pixel em 4 planos, paleta de 16
// cores, compressão RLE".
std::string describePictureVariant(const PictureVariant& v) {
    std::string text = v.format == PictureFormat::Bmp ? "BMP " : "PCX ";
    text += std::to_string(v.width) + " x " + std::to_string(v.height) + ", " +
            std::to_string(v.bitsPerPixel) + (v.bitsPerPixel == 1 ? " bit por pixel" : " bits por pixel");
    if (v.planes > 1) text += " em " + std::to_string(v.planes) + " planos";
    if (v.paletteLength > 0)
        text += ", paleta de " + std::to_string(v.paletteLength) + (v.paletteLength == 1 ? " cor" : " cores");
    switch (v.compression) {
        case Compression::None:
            text += ", sem compressão";
            break;
        case Compression::Rle4:
            text += ", compressão RLE4";
            break;
        case Compression::Rle8:
            text += ", compressão RLE8";
            break;
        case Compression::Rle:
            text += ", compressão RLE";
            break;
        case Compression::Bitfields:
            text += ", canais por máscaras de bits";
            break;
    }
    // Row order is told for BMP alone, as decodePcx sets TopDown for every picture.
    if (v.format == PictureFormat::Bmp) {
        text += v.rowOrder == RowOrder::TopDown ? ", de cima para baixo" : ", de baixo para cima";
        if (v.headerSize == 12) text += ", cabeçalho OS/2";
    }
    return text;
}

}  // namespace vorlen::convert
