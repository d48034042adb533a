/*
 * Reduces a parsed header table and a listing's text to 64-bit XXH3 digests, and matches file
 * stamps against those in a PairRecord. A match on the stamp alone settles it; the table is hashed
 * only when the status-change time is the one field that differs.
 */
#include "PairRecord.h"

#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "DatFormat.h"

namespace vorlen {

namespace {

template <typename T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::uint64_t tableDigest(const dat::Header& header) {
    std::string fields;
    fields.reserve(32 + header.rows.size() * 5);
    // Each field goes in by itself, so that padding bytes inside the structs cannot make equal
    // headers differ.
    put(fields, static_cast<std::uint64_t>(header.leadBytes));
    put(fields, static_cast<std::uint8_t>(header.magicSoFar));
    put(fields, static_cast<std::uint64_t>(header.count));
    put(fields, header.reserved);
    for (const auto& row : header.rows) {
        put(fields, row.code);
        put(fields, row.offset);
    }
    return XXH3_64bits(fields.data(), fields.size());
}

std::uint64_t listingDigest(std::string_view text) {
    return XXH3_64bits(text.data(), text.size());
}

// Equal stamps give false here, so describesArchive tests for equality first.
bool onlyStatusChanged(const fs::FileStamp& was, const fs::FileStamp& now) {
    return was.device == now.device && was.inode == now.inode && was.size == now.size &&
           was.modifiedNs == now.modifiedNs && was.changedNs != now.changedNs;
}

bool describesArchive(const PairRecord& record, const dat::Header& header) {
    return header.stamp == record.archive ||
           (onlyStatusChanged(record.archive, header.stamp) && tableDigest(header) == record.tableDigest);
}

}  // namespace vorlen
