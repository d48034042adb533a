#pragma once

// Pictures out of and back into the form the game stores: BMP and PCX entries
// out as PNG, and any picture file (PNG, JPEG, GIF, BMP, PCX) back into an
// entry's variant, mapped to its palette.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Converted.h"
#include "Picture.h"

namespace vorlen::convert {

using Bytes = std::span<const std::uint8_t>;

// A BMP or PCX entry's variant, or nothing when its bytes are neither.
std::optional<PictureVariant> pictureVariantOf(Bytes entry);
// The decoded BMP or PCX entry, by its bytes (not its name).
PictureResult decodeEntryPicture(Bytes entry);

// Out: a BMP or PCX entry as PNG. An indexed picture gives an indexed PNG
// with the same palette and every index kept; a direct-colour one an RGB PNG,
// or RGBA when any pixel is not opaque.
Converted pictureToPng(Bytes entry);

struct PictureOptions {
    bool dither = false;             // error diffusion instead of the nearest colour
    std::optional<Rgba> background;  // what transparent pixels become; refused without it
};

// Back: any picture file, at its own size, in the variant of `entry` (the
// entry's current bytes): its header form, bits, compression, row order and
// palette, and every byte of the entry that is not pixels. A picture whose
// colours are all in the palette keeps exact indices (the lowest index where
// the palette repeats a colour); otherwise each pixel takes the nearest
// colour, or error diffusion with `dither`, and coloursMapped is set. An
// indexed file whose palette is the entry's (or its start) keeps its indices
// as they are, repeated colours included, so an entry taken out with
// pictureToPng comes back byte for byte when its pixels are stored the way
// this writer stores them. Transparent pixels are refused without a
// background, except in a variant that stores alpha (32-bit bitfields with
// an alpha mask, PCX of four 8-bit planes), which keeps them.
Converted pictureLike(Bytes file, Bytes entry, const PictureOptions& options = {});

// Back with no entry to follow: a 24-bit bottom-up BMP with the info header.
Converted pictureAsNewBmp(Bytes file, const PictureOptions& options = {});

// Whether a file's bytes are a picture these functions read (by content).
bool isPictureFile(Bytes file);

// The variant in a few words of the product's Portuguese, for info and check:
// "BMP 320 x 200, 8 bits por pixel, paleta de 256 cores, sem compressão, de baixo para cima".
std::string describePictureVariant(const PictureVariant& variant);

}  // namespace vorlen::convert
