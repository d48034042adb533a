#pragma once

// The manifest of an unpacked archive: a UTF-8 text file in the folder, one
// line per entry, in archive order, made to be read and edited by hand.
//
//   # comment lines and empty lines are skipped
//   LOGO_BMP<TAB>2<TAB>LOGO.bmp
//   <identifier><TAB><type code 0..255><TAB><file, relative to the folder>
//
// The type is the code, not its text, so that codes above 4 survive. The
// identifier is its Windows-1252 bytes in UTF-8; in it and in the file name,
// "\\" is a backslash and "\xNN" the byte NN (in the identifier, the
// Windows-1252 byte). Bytes that would not show, or not survive an editor,
// are always written that way: control bytes, DEL, the five bytes
// Windows-1252 leaves undefined, no-break space and soft hyphen, a space at
// either end of a field and a "#" opening a line. A CR before the line end
// and a byte-order mark are ignored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlen {

// The manifest's name in the folder.
inline constexpr const char* kManifestName = "manifesto.txt";

struct ManifestEntry {
    std::string identifier;  // Windows-1252, as the listing holds it
    std::uint8_t code = 0;
    std::string file;      // relative to the folder, as the file system names it
    std::size_t line = 0;  // where the manifest read it, counted from 1
    // Converted entries only: the original's file, the converted file's
    // stamp and the variant's description; all empty otherwise.
    std::string original;
    std::string stamp;
    std::string variant;
    bool converted() const { return !original.empty(); }
    bool operator==(const ManifestEntry&) const = default;
};

// A line the manifest cannot be read past.
struct ManifestProblem {
    std::size_t line = 0;  // counted from 1
    std::string text;
};

// The manifest's text for these entries, with a heading that explains it.
std::string formatManifest(const std::vector<ManifestEntry>& entries);

// The entries of a manifest, or its first broken line. An identifier that
// Windows-1252 cannot hold, or with a CR, an LF or a Ctrl-Z (what Rename
// refuses, dat::breaksListing), is refused.
std::variant<std::vector<ManifestEntry>, ManifestProblem> parseManifest(std::string_view text);

}  // namespace vorlen
