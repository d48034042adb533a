#pragma once

// Reading an archive and its listing: Open, Relist, and the pair protocol a
// later command uses to tell whether the pair on disk is still the one it
// read. Each command decides everything the user sees except the dialogs: a
// front runs its dialog, calls one of these and shows what it returns.
// File failures are thrown as Failure and never caught here.
//
// Names: the product's own vocabulary is kept where the product names a
// thing (LeArquivo, SalvaArquivo, Extrai, Remove, Extract, the lists and the
// document state of EntryTable), so that a reader who knows the product
// finds each command by its name. Everything the product does not name, and
// all that this program adds (openArchive, addFile, the archive lock, the
// described archive, entry ranges), is named in plain English. The glossary
// in docs/design.md says what each name means and where it lives.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ArchiveLock.h"
#include "ByteFile.h"
#include "EntryTable.h"
#include "Notice.h"
#include "Outcome.h"
#include "PairRecord.h"

namespace vorlen {

// An archive and its listing as read from disk.
struct ArchiveImage {
    ByteFile archive;                   // still open: the entries' bytes are read through it
    fs::FileStamp stamp;                // the archive as it stood when read
    std::string listingPath;            // the listing file actually read
    fs::FileStamp listingStamp;         // and how it stood when read
    std::vector<std::uint8_t> codes;    // row k's type code
    std::vector<std::int32_t> offsets;  // row k's offset
    std::vector<std::int32_t> sizes;    // entry k's size
    std::vector<std::string> identifiers;
    std::uint64_t tableDigest = 0;    // of the header and table read
    std::uint64_t listingDigest = 0;  // of the listing's text read

    // What a later command needs to tell whether the pair is still this one.
    PairRecord pair() const { return {stamp, listingStamp, tableDigest, listingDigest}; }
};

// The listing Open reads for an archive: the listing path, or the one file in
// its folder whose name differs from it only in letter case (archives copied
// from systems that ignore case); nothing when there is neither.
std::optional<std::string> listingToRead(const std::string& archivePath);

// Reads the archive at `path` and its listing completely without touching
// any table, as one snapshot under the readers' lock (see ArchiveLock; none
// is taken when the caller holds the writers' lock, `held`). A file that is
// no archive of ours, whose offsets describe no valid layout, or whose
// listing has another number of lines comes back refused, with the warning to
// show; an archive that a writer keeps beyond the lock's patience comes back
// busy.
std::variant<ArchiveImage, Outcome> LeArquivo(const std::string& path, const ArchiveLock* held = nullptr);

// Open: LeArquivo, then the table takes the archive's entries, all at once.
// On any failure or warning the table and document state stay as they were.
Outcome openArchive(EntryTable& table, const std::string& path, const ArchiveLock* held = nullptr);

// Whether the file at `path` begins with the archive's magic. A file dropped
// on the window on its own is opened when it does, and added when it does not.
bool isArchiveFile(const std::string& path);

// Why a command cannot go on with the pair a table describes: a writer keeps
// it busy beyond the lock's patience, or it is no longer that pair. The two
// are told apart on every path: a wait that ran out is no change.
enum class Unavailable { Busy, Changed };
// The outcome each comes to: Busy ("em uso") or Changed ("foi alterado").
Outcome outcomeFor(Unavailable why);

// Whether the archive at `path` and the listing Open would read for it are
// still the pair `record` describes: the record of the pair as it stands now
// (new stamps where only metadata moved), or why not. Where the stamps
// differ in the status-change time alone, the header, table and listing
// are read again, under the readers' lock unless the caller holds the
// writers' lock on the archive (`held`), and compared with what was read.
// A missing archive or listing is a changed pair.
std::variant<PairRecord, Unavailable> confirmPair(const PairRecord& record, const std::string& path,
                                                  const ArchiveLock* held = nullptr);

// Relist: writes a listing for an archive whose listing is lost, after
// checking the archive as Open does. Entry k is named "ENTRADA_" + k in five
// digits, counted from 0, + "_" + its type text ("ENTRADA_00001_BMP"); an
// entry of type "---" gets no suffix. A listing that Open would read, in
// other letter case too, is kept unless `replace`, and then it is that file
// that is rewritten. The listing is written through the one atomic write,
// under the archive lock.
struct Relisting {
    Outcome notice;           // why nothing was written
    std::string listingPath;  // the listing written, or the one kept
    bool kept = false;        // a listing stood there and was not to be replaced
};
Relisting relistArchive(const std::string& archivePath, bool replace);

}  // namespace vorlen
