#pragma once

// What a reader saw of an archive and its listing, kept so that a later
// command can tell cheaply whether the pair on disk is still the one read.
//
// The stamps answer at once when nothing moved, and when a file was
// replaced, resized or given another modification time. A status-change
// time that moved alone says only that something happened to the file: a
// hard link, chmod, chown or extended attribute moves it as surely as a
// rewrite in place whose size and time were put back. Then the digests of
// what the table is built on, the header with its table and the listing's
// text, decide; the entries' bytes are never read for it.

#include <cstdint>
#include <string_view>

#include "Paths.h"

namespace vorlen {

namespace dat {
struct Header;
}

struct PairRecord {
    fs::FileStamp archive;            // how the archive stood
    fs::FileStamp listing;            // and its listing
    std::uint64_t tableDigest = 0;    // the archive's header and table
    std::uint64_t listingDigest = 0;  // the listing's text
    bool operator==(const PairRecord&) const = default;
};

// The digest of an archive's header and table, as the one reader parsed
// them (every field they hold, so two headers of one file size agree
// exactly when their bytes do).
std::uint64_t tableDigest(const dat::Header& header);
// The digest of a listing's text.
std::uint64_t listingDigest(std::string_view text);

// True when `now` is the file `was` describes with nothing moved but its
// status-change time: only its content can tell whether it is the same.
bool onlyStatusChanged(const fs::FileStamp& was, const fs::FileStamp& now);

// True when `header`, read now from the file it stamps, is the archive the
// record describes: the same stamp, or one whose status-change time alone
// moved over the same header and table.
bool describesArchive(const PairRecord& record, const dat::Header& header);

}  // namespace vorlen
