/*
 * Turns R G B A pixels into indices of a given palette, comparing R, G and B and leaving alpha
 * out. mapToPalette first looks for an exact match of every pixel and stops there if it succeeds.
 * Otherwise it either takes the nearest colour for each pixel or dithers, with libimagequant first
 * and floydSteinberg when that fails. Nearest serves both the plain and the Floyd-Steinberg path
 * and keeps what it has learnt for the length of one call. Where the palette repeats a colour, the
 * lowest index wins on all paths.
 */
#include "PaletteMap.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace vorlen::convert {

namespace {

// Packs a colour into the low 24 bits, so the top byte is 0 and no key equals the cache's `empty`
// mark.
std::uint32_t key(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The nearest colour by squared distance in R G B (the lowest index of
// those equally near), remembered per colour in a direct-mapped cache:
// pictures repeat their colours. A photograph's hundreds of thousands of
// colours each search only the palette colours that can be nearest anywhere
// in the colour's cell of a 32 x 32 x 32 grid, found once per cell: those
// no farther from the cell than the farthest point of the cell is from the
// colour nearest to that point at worst.
class Nearest {
public:
    // Needs a palette of at most 256 colours, the size of the channel arrays and the range of the
    // byte returned. No cell is worked out yet; each is filled when a colour first falls into it.
    explicit Nearest(const std::vector<Rgba>& palette) : count_(palette.size()) {
        for (std::size_t k = 0; k < count_; ++k) {
            r_[k] = palette[k].r;
            g_[k] = palette[k].g;
            b_[k] = palette[k].b;
        }
        keys_.assign(cacheSize, empty);
        values_.resize(cacheSize);
        cellFirst_.assign(std::size_t{1} << (3 * cellBits), noCell);
    }
    std::uint8_t operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const std::uint32_t colour = key(r, g, b);
        // The product wraps at 32 bits and its top 16 bits pick one of 65536 slots. Two colours
        // may share a slot; the full key stored there tells them apart, and the later one replaces
        // the earlier.
        const std::size_t slot = (colour * 2654435761u) >> (32 - cacheBits);
        if (keys_[slot] == colour) return values_[slot];
        // Joins the top five bits of each channel. For (200, 100, 50) these are 25, 12 and 6, so
        // the cell is 25 * 1024 + 12 * 32 + 6 = 25990.
        const std::size_t cell = (std::size_t{r} >> cellShift) << (2 * cellBits) |
                                 (std::size_t{g} >> cellShift) << cellBits | (std::size_t{b} >> cellShift);
        if (cellFirst_[cell] == noCell) fillCell(cell);
        std::int32_t least = INT32_MAX;
        std::uint8_t best = 0;
        for (std::size_t at = cellFirst_[cell]; candidates_[at] != endOfCell; ++at) {
            const auto k = static_cast<std::size_t>(candidates_[at]);
            const std::int32_t dr = std::int32_t{r} - r_[k];
            const std::int32_t dg = std::int32_t{g} - g_[k];
            const std::int32_t db = std::int32_t{b} - b_[k];
            const std::int32_t distance = dr * dr + dg * dg + db * db;
            // A strict comparison over candidates in rising order is what keeps the lowest index
            // among equals.
            if (distance < least) least = distance, best = static_cast<std::uint8_t>(k);
        }
        keys_[slot] = colour;
        values_[slot] = best;
        return best;
    }

private:
    // A cell's candidates, in rising index order, then endOfCell.
    void fillCell(std::size_t cell) {
        std::int32_t low[3], high[3];
        for (int c = 0; c < 3; ++c) {
            // Undoes the packing of the cell number, red in the highest bits. Cell 25990 covers
            // red 200 to 207, green 96 to 103 and blue 48 to 55.
            low[c] = static_cast<std::int32_t>((cell >> (cellBits * (2 - c))) & ((1u << cellBits) - 1))
                     << cellShift;
            high[c] = low[c] + (1 << cellShift) - 1;
        }
        const std::int32_t* channel[3] = {r_, g_, b_};
        std::int32_t farthest = INT32_MAX;  // the least, over the palette, of its farthest distance
        for (std::size_t k = 0; k < count_; ++k) {
            std::int32_t near = 0, far = 0;
            for (int c = 0; c < 3; ++c) {
                const std::int32_t v = channel[c][k];
                // Per channel, the distance from the palette colour to the near side of the cell,
                // 0 when inside, and to its far side. For red 100 against 200 to 207 these are 100
                // and 107. The squares add up to the least and greatest distance to any point of
                // the cell.
                const std::int32_t outside = v < low[c] ? low[c] - v : v > high[c] ? v - high[c] : 0;
                const std::int32_t across = std::max(v - low[c], high[c] - v);
                near += outside * outside;
                far += across * across;
            }
            nearest_[k] = near;
            farthest = std::min(farthest, far);
        }
        cellFirst_[cell] = static_cast<std::uint32_t>(candidates_.size());
        // Some palette colour lies within `farthest` of every point in the cell, so a colour whose
        // least distance is greater can never win there. Equality is kept, as such a colour may
        // tie and have the lower index.
        for (std::size_t k = 0; k < count_; ++k)
            if (nearest_[k] <= farthest) candidates_.push_back(static_cast<std::uint16_t>(k));
        candidates_.push_back(endOfCell);
    }

    static constexpr int cacheBits = 16;
    static constexpr std::size_t cacheSize = std::size_t{1} << cacheBits;
    static constexpr std::uint32_t empty = 0xFFFFFFFF;  // no colour's key
    static constexpr int cellBits = 5, cellShift = 8 - cellBits;
    static constexpr std::uint32_t noCell = 0xFFFFFFFF;
    // Cannot be mistaken for a candidate, since palette indices end at 255.
    static constexpr std::uint16_t endOfCell = 0xFFFF;
    std::size_t count_;
    std::int32_t r_[256] = {};
    std::int32_t g_[256] = {};
    std::int32_t b_[256] = {};
    // Working space for fillCell, overwritten for each cell.
    std::int32_t nearest_[256] = {};
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> values_;
    // Offsets into candidates_ rather than pointers, because that vector grows and may move as
    // cells are filled.
    std::vector<std::uint32_t> cellFirst_;
    std::vector<std::uint16_t> candidates_;
};

// Error diffusion with Floyd and Steinberg's weights, left to right: the
// path taken when libimagequant cannot keep to the palette.
void floydSteinberg(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                    const std::vector<Rgba>& palette, std::vector<std::uint8_t>& indices) {
    Nearest nearest(palette);
    // Errors for this row and the next, in sixteenths. Pixel x sits at x + 1, and the spare entry
    // at each end takes what would fall outside the picture, so the edges need no test.
    std::vector<std::array<int, 3>> current(width + 2), next(width + 2);
    for (std::uint32_t y = 0; y < height; ++y) {
        // After the swap, `next` still holds the errors of the row just finished.
        std::fill(next.begin(), next.end(), std::array<int, 3>{});
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            std::array<int, 3> want{};
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(rgba[i * 4 + c] + current[x + 1][c] / 16, 0, 255);
            const std::uint8_t index =
                nearest(static_cast<std::uint8_t>(want[0]), static_cast<std::uint8_t>(want[1]),
                        static_cast<std::uint8_t>(want[2]));
            indices[i] = index;
            const std::array<int, 3> got{palette[index].r, palette[index].g, palette[index].b};
            for (int c = 0; c < 3; ++c) {
                // The weights 7, 3, 5 and 1 add up to 16, so the error is shared out whole and
                // divided when it is read. An error of 16 adds 112 to the right-hand pixel, which
                // reads it as 7.
                const int error = want[c] - got[c];
                current[x + 2][c] += error * 7;
                next[x][c] += error * 3;
                next[x + 1][c] += error * 5;
                next[x + 2][c] += error;
            }
        }
        std::swap(current, next);
    }
}

// libimagequant remapping to a fixed palette: every distinct colour of the
// palette added as a fixed colour and no room for others. Its palette comes
// back in its own order, translated to the entry's indices by exact colour;
// false when it did not keep to the palette.
bool remapWithImagequant(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                         const std::vector<Rgba>& palette, std::vector<std::uint8_t>& indices) {
    // Maps a colour to its first index in the palette: try_emplace leaves an existing entry alone,
    // so repeats are neither added to `distinct` nor change the index.
    std::unordered_map<std::uint32_t, std::uint8_t> lowest;
    std::vector<Rgba> distinct;
    for (std::size_t k = 0; k < palette.size(); ++k)
        if (lowest.try_emplace(key(palette[k].r, palette[k].g, palette[k].b), static_cast<std::uint8_t>(k))
                .second)
            distinct.push_back(palette[k]);
    // libimagequant accepts no maximum below 2 colours, so a palette of one distinct colour goes
    // to the fallback.
    if (distinct.size() < 2) return false;

    // A copy with alpha 255 throughout, so that libimagequant matches on R G B like the other
    // paths. The image refers to this buffer without copying it, so the buffer must outlive the
    // image.
    std::vector<std::uint8_t> opaque(rgba);
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    liq_attr* attr = liq_attr_create();
    if (attr == nullptr) return false;
    bool kept = false;
    liq_image* image = nullptr;
    liq_result* result = nullptr;
    if (liq_set_max_colors(attr, static_cast<int>(distinct.size())) == LIQ_OK &&
        (image = liq_image_create_rgba(attr, opaque.data(), static_cast<int>(width), static_cast<int>(height),
                                       0)) != nullptr) {
        bool fixed = true;
        for (const Rgba& c : distinct)
            fixed = fixed && liq_image_add_fixed_color(image, liq_color{c.r, c.g, c.b, 255}) == LIQ_OK;
        if (fixed && liq_image_quantize(image, attr, &result) == LIQ_OK) {
            liq_set_dithering_level(result, 1.0f);
            std::vector<std::uint8_t> remapped(std::size_t{width} * height);
            if (liq_write_remapped_image(result, image, remapped.data(), remapped.size()) == LIQ_OK) {
                // Read after remapping, because libimagequant may still adjust its palette during
                // that step.
                const liq_palette* theirs = liq_get_palette(result);
                std::vector<std::uint8_t> translate(theirs->count);
                kept = true;
                for (unsigned k = 0; k < theirs->count && kept; ++k) {
                    const liq_color& c = theirs->entries[k];
                    const auto at = lowest.find(key(c.r, c.g, c.b));
                    // One colour that is not opaque or not in the palette gives up the whole
                    // result, as its pixels would have no index to go to.
                    kept = c.a == 255 && at != lowest.end();
                    if (kept) translate[k] = at->second;
                }
                for (std::size_t i = 0; kept && i < remapped.size(); ++i) {
                    kept = remapped[i] < translate.size();
                    // `indices` may be partly written when this returns false; floydSteinberg then
                    // overwrites all of it.
                    if (kept) indices[i] = translate[remapped[i]];
                }
            }
        }
    }
    // Every failure after attr is made comes through here, with `kept` still false and the
    // pointers not yet set still null.
    if (result != nullptr) liq_result_destroy(result);
    if (image != nullptr) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return kept;
}

}  // namespace

