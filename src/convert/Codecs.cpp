/*
 * Turns PNG, JPEG and GIF files held in memory into a Picture, and a Picture into PNG bytes. Each
 * decoder checks the file's first bytes, asks pictureSizeRefusal about the size before it
 * allocates pixels, lets the library fill them row by row, and gives back either the picture or a
 * refusal with the format's name in front. PNG and GIF input comes through callbacks that advance
 * a MemorySource; JPEG input goes straight to libjpeg. libpng and libjpeg failures jump back to a
 * setjmp in the function that owns the library objects, which frees them there, while giflib
 * failures come back as return values.
 */
#include "Codecs.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <jpeglib.h>
#include <jerror.h>
#include <gif_lib.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vorlen::convert {

namespace {

// Sets the error text, which is what makes the result test false; the picture stays as
// default-made.
PictureOrError refused(std::string why) {
    PictureOrError result;
    result.error = std::move(why);
    return result;
}

// libpng and libjpeg report errors by longjmp. Every object with a destructor
// that the jump could skip is made before setjmp, in the function that calls
// it, and the callbacks the libraries run own none.
struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    // Stays at or below size, so size - at cannot wrap round in the two read callbacks.
    std::size_t at = 0;
};

// Where pngError leaves its message for the function that the jump returns to. It starts empty,
// and encodePng reads a text still empty after a failure as libpng not having started.
struct PngErrorText {
    char text[200] = {};
};

// libpng requires its error handler not to return, so this one ends in a jump. The message is
// copied first, cut to 199 characters if longer, because libpng's own text need not outlive the
// jump.
void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// libpng expects exactly n bytes or an error, so a short rest is refused whole instead of being
// copied in part.
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (source->size - source->at < n) png_error(png, "file ends early");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // The failure is carried out of the handler in a flag: png_error jumps, and a jump out of a
    // catch block would skip the end of the exception's lifetime. Letting the exception itself
    // pass through libpng's C frames is no option either.
    bool failed = false;
    try {
        out->insert(out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}
// Empty because the bytes are already in the vector. It is still handed over, since libpng puts
// its own stdio flush in place of a null one and would treat the vector as a FILE.
void pngFlush(png_structp) {}

}  // namespace

PictureOrError decodePng(std::span<const std::uint8_t> file) {
    // The length is tested first because png_sig_cmp reads eight bytes. It consumes none of the
    // source, so libpng reads the signature again from offset 0.
    if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return refused("not a PNG file");
    PngErrorText error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (png == nullptr) return refused("PNG: cannot start libpng");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return refused("PNG: cannot start libpng");
    }
    MemorySource source{file.data(), file.size()};
    PictureOrError result;
    std::vector<png_bytep> rows;
    // Reached a second time when a libpng call below fails. The vectors and the result were made
    // above, so returning from here still runs their destructors, and png and info keep the values
    // they had when setjmp was called.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return refused(std::string("PNG: ") + error.text);
    }
    png_set_read_fn(png, &source, pngRead);
    // Makes libpng itself refuse larger sides while it reads the header, before the check below
    // sees them.
    png_set_user_limits(png, maxPictureSide, maxPictureSide);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (std::string refusal = pictureSizeRefusal(width, height); !refusal.empty()) {
        // This return does not pass through the setjmp branch, so it has to free the libpng
        // structs itself.
        png_destroy_read_struct(&png, &info, nullptr);
        return refused("PNG: " + refusal);
    }
    Picture& picture = result.picture;
    picture.width = width;
    picture.height = height;
    const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        // tRNS may list fewer entries than the palette has; the colours after its end are opaque.
        // With 4 colours and 2 tRNS entries, colours 2 and 3 get alpha 255.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
        picture.palette.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            picture.palette[k] = Rgba{colours[k].red, colours[k].green, colours[k].blue,
                                      k < alphaCount ? alpha[k] : std::uint8_t{255}};
        // Keeps the file's own depth, although the packing call below makes libpng spread the
        // indices to one byte a pixel. A 4-bit file thus gives bitsPerPixel 4 and width * height
        // bytes.
        picture.bitsPerPixel = depth;
        png_set_packing(png);
    } else {
        picture.bitsPerPixel = 32;
        // Brings every other kind of PNG to four bytes a pixel: 16-bit samples scaled to 8, small
        // grey depths widened and tRNS turned into alpha, grey repeated as R G B, and 255 added as
        // alpha where there is none yet.
        if (depth == 16) png_set_scale_16(png);
        png_set_expand(png);
        if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Lets png_read_image merge the passes of an interlaced file into whole rows. Transformations
    // have to be set before png_read_update_info, which works out the row size tested below.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t pixelBytes = indexed ? 1 : 4;
    // The rows are laid out for exactly this many bytes, so a longer row from libpng would run
    // into the next one and, at the last row, past the buffer. A direct-colour picture 10 wide
    // must give 40.
    if (png_get_rowbytes(png, info) != std::size_t{width} * pixelBytes) png_error(png, "unexpected row size");
    picture.pixels.resize(std::size_t{width} * height * pixelBytes);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = picture.pixels.data() + std::size_t{y} * width * pixelBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    // The depth can allow more indices than PLTE has colours: 3 colours at 2 bits leave index 3
    // without one. Refusing here lets users of the picture look up the palette unchecked.
    if (indexed)
        for (const std::uint8_t index : picture.pixels)
            if (index >= picture.palette.size()) return refused("PNG: a pixel's index is past the palette");
    return result;
}

