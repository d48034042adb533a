/*
 * Builds, reads and checks the archive's header and row table, and derives listing paths,
 * identifiers and type texts from file names. Reading goes from readHeader through
 * readHeaderBlock, which fetches no more than the count calls for, to parseHeader, which turns the
 * bytes into a Header. Parsing keeps whatever is there; whether the offsets make sense is a
 * separate question that layoutIsValid answers. Integers are put together byte by byte, so the
 * host's byte order does not matter.
 */
#include "DatFormat.h"

#include <array>

#include "ByteFile.h"
#include "Cp1252.h"

namespace vorlen::dat {

namespace {

constexpr std::array<std::string_view, 5> kTypeTexts = {"---", "PCX", "BMP", "MID", "WAV"};

void putU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void putI32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

// Where the file name part of a path starts.
std::size_t fileNameStart(const std::string& path) {
    // Holds only while nameOf returns the tail of the path; callers compare the result with a
    // dot's position to tell a dot in the name from one in a folder.
    return path.size() - fs::nameOf(path).size();
}

}  // namespace

std::string_view typeTextForCode(std::uint8_t code) {
    return code < kTypeTexts.size() ? kTypeTexts[code] : kTypeTexts[0];
}

std::uint8_t typeCodeForText(std::string_view text) {
    // Starts at 1 because code 0 is also the answer for unknown text, so "---" reaches it without
    // a match.
    for (std::size_t code = 1; code < kTypeTexts.size(); ++code)
        if (text == kTypeTexts[code]) return static_cast<std::uint8_t>(code);
    return 0;
}

// `sizes` needs an element for each code, as both are indexed by the same k. Two entries of 10 and
// 20 bytes give a header of 14 + 2 * 5 = 24 bytes and the offsets 24 and 34.
std::string layoutHeader(const std::vector<std::uint8_t>& codes, const std::vector<std::int32_t>& sizes) {
    const std::size_t n = codes.size();
    std::string out;
    out.reserve(static_cast<std::size_t>(headerSize(static_cast<std::int64_t>(n))));
    out += kMagic;
    putU16(out, 0);
    putU16(out, static_cast<std::uint16_t>(n));
    // Unsigned, so that a sum past the 32-bit range wraps instead of being undefined.
    auto offset = static_cast<std::uint32_t>(headerSize(static_cast<std::int64_t>(n)));
    for (std::size_t k = 0; k < n; ++k) {
        out += static_cast<char>(codes[k]);
        putI32(out, static_cast<std::int32_t>(offset));
        offset += static_cast<std::uint32_t>(sizes[k]);
    }
    return out;
}

bool layoutIsValid(const std::vector<TableRow>& rows, std::int64_t fileSize) {
    if (fileSize > kMaxArchiveSize) return false;
    std::int64_t previous = -1;
    for (const auto& row : rows) {
        // Equal neighbours pass: they are an empty entry.
        if (row.offset < 0 || row.offset < previous) return false;
        previous = row.offset;
    }
    // The offsets ascend, so checking the last one covers the others; with no rows, -1 passes for
    // a file of any size.
    return previous <= fileSize;
}

std::optional<std::int64_t> Header::sizeOf(std::size_t row) const {
    if (!tableComplete() || row >= rows.size()) return std::nullopt;
    // The last row has no successor and ends at the file's size. The subtraction is done in 64
    // bits, and descending offsets give a negative size here, not an empty result.
    const std::int64_t end = row + 1 < rows.size() ? rows[row + 1].offset : fileSize();
    return end - rows[row].offset;
}

HeaderFields parseHeaderFields(const unsigned char* block, std::size_t size) noexcept {
    HeaderFields fields;
    fields.leadBytes = static_cast<std::uint32_t>(size < kFixedHeaderSize ? size : kFixedHeaderSize);
    fields.magicSoFar = true;
    for (std::size_t i = 0; i < fields.leadBytes && i < kMagic.size(); ++i)
        if (block[i] != static_cast<unsigned char>(kMagic[i])) fields.magicSoFar = false;
    // Leaves count and wholeRows at 0 for a foreign or cut header, so no caller goes on to read
    // rows from it.
    if (!fields.magicSoFar || fields.leadBytes < kFixedHeaderSize) return fields;
    fields.count = static_cast<std::uint32_t>(block[kCountPosition]) |
                   static_cast<std::uint32_t>(block[kCountPosition + 1]) << 8;
    const std::size_t tableBytes = size - kFixedHeaderSize;
    const std::size_t rows = tableBytes / kRowSize;
    // The smaller of what is claimed and what is present: a 27-byte block with n = 5 has 13 table
    // bytes, hence 2 whole rows, and the last 3 bytes are ignored.
    fields.wholeRows = rows < fields.count ? static_cast<std::uint32_t>(rows) : fields.count;
    return fields;
}

TableRow parseRow(const unsigned char* block, std::uint32_t k) noexcept {
    const unsigned char* row = block + kFixedHeaderSize + std::size_t{k} * kRowSize;
    const std::uint32_t offset =
        static_cast<std::uint32_t>(row[1]) | static_cast<std::uint32_t>(row[2]) << 8 |
        static_cast<std::uint32_t>(row[3]) << 16 | static_cast<std::uint32_t>(row[4]) << 24;
    // A stored offset of 0x80000000 or more turns negative, which layoutIsValid refuses.
    return {row[0], static_cast<std::int32_t>(offset)};
}

Header parseHeader(std::string_view block, const fs::FileStamp& stamp) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const HeaderFields fields = parseHeaderFields(bytes, block.size());
    Header header;
    header.stamp = stamp;
    header.leadBytes = fields.leadBytes;
    header.magicSoFar = fields.magicSoFar;
    header.count = fields.count;
    // Depends on the length alone, so the field is filled in even when the magic does not match.
    if (fields.leadBytes == kFixedHeaderSize) header.reserved = readU16(block.data() + kMagic.size());
    // Sized by the rows the block really holds, not by the count the file claims.
    header.rows.reserve(fields.wholeRows);
    for (std::uint32_t k = 0; k < fields.wholeRows; ++k) header.rows.push_back(parseRow(bytes, k));
    return header;
}

