/*
 * Converts archive entries to everyday picture and sound files and back, and tells which variant
 * of its format an entry uses. On the way out, the type code and the first bytes choose an output
 * form, and the form chooses the converter; on the way back, the entry being replaced serves as
 * the model for the new bytes. Converters report trouble through the error text of their result,
 * where empty means success. entryConverter ties these steps into one set of callbacks, and
 * variantWarnings compares the entries of one type to find those that stand out.
 */
#include "Conversion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "AtomicFile.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "SoundConvert.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vorlen::cli {

namespace {

// Type codes as the entries carry them. None is 0, which leaves 0 free for mediaCodeOf to say "no
// known medium".
constexpr std::uint8_t kPcx = 1, kBmp = 2, kMid = 3, kWav = 4;

// The length is tested first, so an empty or short entry gives false without a read past its end.
// The cast matters where char is signed, as bytes from 0x80 up would otherwise not match. A magic
// given as a literal ends at its first zero byte.
bool startsWith(ByteSpan bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

ConversionResult resultOf(convert::Converted converted) {
    return {std::move(converted.bytes), std::move(converted.error)};
}

// "#RRGGBB", "RRGGBB" or a few names.
std::optional<convert::Rgba> parseColour(std::string text) {
    // Lower case first, so that "White" finds its name. tolower needs the unsigned value, being
    // undefined for a negative char.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Named {
        const char* name;
        convert::Rgba colour;
    };
    static const Named kNames[] = {
        {"white", {255, 255, 255, 255}}, {"branco", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},
        {"preto", {0, 0, 0, 255}},       {"magenta", {255, 0, 255, 255}},  {"fuchsia", {255, 0, 255, 255}},
    };
    for (const auto& named : kNames)
        if (text == named.name) return named.colour;
    if (text.starts_with('#')) text.erase(0, 1);
    // Length and digits are settled here, which keeps stoi below from throwing. "#FF8000" arrives
    // as "ff8000" and gives 255, 128, 0, with alpha 255. Since names were tried before the # was
    // dropped, "#white" is refused.
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(c); }))
        return std::nullopt;
    const auto channel = [&](int at) {
        return static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16));
    };
    return convert::Rgba{channel(0), channel(2), channel(4), 255};
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string stampOf(ByteSpan file) {
    const XXH128_hash_t hash = XXH3_128bits(file.data(), file.size());
    // Both halves are padded to 16 digits, so the hash is 32 digits wide and the halves cannot run
    // into each other. The size in bytes follows after a colon.
    return "xxh128:" + hex(hash.high64) + hex(hash.low64) + ":" + std::to_string(file.size());
}

}  // namespace

// Gathers the conversion options, or gives nothing once an unknown colour has been reported.
// Without the background option the request's background is left as it was made, so the converters
// can tell "not asked for" from a chosen colour.
std::optional<ConversionRequest> conversionRequest(const Arguments& args, Reporter& out) {
    ConversionRequest request;
    request.picture.dither = args.has(kDither);
    if (args.has(kBackground)) {
        request.picture.background = parseColour(args.background);
        if (!request.picture.background) {
            out.say(args.background, "cor desconhecida: use #RRGGBB (ou white, black, magenta)");
            return std::nullopt;
        }
    }
    request.soundFont = args.has(kSoundFont) ? args.soundFont : convert::defaultSoundFont();
    return request;
}

// The code alone does not decide: an entry whose first bytes do not fit its type stays Raw, so a
// wrongly typed entry is not sent to a converter. The music argument is the caller's choice for
// MIDI, since that conversion is a rendering and not every caller wants it.
OutForm outFormFor(std::uint8_t code, ByteSpan entry, OutForm music) {
    switch (code) {
        case kBmp:
            return startsWith(entry, "BM") ? OutForm::Png : OutForm::Raw;
        case kPcx:
            return startsWith(entry, "\x0A") ? OutForm::Png : OutForm::Raw;
        case kWav: {
            const auto variant = convert::soundVariantOf(entry);
            // Raw covers two cases here: a sound whose variant cannot be read, and one that is
            // read but that FLAC cannot hold.
            return variant && convert::flacHolds(*variant) ? OutForm::Flac : OutForm::Raw;
        }
        case kMid:
            return startsWith(entry, "MThd") ? music : OutForm::Raw;
        default:
            return OutForm::Raw;
    }
}

