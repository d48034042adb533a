#pragma once

// The DAT archive and its listing file.
//
//   offset      size   field
//   0           10     magic "QuimbelDAT", no terminator
//   10          2      reserved, written as 0, never judged
//   12          2      n, the entry count, unsigned little-endian
//   14 + 5k     1      row k: type code 0..4
//   15 + 5k     4      row k: offset of entry k's first byte, little-endian
//   14 + 5n     ...    the entries' bytes, one after another, no gaps
//
// Sizes are not stored: size(k) = offset(k+1) - offset(k), and the last entry
// runs to the end of the file. Offsets and sizes are signed 32-bit, so an
// archive is at most 2,147,483,647 bytes. The listing file beside it names
// entry k on line k, each line ending in CR LF.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteFile.h"
#include "vorlen_dat.h"

namespace vorlen::dat {

// The numbers come from the games' reader, so the two read one layout.
inline constexpr std::string_view kMagic{VORLEN_DAT_MAGIC, VORLEN_DAT_MAGIC_SIZE};
inline constexpr int kCountPosition = VORLEN_DAT_COUNT_POSITION;
inline constexpr int kFixedHeaderSize = VORLEN_DAT_FIXED_HEADER_SIZE;
inline constexpr int kRowSize = VORLEN_DAT_ROW_SIZE;
inline constexpr int kMaxEntries = VORLEN_DAT_MAX_ENTRIES;
inline constexpr std::int64_t kMaxArchiveSize = VORLEN_DAT_MAX_ARCHIVE_SIZE;
static_assert(sizeof VORLEN_DAT_MAGIC - 1 == VORLEN_DAT_MAGIC_SIZE);

// The fixed header and the table of n rows.
constexpr std::int64_t headerSize(std::int64_t count) {
    return kFixedHeaderSize + kRowSize * count;
}

// "---" 0, "PCX" 1, "BMP" 2, "MID" 3, "WAV" 4; codes above 4 read as "---".
std::string_view typeTextForCode(std::uint8_t code);
// Compared whole and with letter case; every other text is 0.
std::uint8_t typeCodeForText(std::string_view text);

struct TableRow {
    std::uint8_t code = 0;
    std::int32_t offset = 0;
};

// The header and table bytes for entries of these codes and sizes; n must
// not exceed kMaxEntries. The offsets run from the end of the table.
std::string layoutHeader(const std::vector<std::uint8_t>& codes, const std::vector<std::int32_t>& sizes);

std::uint16_t readU16(const char* bytes);
// size(k) as signed 32-bit differences, the last one against the file size.
std::vector<std::int32_t> sizesFromOffsets(const std::vector<TableRow>& rows, std::int64_t fileSize);
// True when the offsets ascend and lie inside a file of this size, so that
// every size is a range of the file; false for files over kMaxArchiveSize.
bool layoutIsValid(const std::vector<TableRow>& rows, std::int64_t fileSize);

// What a block of an archive's first bytes holds of its header. The parse
// judges nothing beyond what is there, touches no file, throws nothing and
// allocates nothing, and its fields are plain integers, so that it can
// become a C function; it takes the steps the games' reader takes
// (vorlen_dat.h): the fixed header, then each row where it stands.
struct HeaderFields {
    std::uint32_t leadBytes = 0;  // bytes of the fixed header there (up to 14)
    bool magicSoFar = false;      // those bytes agree with the magic as far as they go
    std::uint32_t count = 0;      // n, when the fixed header is whole and the magic matches
    std::uint32_t wholeRows = 0;  // rows of the table the block holds whole (up to n)
};
HeaderFields parseHeaderFields(const unsigned char* block, std::size_t size) noexcept;
// Row k of the table in a block whose fields say it holds it whole.
TableRow parseRow(const unsigned char* block, std::uint32_t k) noexcept;

// The archive's header and table as they stand in a file: the one reader of
// them, which every command goes through and which judges nothing beyond
// what is there. A file too short for a part keeps what it has of it.
struct Header {
    fs::FileStamp stamp;         // the file as it stood before anything was read
    std::size_t leadBytes = 0;   // bytes of the fixed header there (up to 14)
    bool magicSoFar = false;     // those bytes agree with the magic as far as they go
    std::size_t count = 0;       // n, when the fixed header is whole
    std::uint16_t reserved = 0;  // the reserved field, when the fixed header is whole
    std::vector<TableRow> rows;  // the rows that are there whole

    // The first 10 bytes are the magic.
    bool isArchive() const { return magicSoFar && leadBytes >= kMagic.size(); }
    bool headerComplete() const { return leadBytes == kFixedHeaderSize; }
    bool tableComplete() const { return headerComplete() && rows.size() == count; }
    std::int64_t fileSize() const { return stamp.size; }
    // size(k) of entry `row` as this header and the file's size give it;
    // nothing when the table is not whole or has no such row.
    std::optional<std::int64_t> sizeOf(std::size_t row) const;
};
// The header in `block`, the first bytes of the file `stamp` describes (the
// whole file, or as much as holds its header and table).
Header parseHeader(std::string_view block, const fs::FileStamp& stamp);
// The first bytes of `archive` that hold its header and table: the fixed
// header, then the table only when the magic matches; fewer where the file
// ends sooner.
std::string readHeaderBlock(ByteFile& archive);
// The header of `archive`, read as one block, then parsed.
Header readHeader(ByteFile& archive);

// The largest listing Open reads. Every listing this program writes fits
// with room to spare: 65,535 lines of a 255-byte name and CR LF take under
// 17 MB; a larger one, which only a hand-made name could give, is refused
// by reader and writers alike.
inline constexpr std::int64_t kMaxListingSize = std::int64_t{32} << 20;

// True when a new identifier holds a byte the listing cannot carry: CR ends
// its line and Ctrl-Z its text, and an LF, which a listing read as it stands
// keeps inside its line, becomes a line end the moment an editor or a
// checkout converts line ends.
bool breaksListing(std::string_view identifier);

// The listing file's path: the archive path cut after the last "." of its
// file name, with "inc" appended; a file name without "." gets ".inc".
std::string listingPathFor(const std::string& archivePath);

// The identifier of an added file: its base name in Windows-1252, letters
// a-z upper-cased, every "." turned into "_"; characters that would break the
// listing file (CR, LF, 0x1A) become "?".
std::string identifierFor(const std::string& path);
// The type text of an added file, from the text after the last "." of the
// whole path, upper-cased: "PCX", "BMP", "MID", "WAV", or "---".
std::string typeTextFor(const std::string& path);

// The text after the last "." of the file name part, or nothing.
std::string extensionOf(const std::string& path);

// Upper- or lower-cases the 26 ASCII letters only.
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);

}  // namespace vorlen::dat