std::string readHeaderBlock(ByteFile& archive) {
    std::string block(kFixedHeaderSize, '\0');
    block.resize(archive.readSomeAt(block.data(), block.size(), 0));
    const HeaderFields fields =
        parseHeaderFields(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    // Zero covers a short file, a wrong magic and an archive without entries; in none of them is
    // there a table to fetch.
    if (fields.count == 0) return block;
    block.resize(static_cast<std::size_t>(headerSize(fields.count)));
    const std::size_t got = archive.readSomeAt(block.data() + kFixedHeaderSize,
                                               block.size() - kFixedHeaderSize, kFixedHeaderSize);
    // Drops the zero bytes that the resize added past the end of a cut file; otherwise they would
    // parse as rows.
    block.resize(kFixedHeaderSize + got);
    return block;
}

Header readHeader(ByteFile& archive) {
    // Taken before the read, so the stamp never describes a later state than the bytes do. Its
    // size also sets where the last entry ends.
    const fs::FileStamp stamp = archive.stamp();
    return parseHeader(readHeaderBlock(archive), stamp);
}

std::uint16_t readU16(const char* bytes) {
    // The casts keep a byte of 0x80 or more from being sign-extended where char is signed.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

// Each size needs the following offset, so the loop stores the size of row k - 1 and the file's
// end closes the last row: offsets 24 and 34 in a file of 54 bytes give 10 and 20.
std::vector<std::int32_t> sizesFromOffsets(const std::vector<TableRow>& rows, std::int64_t fileSize) {
    std::vector<std::int32_t> sizes;
    sizes.reserve(rows.size());
    // Differences wrap as 32-bit values would; the reader decides what is valid.
    for (std::size_t k = 1; k < rows.size(); ++k)
        sizes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(rows[k].offset) -
                                                  static_cast<std::uint32_t>(rows[k - 1].offset)));
    if (!rows.empty())
        sizes.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(fileSize) -
                                                  static_cast<std::uint32_t>(rows.back().offset)));
    return sizes;
}

std::string listingPathFor(const std::string& archivePath) {
    const std::size_t nameStart = fileNameStart(archivePath);
    const auto dot = archivePath.find_last_of('.');
    // A dot before the name belongs to a folder: "v1.2/game" becomes "v1.2/game.inc", not
    // "v1.inc".
    if (dot == std::string::npos || dot < nameStart) return archivePath + ".inc";
    return archivePath.substr(0, dot + 1) + "inc";
}

std::string extensionOf(const std::string& path) {
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < fileNameStart(path)) return {};
    return path.substr(dot + 1);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool breaksListing(std::string_view identifier) {
    return identifier.find_first_of("\r\n\x1A") != std::string_view::npos;
}

std::string identifierFor(const std::string& path) {
    // Converted before the loop, so each character is one byte and can be replaced in place.
    // Upper-casing leaves bytes outside a-z alone, so accented letters keep their case.
    std::string id = upperAscii(utf8ToCp1252(fs::nameOf(path)));
    for (char& c : id) {
        if (c == '.')
            c = '_';
        else if (breaksListing(std::string_view(&c, 1)))
            c = '?';
    }
    return id;
}

std::string typeTextFor(const std::string& path) {
    // The code lookup compares letter case, hence the upper-casing first: "tune.mid" gives "MID",
    // then 3, then "MID", while "notes.txt" gives 0 and "---".
    return std::string(typeTextForCode(typeCodeForText(upperAscii(extensionOf(path)))));
}

}  // namespace vorlen::dat