namespace {

// What libpng writes, all prepared before it starts.
struct PngLayout {
    std::uint32_t width;
    std::uint32_t height;
    int depth;
    int colourType;
    // The row pointers, colours and alpha are borrowed from encodePng, whose vectors outlive the
    // call to writePng.
    png_bytepp rows;
    const std::vector<png_color>* colours;
    const std::vector<png_byte>* alpha;
};

// Kept apart from the preparation so that setjmp's function changes no local
// after it.
[[gnu::noinline]] bool writePng(const PngLayout& layout, std::vector<std::uint8_t>& out,
                                PngErrorText& errorText) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errorText, pngError, pngWarning);
    // errorText can still be empty on this return, and encodePng then supplies a text of its own.
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, layout.colours->data(), static_cast<int>(layout.colours->size()));
        // An empty list means every colour is opaque, so the chunk is left out.
        if (!layout.alpha->empty())
            png_set_tRNS(png, info, layout.alpha->data(), static_cast<int>(layout.alpha->size()), nullptr);
    }
    // zlib's level 3 rather than its default 6: on drawn art with some noise
    // it packs as small and takes about two thirds of the time, and on flat
    // art both take next to nothing.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The rows hold one index a byte; this has libpng pack them into the 1, 2 or 4 bits that the
    // header announced.
    if (layout.depth < 8) png_set_packing(png);
    png_write_image(png, layout.rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture, std::string& error) {
    const bool indexed = picture.indexed();
    // Refused here because PLTE can hold no other number, and the depth loop below relies on 256
    // as the upper bound to stop at 8.
    if (indexed && (picture.palette.empty() || picture.palette.size() > 256)) {
        error = "PNG: a palette holds 1 to 256 colours";
        return {};
    }
    // Stays true for an indexed picture, whose transparency is in the palette. For direct colour a
    // single alpha below 255 makes the whole file RGBA.
    bool opaque = true;
    if (!indexed)
        for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
            opaque = opaque && picture.pixels[i] == 255;
    // Rows as written: indices, R G B, or R G B A.
    const std::size_t pixelBytes = indexed ? 1 : opaque ? 3 : 4;
    // Filled just for an opaque direct-colour picture, whose alpha bytes are dropped. In the other
    // cases it stays empty and the rows point into the picture's own pixels, without a copy.
    std::vector<std::uint8_t> stored;
    if (!indexed && opaque) {
        stored.resize(std::size_t{picture.width} * picture.height * 3);
        for (std::size_t i = 0, o = 0; i < picture.pixels.size(); i += 4, o += 3)
            std::copy_n(picture.pixels.data() + i, 3, stored.data() + o);
    }
    const std::uint8_t* pixels = stored.empty() ? picture.pixels.data() : stored.data();
    std::vector<png_bytep> rows(picture.height);
    // The cast is there because libpng's row type is not const; writing the image reads the rows
    // and leaves them unchanged.
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + std::size_t{y} * picture.width * pixelBytes);
    std::vector<png_color> colours;
    std::vector<png_byte> alpha;
    int depth = 8;
    if (indexed) {
        // PNG palettes allow depths 1, 2, 4 and 8, hence the doubling. With 5 colours, 2 and 4
        // places are too few, so depth becomes 4; with 17 it becomes 8.
        depth = 1;
        while ((std::size_t{1} << depth) < picture.palette.size()) depth *= 2;
        std::size_t alphaCount = 0;
        for (std::size_t k = 0; k < picture.palette.size(); ++k) {
            const Rgba& c = picture.palette[k];
            colours.push_back(png_color{c.r, c.g, c.b});
            alpha.push_back(c.a);
            // Ends up one past the last colour that is not opaque, so opaque colours at the end
            // are cut from tRNS. Alphas 0, 255, 128, 255 give 3 entries; an all-opaque palette
            // gives none.
            if (c.a != 255) alphaCount = k + 1;
        }
        alpha.resize(alphaCount);
    }
    const PngLayout layout{
        picture.width, picture.height,
        depth,         indexed ? PNG_COLOR_TYPE_PALETTE : opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
        rows.data(),   &colours,
        &alpha};
    std::vector<std::uint8_t> out;
    PngErrorText errorText;
    // After a failure `out` may hold the start of a file; an empty vector is returned in its
    // place.
    if (!writePng(layout, out, errorText)) {
        error = std::string("PNG: ") + (errorText.text[0] != 0 ? errorText.text : "cannot start libpng");
        return {};
    }
    return out;
}

