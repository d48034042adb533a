#pragma once

// The core's own helpers, shared by its commands and kept off the fronts'
// include path: the fronts reach an archive only through the commands of
// ArchiveRead.h, ArchiveSave.h, EntryEdits.h and WindowCommands.h.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ArchiveLock.h"
#include "ArchiveRead.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "EntryTable.h"
#include "Notice.h"
#include "Outcome.h"

namespace vorlen {

// True when writing the listing at `listingPath` would replace the archive
// itself: an archive named "*.inc" in any letter case, or the same file.
bool listingIsArchive(const std::string& listingPath, const std::string& archivePath);

// A listing's text, read whole (one that shrinks while it is read is a
// failure, never a shorter listing), or nothing when it is larger than any
// listing this program writes (32 MiB, not counting what follows a Ctrl-Z).
// `stamp`, when given, is told how the file stood when it was opened.
std::optional<std::string> readListingText(const std::string& path, fs::FileStamp* stamp = nullptr);

// Open's judgement of an archive's header, read from the file at `path`: the
// warning for a file that is no archive of ours or whose offsets describe no
// valid layout, none for one Open accepts. A file too short for the magic or
// for the table its count announces is "Read beyond end of file".
Notice layoutRefusal(const dat::Header& header, const std::string& path);

// The archive the table describes, opened once for every byte a command
// reads of it, with its header read under the readers' lock (none when the
// caller holds the writers' lock on it, `held`); Changed when the file at
// `path` is no longer that archive (another file renamed over it, or this one
// rewritten: only its header and table are compared when its metadata alone
// may have moved), Busy when a writer keeps it beyond the lock's patience.
struct DescribedArchive {
    ByteFile file;
    dat::Header header;
};
std::variant<DescribedArchive, Unavailable> openDescribedArchive(const EntryTable& table,
                                                                 const std::string& path,
                                                                 const ArchiveLock* held = nullptr);

// How many bytes an added entry takes from `file`, as Add and Save measure
// it; the warning for a file that reports 0 bytes and yet has some (those of
// /proc and /sys), which would be stored empty.
std::variant<std::int64_t, Notice> addedFileSize(ByteFile& file);

// Where an archive-origin entry's bytes lie in the archive the table
// describes, whose header is given; nothing when that header gives the entry
// another size than the table has (the archive is not the one described),
// so that a command never copies a range it did not mean.
struct EntryRange {
    std::int32_t offset = 0;
    std::int32_t length = 0;
};
std::optional<EntryRange> locateEntry(const EntryTable& table, int entry, const dat::Header& header);

// The scratch file name of an archive-origin entry of this type.
std::string scratchNameFor(const std::string& typeText);

}  // namespace vorlen
