#pragma once

// The picture and sound converters (libpng, libimagequant, libsoxr,
// libsndfile, FluidSynth) live in a module of their own, as the sound
// devices do, so that the window starts without them and loads them when a
// drop first converts a file or the viewer first decodes a PCX.

#include <optional>
#include <string>
#include <vector>

#include "PictureConvert.h"
#include "SoundConvert.h"

namespace vorlen::media {

inline constexpr const char* kConvertModuleName = "vorlen-convert.so";
inline constexpr const char* kConvertModuleEntry = "vorlen_convert_table";

// What the module hands over: the conversion library's functions the window
// calls. The module and the program are built together, so the table's form
// is theirs alone.
struct ConvertTable {
    convert::PictureResult (*decodeEntryPicture)(convert::Bytes entry);
    convert::Converted (*pictureLike)(convert::Bytes file, convert::Bytes entry,
                                      const convert::PictureOptions& options);
    convert::Converted (*soundLike)(convert::Bytes file, convert::Bytes entry,
                                    const convert::SoundOptions& options);
    std::optional<convert::SoundVariant> (*soundVariantOf)(convert::Bytes entry);
};

// Loads the module from the first of `folders` that holds it (those of
// mediaModuleFolders) and returns its table. Throws a device failure, naming
// the cause, when none holds it or it cannot be loaded. A loaded module
// stays for the rest of the run.
const ConvertTable& convertTableFromModuleIn(const std::vector<std::string>& folders);

// The table, the module loaded on the first call from the program's folders.
const ConvertTable& converters();

}  // namespace vorlen::media