// Raw has no extension, and entryConverter uses the same empty string to say that an entry is left
// unconverted.
std::string extensionOf(OutForm form) {
    switch (form) {
        case OutForm::Png:
            return ".png";
        case OutForm::Flac:
            return ".flac";
        case OutForm::Wav:
            return ".wav";
        case OutForm::Raw:
            break;
    }
    return {};
}

// Takes the form as given and does not check it against the entry. Flac serves both sampled sound
// and MIDI, told apart by the magic, but Wav goes straight to the MIDI renderer, so it should be
// asked for only with music. Raw copies the bytes and leaves the error empty.
ConversionResult convertOut(OutForm form, ByteSpan entry, const ConversionRequest& request) {
    const bool music = startsWith(entry, "MThd");
    switch (form) {
        case OutForm::Png:
            return resultOf(convert::pictureToPng(entry));
        case OutForm::Flac:
            if (music)
                return resultOf(convert::renderMidi(entry, request.soundFont, convert::SoundContainer::Flac));
            return resultOf(convert::soundToFlac(entry));
        case OutForm::Wav:
            return resultOf(convert::renderMidi(entry, request.soundFont, convert::SoundContainer::Wav));
        case OutForm::Raw:
            break;
    }
    return {{entry.begin(), entry.end()}, {}};
}

// Turns file into bytes for an existing entry, with that entry as the model to follow. The code
// picks the converter, so MID and other types end in an error rather than being stored
// unconverted.
ConversionResult convertLike(std::uint8_t code, ByteSpan file, ByteSpan entry,
                             const ConversionRequest& request) {
    if (code == kBmp || code == kPcx) return resultOf(convert::pictureLike(file, entry, request.picture));
    if (code == kWav) {
        convert::SoundOptions options;
        // A sound may decode to far more bytes than its file has; the cap stops it at the largest
        // size an archive may have.
        options.maxBytes = static_cast<std::uint64_t>(dat::kMaxArchiveSize);
        return resultOf(convert::soundLike(file, entry, options));
    }
    return {{}, "only BMP, PCX and WAV entries take a converted file"};
}

std::uint8_t mediaCodeOf(ByteSpan file) {
    // Whatever picture format the file is in, the answer is BMP, because convertNew makes new
    // pictures as BMP entries.
    if (convert::isPictureFile(file)) return kBmp;
    if (convert::isSoundFile(file)) return kWav;
    return 0;
}

// For an entry with no predecessor to imitate. The code is set before any conversion, so it has a
// value on failure too: 0 when nothing reads the file, the medium's code when the conversion
// itself fails.
ConversionResult convertNew(ByteSpan file, const ConversionRequest& request, std::uint8_t& code) {
    code = mediaCodeOf(file);
    if (code == kBmp) return resultOf(convert::pictureAsNewBmp(file, request.picture));
    if (code == kWav) {
        convert::SoundOptions options;
        options.maxBytes = static_cast<std::uint64_t>(dat::kMaxArchiveSize);
        return resultOf(convert::soundAsNewWav(file, options));
    }
    return {{}, "no decoder reads this file"};
}

// Two entries have the same variant when their keys are equal; an empty key means that none could
// be read. Width and height are left out on purpose of comparison, so a 320 x 200 and a 64 x 64
// picture can match, while the palette counts colour by colour.
std::string variantKey(std::uint8_t code, ByteSpan entry) {
    if (code == kBmp || code == kPcx) {
        const convert::PictureResult decoded = convert::decodeEntryPicture(entry);
        if (!decoded) return {};
        const convert::PictureVariant& v = decoded.decoded->variant;
        std::string key =
            std::to_string(static_cast<int>(v.format)) + "/" + std::to_string(v.bitsPerPixel) + "/" +
            std::to_string(v.planes) + "/" + std::to_string(static_cast<int>(v.compression)) + "/" +
            std::to_string(static_cast<int>(v.rowOrder)) + "/" + std::to_string(v.headerSize) + "/";
        for (const std::uint32_t mask : v.masks) key += std::to_string(mask) + ",";
        // Each colour is packed into one number: 255, 128, 0 with alpha 255 becomes
        // 00000000ff8000ff. The fixed width makes a separator needless, unlike the decimal masks
        // above.
        for (const convert::Rgba& c : decoded.decoded->picture.palette)
            key += hex((std::uint64_t{c.r} << 24) | (std::uint64_t{c.g} << 16) | (std::uint64_t{c.b} << 8) |
                       c.a);
        return key;
    }
    if (code == kWav) {
        if (const auto v = convert::soundVariantOf(entry))
            return std::to_string(v->sampleRate) + "/" + std::to_string(v->channels) + "/" +
                   std::to_string(static_cast<int>(v->format)) + "/" + std::to_string(v->formatTag);
    }
    return {};
}

