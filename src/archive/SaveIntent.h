#pragma once

// The pair's two files change in one step.
//
// A save writes the new archive and the new listing beside the pair under
// temporary names, and only then renames each into place. The two renames
// cannot be one system call, so between them the pair is the new archive
// beside the old listing: every identifier would name another entry. The
// formats have no room for a journal, so the save keeps its intent beside the
// pair instead, in a small hidden record in the archive's folder
// (".NAME.vorlen-save"):
//
//   1. both new files are written and flushed, and so are their folders;
//   2. the record is written and flushed: the target and temporary name of
//      each file, and how to know each new file again (inode, size, and a
//      hash of its first bytes: the archive's header and table, the whole
//      listing);
//   3. the archive, then the listing, is renamed into place; the folders are
//      flushed;
//   4. the record is removed.
//
// A save that dies before step 2 is durable left the pair as it was (a
// record that does not read back whole is one that never was). One that dies
// after it left a record, and the first program that reads or writes the
// pair after it finishes that save under the writers' lock before it reads:
// each new file either stands at its target already or still waits at its
// temporary name, and the waiting ones are renamed into place, so the pair
// becomes exactly the new one. Should either new file be neither (another
// program removed or replaced it since), the record no longer describes the
// pair and is dropped, leaving the pair as it stands. docs/pair-commit.md
// says why every step holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Folder.h"

namespace vorlen {

// One of the two new files of a save, and how to know it again.
struct IntendedFile {
    std::string folder;     // its folder, as a path; empty: the record's own folder
    std::string target;     // its name there once in place
    std::string temporary;  // its name while it waits
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t checkedLength = 0;  // how many bytes from its start `check` covers
    std::uint64_t check = 0;         // XXH3-64 of those bytes
};

struct SaveIntent {
    IntendedFile archive;
    IntendedFile listing;
};

// The hash a record keeps of a new file's first bytes.
std::uint64_t intentCheck(const void* bytes, std::size_t length);

// The record of a save in progress, written before the first rename. Its
// destructor leaves the record where it is: a save that did not get as far as
// settle() is for the next program to finish.
class IntentRecord {
public:
    // Writes the record into `folder` (the archive's) and flushes it.
    static IntentRecord declare(const fs::Folder& folder, const std::string& archiveName,
                                const SaveIntent& intent);
    IntentRecord(IntentRecord&&) noexcept = default;
    IntentRecord& operator=(IntentRecord&&) noexcept = default;
    // Both files have taken their places, or both are back as they were:
    // removes the record.
    void settle();

private:
    IntentRecord(const fs::Folder& folder, std::string name) : folder_(&folder), name_(std::move(name)) {}
    const fs::Folder* folder_ = nullptr;
    std::string name_;
};

// The record's name beside an archive named `archiveName`.
std::string intentRecordName(const std::string& archiveName);

// True when a save of the archive at `archivePath` was interrupted: its
// record stands beside it. Links to the archive are followed as a writer
// follows them.
bool saveInterrupted(const std::string& archivePath);

// Finishes the interrupted save of the archive at `archivePath` (see above);
// the caller holds the writers' lock on it. True when there was one. A
// folder that cannot be written fails with a text that names the
// interrupted save and says how to finish it.
bool finishInterruptedSave(const std::string& archivePath);

// What check tells of an interrupted save, without changing anything.
struct InterruptedSave {
    std::string recordPath;
    bool readable = false;  // false: the record did not read back whole (the save never began its renames)
    bool finishes = false;  // the next program will make the pair the new one; false: it drops the record
    std::vector<std::string> temporaries;  // the temporary files it names, which go with it
};
std::optional<InterruptedSave> findInterruptedSave(const std::string& archivePath);

// Temporary files of writers of the pair that died before they could remove
// them: ".NAME.vorlen-N.tmp" beside the archive or the listing, which only
// a writer holding the pair's lock makes. Only the holder of that lock may
// remove them (removeLeftovers), since no other writer of the pair is alive.
std::vector<std::string> leftoverTemporaries(const std::string& archivePath);
void removeLeftovers(const std::string& archivePath);

// The error a reader gives when it cannot finish an interrupted save.
std::string interruptedSaveText(const std::string& archivePath);

}  // namespace vorlen
