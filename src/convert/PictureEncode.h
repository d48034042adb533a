#pragma once

// BMP and PCX written in an entry's variant: the entry's bytes give the
// header form and every byte that is not pixels; the picture gives the size
// and the pixels, already in the variant's form (indices into the entry's
// palette, or R G B A for direct colour).
//
// The form written, one for each picture: BMP rows padded with zeros; RLE4
// and RLE8 with runs of three or more equal pixels, literal runs for the
// stretches of three or more between them and short runs for shorter ones,
// every row ended and then the picture; PCX runs of two or more bytes (or of
// one byte from 0xC0 up) inside a scan line and across its planes, lines
// padded to an even length when the entry's are padded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Picture.h"

namespace vorlen::convert {

// Empty with `error` set when the entry's bytes cannot serve as a template.
std::vector<std::uint8_t> encodeBmpLike(const Picture& picture, std::span<const std::uint8_t> entry,
                                        const PictureVariant& variant, std::string& error);
std::vector<std::uint8_t> encodePcxLike(const Picture& picture, std::span<const std::uint8_t> entry,
                                        const PictureVariant& variant, std::string& error);

// The header of a 24-bit bottom-up BMP of one pixel with the 40-byte info
// header, a template for pictures with no entry to follow.
std::vector<std::uint8_t> newBmpTemplate();

}  // namespace vorlen::convert