// An empty string, which is not valid JSON, comes back for types without a variant and for entries
// that cannot be decoded, so callers must test for it before embedding the result.
std::string variantJsonOf(std::uint8_t code, ByteSpan entry) {
    if (code == kBmp || code == kPcx) {
        const convert::PictureResult decoded = convert::decodeEntryPicture(entry);
        if (!decoded) return {};
        const convert::PictureVariant& v = decoded.decoded->variant;
        // Indexed by the number of the compression enum: the words must keep its order, and a new
        // value needs a word here or the lookup runs past the end.
        static const char* const kCompression[] = {"none", "rle4", "rle8", "rle", "bitfields"};
        return "{\"format\": \"" + std::string(v.format == convert::PictureFormat::Bmp ? "bmp" : "pcx") +
               "\", \"width\": " + std::to_string(v.width) + ", \"height\": " + std::to_string(v.height) +
               ", \"bitsPerPixel\": " + std::to_string(v.bitsPerPixel) +
               ", \"planes\": " + std::to_string(v.planes) +
               ", \"palette\": " + std::to_string(v.paletteLength) + ", \"compression\": \"" +
               kCompression[static_cast<int>(v.compression)] + "\", \"rowOrder\": \"" +
               (v.rowOrder == convert::RowOrder::TopDown ? "top-down" : "bottom-up") +
               "\", \"header\": " + std::to_string(v.headerSize) + "}";
    }
    if (code == kWav) {
        const auto v = convert::soundVariantOf(entry);
        if (!v) return {};
        // Indexed by the sample format's number, under the same rule as the compression words.
        static const char* const kFormats[] = {"pcm8",    "pcm16",   "pcm24", "pcm32",
                                               "float32", "float64", "other"};
        return "{\"format\": \"wav\", \"sampleRate\": " + std::to_string(v->sampleRate) +
               ", \"channels\": " + std::to_string(v->channels) + ", \"sampleFormat\": \"" +
               kFormats[static_cast<int>(v->format)] + "\", \"formatTag\": " + std::to_string(v->formatTag) +
               "}";
    }
    return {};
}

