#pragma once

// Two archives compared entry by entry, and an archive as one line of text
// per entry for version control, which sees only bytes in a DAT file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveRead.h"
#include "Outcome.h"

namespace vorlen {

// A type as the comparison shows it: the type text of codes 0 to 4, and the
// code itself in decimal for the others, which Open reads as "---" but which
// are other bytes all the same.
std::string typeLabel(std::uint8_t code);

// An entry as one of the two archives holds it.
struct DiffSide {
    std::int64_t position = 0;  // counted from 0
    std::uint8_t code = 0;
    std::int32_t size = 0;
};

// An entry that is not the same in both archives. Entries are matched by
// identifier, and a repeated one by its occurrence: the second entry named X
// in A with the second named X in B.
struct EntryDifference {
    std::string identifier;       // Windows-1252, as the listing holds it
    std::int64_t occurrence = 1;  // the identifier's first entry is 1
    std::optional<DiffSide> a;    // nothing: added in B
    std::optional<DiffSide> b;    // nothing: removed from A
    // Its place among the entries both archives hold changed. When several
    // did, the fewest entries that explain B's order are said to have moved:
    // an entry only shifted by an addition or a removal did not.
    bool moved = false;
    bool typeChanged = false;
    bool bytesChanged = false;  // another size, or other bytes of the same size

    bool added() const { return !a; }
    bool removed() const { return !b; }
};

// The differences between two archives as read: A's entries that differ, in
// A's order, then the entries added in B, in B's order. Bytes are compared
// only where the two sizes agree, and no byte is read twice.
std::vector<EntryDifference> compareImages(ArchiveImage& a, ArchiveImage& b);

// The same for the archives at two paths, each with its listing read as one
// snapshot under the readers' lock.
struct ArchiveComparison {
    Outcome notice;     // why the two could not be compared
    std::string about;  // the archive the notice is about
    std::vector<EntryDifference> differences;
};
ArchiveComparison compareArchives(const std::string& pathA, const std::string& pathB);

// An entry's content hash: XXH3-64 of its bytes, seed 0.
std::uint64_t contentHash(const void* bytes, std::size_t size);

// An archive's entries with the hash of each one's bytes, read from the
// archive alone (a version-control tool hands over a bare copy). With
// `withIdentifiers`, the listing beside it is read as Open reads it, in the
// same snapshot, and names the entries; where there is none they stay
// unnamed. A file whose header Open refuses is hashed whole instead, so that
// a diff of many files still shows it changed.
struct HashedEntry {
    std::uint8_t code = 0;
    std::int32_t size = 0;
    std::uint64_t hash = 0;
};
struct WholeFile {
    bool damaged = false;  // it begins with the magic: an archive cut short or with a broken table
    std::int64_t size = 0;
    std::uint64_t hash = 0;
};
struct ArchiveHashes {
    Outcome notice;                    // why the archive could not be read
    std::optional<WholeFile> refused;  // a file Open refuses, with no entries
    std::vector<HashedEntry> entries;
    std::vector<std::string> identifiers;  // one per entry, or none
};
ArchiveHashes hashArchive(const std::string& path, bool withIdentifiers);

}  // namespace vorlen