namespace {

struct JpegError {
    // Has to stay the first member: libjpeg hands back a pointer to the manager, and the callbacks
    // cast it to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool endsEarly;
};

// libjpeg requires error_exit not to return. The text is formatted first, while the message code
// and its parameters are at hand, and then control goes back to decodeJpeg.
[[noreturn]] void jpegErrorExit(j_common_ptr common) {
    auto* error = reinterpret_cast<JpegError*>(common->err);
    (*common->err->format_message)(common, error->text);
    std::longjmp(error->jump, 1);
}
void jpegQuiet(j_common_ptr) {}
// libjpeg reads a file that ends early as grey to the bottom, with only a
// warning; that picture is not the file's.
void jpegMessage(j_common_ptr common, int level) {
    // Warnings have a negative level, trace messages zero or more. Other warnings are passed over,
    // so a file with slight damage still gives a picture.
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(common->err)->endsEarly = true;
}

}  // namespace

PictureOrError decodeJpeg(std::span<const std::uint8_t> file) {
    if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF)
        return refused("not a JPEG file");
    // Zeroed so that jpeg_destroy_decompress finds no memory manager and does nothing if the very
    // creation of the decompressor fails and jumps.
    jpeg_decompress_struct jpeg{};
    JpegError error{};
    jpeg.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegQuiet;
    error.manager.emit_message = jpegMessage;
    PictureOrError result;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return refused(std::string("JPEG: ") + error.text);
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&jpeg, TRUE);
    if (std::string refusal = pictureSizeRefusal(jpeg.image_width, jpeg.image_height); !refusal.empty()) {
        jpeg_destroy_decompress(&jpeg);
        return refused("JPEG: " + refusal);
    }
    // libjpeg has no conversion from these colour spaces to R G B, so they are refused by name
    // before decompression starts.
    if (jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&jpeg);
        return refused("JPEG: CMYK pictures are not read");
    }
    // A libjpeg-turbo extension that writes four bytes a pixel with alpha 255, so rows go straight
    // into the picture.
    jpeg.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&jpeg);
    Picture& picture = result.picture;
    picture.width = jpeg.output_width;
    picture.height = jpeg.output_height;
    picture.bitsPerPixel = 32;
    picture.pixels.resize(std::size_t{picture.width} * picture.height * 4);
    // jpeg_read_scanlines advances output_scanline, which both picks the row to fill and ends the
    // loop.
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW row = picture.pixels.data() + std::size_t{jpeg.output_scanline} * picture.width * 4;
        jpeg_read_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    // Known only after the last row, since libjpeg finishes such a picture without an error.
    if (error.endsEarly) return refused("JPEG: the file ends early");
    return result;
}