std::string describeVariant(std::uint8_t code, ByteSpan entry) {
    if (code == kBmp || code == kPcx) {
        if (const auto variant = convert::pictureVariantOf(entry))
            return convert::describePictureVariant(*variant);
    } else if (code == kWav) {
        if (const auto variant = convert::soundVariantOf(entry))
            return convert::describeSoundVariant(*variant);
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> readConvertible(const std::string& path, Reporter& out) {
    auto content = fileContent(path);
    if (auto* refusal = std::get_if<Outcome>(&content)) {
        out.refused(path, *refusal);
        return std::nullopt;
    }
    // content is a named variable, so without the move the whole file would be copied into the
    // result.
    return std::move(std::get<std::vector<std::uint8_t>>(content));
}

// The path is handed back only after write, finish and commit have run in that order, so a caller
// does not get the name of a half-written file.
std::string writeScratch(const ScratchFolder& scratch, const std::string& name,
                         const std::vector<std::uint8_t>& bytes) {
    AtomicFile file(scratch.folder(), name);
    file.file().write(bytes.data(), bytes.size());
    file.finish();
    file.commit();
    return scratch.file(name);
}

namespace {

// What a picture's or a sound's variant says, without its size, for a
// warning that compares two of them.
struct VariantWords {
    std::string key;
    int bits = 0;       // pictures: bits per pixel
    std::string shape;  // everything else, in words
};

VariantWords wordsOf(std::uint8_t code, ByteSpan entry) {
    VariantWords words;
    words.key = variantKey(code, entry);
    // Also guards the picture branch below: a key that is not empty means these same bytes have
    // just been decoded, which is why decoded is used there without a test.
    if (words.key.empty()) return words;
    if (code == kWav) {
        words.shape = describeVariant(code, entry);
        // "WAV 22050 Hz, mono, PCM de 8 bits": the words after the format.
        if (words.shape.starts_with("WAV ")) words.shape.erase(0, 4);
        return words;
    }
    const convert::PictureResult decoded = convert::decodeEntryPicture(entry);
    words.bits = decoded.decoded->variant.bitsPerPixel;
    // "BMP 320 x 200, 8 bits por pixel, ...": the words after the size.
    words.shape = convert::describePictureVariant(decoded.decoded->variant);
    // In "BMP 320 x 200, 8 bits por pixel" the comma is at 13, so 15 characters go and "8 bits por
    // pixel" is left. The size must go because the words may describe a whole group of pictures.
    if (const std::size_t comma = words.shape.find(", "); comma != std::string::npos)
        words.shape.erase(0, comma + 2);
    return words;
}

}  // namespace

// Names the entries whose variant differs from the commonest one of their type. identifiers and
// codes run in parallel, and entry is called with the same index. Warnings come grouped by type
// (PCX, BMP, WAV) and in table order within each.
std::vector<std::string> variantWarnings(const std::vector<std::string>& identifiers,
                                         const std::vector<std::uint8_t>& codes,
                                         const std::function<std::vector<std::uint8_t>(std::size_t)>& entry) {
    std::vector<std::string> warnings;
    for (const std::uint8_t code : {kPcx, kBmp, kWav}) {
        std::vector<std::pair<std::size_t, VariantWords>> members;
        std::map<std::string, std::size_t> counts;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            if (codes[k] != code) continue;
            // The bytes returned by entry live until the end of this statement. VariantWords owns
            // its strings, so nothing keeps pointing at them.
            VariantWords words = wordsOf(code, entry(k));
            if (words.key.empty()) continue;
            ++counts[words.key];
            members.emplace_back(k, std::move(words));
        }
        // With no key or a single one there is nothing to contrast. Passing this test also means
        // members is not empty, so common is set by the loop below.
        if (counts.size() < 2) continue;
        // The variant most share; of equal counts, the first in the table.
        const VariantWords* common = nullptr;
        std::size_t most = 0;
        // Keys X, Y, Y raise most to 1 at X and to 2 at the first Y, where common stays. It points
        // into members, which must not change from here on.
        for (const auto& [k, words] : members)
            if (counts[words.key] > most) most = counts[words.key], common = &words;
        const std::string type(dat::typeTextForCode(code));
        const bool picture = code != kWav;
        const std::string others =
            picture ? (most == 1 ? "a outra imagem " : "as outras " + std::to_string(most) + " imagens ")
                    : (most == 1 ? "o outro som " : "os outros " + std::to_string(most) + " sons ");
        const std::string have = most == 1 ? "tem " : "têm ";
        for (const auto& [k, words] : members) {
            if (words.key == common->key) continue;
            std::string text = identifiers[k] + ": ";
            // Differing bit depths get the short form. Its claim of one shared palette rests on
            // the key, which includes the palette, so the entries counted in most agree on it.
            if (picture && words.bits != common->bits)
                text += std::to_string(words.bits) + " bits por pixel; " + others + type + " " + have +
                        std::to_string(common->bits) + " bits e a mesma paleta.";
            else
                text += words.shape + "; " + others + type + " " + have + "a variante " + common->shape + ".";
            warnings.push_back(std::move(text));
        }
    }
    return warnings;
}

// The callbacks hold their own copies of the request, so the converter may outlive the one passed
// in.
EntryConverter entryConverter(const ConversionRequest& request) {
    EntryConverter converter;
    converter.extensionFor = [request](std::uint8_t code, ByteSpan entry) {
        // A rendering cannot go back: MID stays as it is. An entry whose
        // bytes the converters refuse (a damaged picture) is unpacked as it
        // is, which packs back as well, rather than stopping the unpack.
        const OutForm form = outFormFor(code, entry, OutForm::Raw);
        // Tries the whole conversion and drops the bytes just to learn whether it works, so an
        // entry that gets an extension is converted again by out.
        if (form == OutForm::Raw || !convertOut(form, entry, request).error.empty()) return std::string();
        return extensionOf(form);
    };
    converter.out = [request](std::uint8_t code, ByteSpan entry) {
        // The form must be chosen exactly as in extensionFor, or the bytes would not fit the
        // extension already given.
        return convertOut(outFormFor(code, entry, OutForm::Raw), entry, request);
    };
    converter.stamp = [](ByteSpan file) { return stampOf(file); };
    converter.describe = [](std::uint8_t code, ByteSpan entry) { return describeVariant(code, entry); };
    converter.back = [request](std::uint8_t code, ByteSpan file, ByteSpan original) {
        return convertLike(code, file, original, request);
    };
    return converter;
}

}  // namespace vorlen::cli
