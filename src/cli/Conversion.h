#pragma once

// --convert for vorlen-dat: the conversion library's calls as the commands
// use them, by an entry's type code and bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Arguments.h"
#include "FolderPack.h"
#include "PictureConvert.h"
#include "Reporter.h"
#include "ScratchFolder.h"

namespace vorlen::cli {

using ByteSpan = std::span<const std::uint8_t>;

// What --dither, --background and --soundfont ask of a conversion.
struct ConversionRequest {
    convert::PictureOptions picture;
    std::string soundFont;  // the installed General MIDI one when not given
};

// The request the command line makes; nothing when a value is wrong (said).
std::optional<ConversionRequest> conversionRequest(const Arguments& args, Reporter& out);

// What an entry becomes on the way out: BMP and PCX a PNG, a WAV that FLAC
// holds a FLAC, a MID (when rendered) a FLAC or a WAV; anything else stays.
enum class OutForm { Raw, Png, Flac, Wav };

// The form for entry bytes of type `code`. `music`: what a MID becomes (Raw
// for unpack, which must be able to go back).
OutForm outFormFor(std::uint8_t code, ByteSpan entry, OutForm music);
// ".png", ".flac", ".wav"; empty for Raw.
std::string extensionOf(OutForm form);
ConversionResult convertOut(OutForm form, ByteSpan entry, const ConversionRequest& request);

// A file back into the variant of `entry` (an entry of type `code`).
ConversionResult convertLike(std::uint8_t code, ByteSpan file, ByteSpan entry,
                             const ConversionRequest& request);

// A file for a new entry with no other to follow: a picture a 24-bit BMP, a
// sound a 16-bit WAV; `code` is set to the entry's type.
ConversionResult convertNew(ByteSpan file, const ConversionRequest& request, std::uint8_t& code);

// The type a file converts into (2 BMP or 4 WAV), or 0 when no decoder reads it.
std::uint8_t mediaCodeOf(ByteSpan file);

// What entries of one variant share, for grouping them: for a picture its
// format, bits, compression, row order, header form and palette (not its
// size); for a sound its rate, channels and sample format. Empty when the
// bytes are neither.
std::string variantKey(std::uint8_t code, ByteSpan entry);

// The entry's variant as a JSON object; empty when its bytes are no picture
// or sound.
std::string variantJsonOf(std::uint8_t code, ByteSpan entry);

// The entry's variant in words; empty when its bytes are no picture or sound.
std::string describeVariant(std::uint8_t code, ByteSpan entry);

// A file to convert, read whole; nothing when Add would refuse it (said).
std::optional<std::vector<std::uint8_t>> readConvertible(const std::string& path, Reporter& out);

// Writes converted bytes into the scratch folder under `name` and gives the
// file's path, for a save to read.
std::string writeScratch(const ScratchFolder& scratch, const std::string& name,
                         const std::vector<std::uint8_t>& bytes);

// check's warnings: each BMP, PCX or WAV entry whose variant differs from
// the one most entries of its type share, in words. `identifiers` are shown
// as they are (UTF-8); `entry(k)` gives entry k's bytes.
std::vector<std::string> variantWarnings(const std::vector<std::string>& identifiers,
                                         const std::vector<std::uint8_t>& codes,
                                         const std::function<std::vector<std::uint8_t>(std::size_t)>& entry);

// unpack --convert's and pack --convert's converter.
EntryConverter entryConverter(const ConversionRequest& request);

}  // namespace vorlen::cli