namespace {

// Gives giflib fewer bytes than it asked for when the source runs out; giflib takes the short
// count as a read error, which the decoder then reports.
int gifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), source->size - source->at);
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

// giflib has no text for some of its codes, and sets none when its data
// simply ran out.
PictureOrError gifRefused(int code) {
    const char* text = GifErrorString(code);
    return refused(std::string("GIF: ") + (text != nullptr ? text : "the file is damaged or ends early"));
}

// Closes the file on each of decodeGif's many returns. The refusal text is built before this
// destructor runs, so gif->Error can still be read for it.
struct GifClose {
    GifFileType* gif;
    ~GifClose() {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

}  // namespace

PictureOrError decodeGif(std::span<const std::uint8_t> file) {
    if (file.size() < 6 ||
        (std::memcmp(file.data(), "GIF87a", 6) != 0 && std::memcmp(file.data(), "GIF89a", 6) != 0))
        return refused("not a GIF file");
    MemorySource source{file.data(), file.size()};
    int code = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &code);
    if (gif == nullptr) return gifRefused(code);
    GifClose closer{gif};
    auto failed = [&] { return gifRefused(gif->Error); };
    int transparent = -1;
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return failed();
        if (type == TERMINATE_RECORD_TYPE) return refused("GIF: the file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int extension = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &extension, &block) == GIF_ERROR) return failed();
            // The first byte of a block is its length, and a graphics control block needs four
            // bytes after it. TransparentColor is -1 when no index is transparent, so a later
            // control block also cancels an earlier one.
            if (extension == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks have to be read to the end, or the next record type would
            // be taken from the middle of the extension.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return failed();
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return failed();
        const GifImageDesc& frame = gif->Image;
        if (frame.Width <= 0 || frame.Height <= 0) return refused("GIF: picture has no pixels");
        if (std::string refusal = pictureSizeRefusal(static_cast<std::uint64_t>(frame.Width),
                                                     static_cast<std::uint64_t>(frame.Height));
            !refusal.empty())
            return refused("GIF: " + refusal);
        // A frame's own colour table takes precedence over the one for the whole file.
        const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        if (map == nullptr) return refused("GIF: the picture has no colour table");
        PictureOrError result;
        Picture& picture = result.picture;
        picture.width = static_cast<std::uint32_t>(frame.Width);
        picture.height = static_cast<std::uint32_t>(frame.Height);
        picture.bitsPerPixel = 8;
        for (int k = 0; k < map->ColorCount; ++k) {
            const GifColorType& c = map->Colors[k];
            picture.palette.push_back(
                Rgba{c.Red, c.Green, c.Blue, k == transparent ? std::uint8_t{0} : std::uint8_t{255}});
        }
        picture.pixels.resize(std::size_t{picture.width} * picture.height);
        auto readRow = [&](std::uint32_t y) {
            return DGifGetLine(gif, picture.pixels.data() + std::size_t{y} * picture.width, frame.Width) !=
                   GIF_ERROR;
        };
        // Interlaced rows come in four passes. With height 10 they arrive as 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9, and each is stored at its final place.
        if (frame.Interlace) {
            constexpr std::uint32_t start[] = {0, 4, 2, 1};
            constexpr std::uint32_t step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (std::uint32_t y = start[pass]; y < picture.height; y += step[pass])
                    if (!readRow(y)) return failed();
        } else {
            for (std::uint32_t y = 0; y < picture.height; ++y)
                if (!readRow(y)) return failed();
        }
        // A colour table may have fewer entries than the 256 values an index byte can take.
        for (const std::uint8_t index : picture.pixels)
            if (index >= picture.palette.size())
                return refused("GIF: a pixel's index is past the colour table");
        return result;
    }
}

}  // namespace vorlen::convert