MappedPixels mapToPalette(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                          const std::vector<Rgba>& palette, bool dither) {
    MappedPixels mapped;
    const std::size_t count = std::size_t{width} * height;
    mapped.indices.resize(count);
    std::unordered_map<std::uint32_t, std::uint8_t> lowest;
    // Runs from the last colour to the first so that a lower index overwrites a higher one of the
    // same colour: with colours 2 and 7 alike, 2 remains.
    for (std::size_t k = palette.size(); k-- > 0;)
        lowest[key(palette[k].r, palette[k].g, palette[k].b)] = static_cast<std::uint8_t>(k);
    // Stops at the first pixel whose colour is not in the palette. The indices found so far do not
    // matter, since the later paths write every pixel again.
    for (std::size_t i = 0; i < count && mapped.exact; ++i) {
        const auto at = lowest.find(key(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]));
        if (at == lowest.end())
            mapped.exact = false;
        else
            mapped.indices[i] = at->second;
    }
    if (mapped.exact) return mapped;
    if (dither) {
        if (!remapWithImagequant(rgba, width, height, palette, mapped.indices))
            floydSteinberg(rgba, width, height, palette, mapped.indices);
        return mapped;
    }
    // Without dithering each pixel is mapped on its own, so equal colours get equal indices
    // wherever they are.
    Nearest nearest(palette);
    for (std::size_t i = 0; i < count; ++i)
        mapped.indices[i] = nearest(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
    return mapped;
}

}  // namespace vorlen::convert
