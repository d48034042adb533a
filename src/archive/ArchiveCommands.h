#pragma once

// The commands that read and change the entry table. Each one decides
// everything the user sees except the dialogs: a front runs its dialog,
// calls one of these and shows the Notice it returns. File failures are
// thrown as Failure and never caught here.
//
// Names: the product's own vocabulary is kept where the product names a
// thing (LeArquivo, SalvaArquivo, Extrai, Remove, Extract, the lists and the
// document state of EntryTable), so that a reader who knows the product
// finds each command by its name. Everything the product does not name, and
// all that this program adds (openArchive, addFile, the archive lock, the
// described archive, entry ranges), is named in plain English. The glossary
// in docs/design.md says what each name means and where it lives.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ArchiveLock.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "EntryTable.h"
#include "Extrai.h"
#include "Notice.h"
#include "PairRecord.h"
#include "ScratchFolder.h"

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

// Reads the archive at `path` and its listing completely without touching
// any table, as one snapshot under the readers' lock (see ArchiveLock; none
// is taken when the caller holds the writers' lock, `held`). A file that is
// no archive of ours, whose offsets describe no valid layout, or whose
// listing has another number of lines comes back as the warning to show, and
// so does an archive that a writer keeps busy beyond the lock's patience.
std::variant<ArchiveImage, Notice> LeArquivo(const std::string& path, const ArchiveLock* held = nullptr);

// Open: LeArquivo, then the table takes the archive's entries, all at once.
// On any failure or warning the table and document state stay as they were.
Notice openArchive(EntryTable& table, const std::string& path, const ArchiveLock* held = nullptr);

// Whether the file at `path` begins with the archive's magic. A file dropped
// on the window on its own is opened when it does, and added when it does not.
bool isArchiveFile(const std::string& path);

// Why a command cannot go on with the pair a table describes: a writer keeps
// it busy beyond the lock's patience, or it is no longer that pair. The two
// are told apart on every path: a wait that ran out is no change.
enum class Unavailable { Busy, Changed };
// The warning each gives: the archive is in use, or it was changed.
Notice refusalFor(Unavailable why);

// Whether the archive at `path` and the listing Open would read for it are
// still the pair `record` describes: the record of the pair as it stands now
// (new stamps where only metadata moved), or why not. Where the stamps
// differ in the status-change time alone, the header, table and listing
// are read again, under the readers' lock unless the caller holds the
// writers' lock on the archive (`held`), and compared with what was read.
// A missing archive or listing is a changed pair.
std::variant<PairRecord, Unavailable> confirmPair(const PairRecord& record, const std::string& path,
                                                  const ArchiveLock* held = nullptr);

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

// Save and Save As after the dialog: writes the table as an archive at
// `target` and its listing beside it. Archive-origin bytes come from
// `source`, the archive the table was read from, and only while it is still
// that archive. The previous archive and listing are replaced only when both
// new files are complete, under the archive lock (`held`, when the caller
// already holds it); on success the table describes the new archive and the
// document is named `target`. When the archive at `target` is the one the
// table describes and still holds every entry at its own row with its code
// (after renames, or moves that put entries back), only the listing is
// written, and the archive needs no write access. A listing Open would
// refuse is never written: one over dat::kMaxListingSize, or a name with a
// CR or a Ctrl-Z.
Notice SalvaArquivo(EntryTable& table, const std::string& source, const std::string& target,
                    const Progress& progress = {}, const ArchiveLock* held = nullptr);

// Relist: writes a listing for an archive whose listing is lost, after
// checking the archive as Open does. Entry k is named "ENTRADA_" + k in five
// digits, counted from 0, + "_" + its type text ("ENTRADA_00001_BMP"); an
// entry of type "---" gets no suffix. A listing that Open would read, in
// other letter case too, is kept unless `replace`, and then it is that file
// that is rewritten. The listing is written through the one atomic write,
// under the archive lock.
struct Relisting {
    Notice notice;            // why nothing was written
    std::string listingPath;  // the listing written, or the one kept
    bool kept = false;        // a listing stood there and was not to be replaced
};
Relisting relistArchive(const std::string& archivePath, bool replace);

// Add: measures the file, then appends an added entry.
Notice addFile(EntryTable& table, const std::string& path);
// Add with the identifier and the type code given rather than taken from the
// file's name (the mount's files keep their bytes under scratch names);
// Add's refusals.
Notice addFileAs(EntryTable& table, const std::string& path, std::string identifier, std::uint8_t code);

// How many bytes an added entry takes from `file`, as Add and Save measure
// it; the warning for a file that reports 0 bytes and yet has some (those of
// /proc and /sys), which would be stored empty.
std::variant<std::int64_t, Notice> addedFileSize(ByteFile& file);

// Remove: deletes the selected entry (-1: none selected).
Notice Remove(EntryTable& table, int selected);

// Replace: entry `selected` takes the bytes of the file at `path` and now
// comes from it like an added entry; its identifier and position stay. Its
// type follows the file's extension when that names a known type, and stays
// as it was otherwise (a code with no text of its own too). The refusals are
// Add's: no file, a folder, a file too large; and the archive or the listing
// the table describes, which would have the entry hold the old pair. The
// code of an entry shown as "---" is read from the archive, under the
// readers' lock unless the caller holds the writers' lock on it (`held`).
Notice replaceEntryFile(EntryTable& table, int selected, const std::string& path,
                        const ArchiveLock* held = nullptr);
// Replace with the type code given rather than taken from the file's
// extension: 0 keeps the entry's type, as a name of no known type does.
Notice replaceEntryFileAs(EntryTable& table, int selected, const std::string& path, std::uint8_t code,
                          const ArchiveLock* held = nullptr);

// Rename: entry `selected` takes the identifier typed (UTF-8), as typed, with
// no change of letter case, stored in Windows-1252. Empty text, text that
// Windows-1252 cannot hold, and text with CR, LF or Ctrl-Z (which would
// break the listing's lines, dat::breaksListing) are refused, and so is an
// identifier another entry already has, unless `allowRepeat`.
Notice renameEntryTo(EntryTable& table, int selected, std::string_view typed, bool allowRepeat);

// Move: entry `from` becomes entry `to` (both counted from 0); every other
// entry keeps its order. A position beyond the table is refused.
Notice moveEntryTo(EntryTable& table, int from, int to);

// Extract, up to its dialog: what makes the command stop before it asks.
Notice extractRefusal(const EntryTable& table, int selected);
// Extract after the dialog: copies the entry's bytes to `destination`.
Notice Extract(const EntryTable& table, int selected, const std::string& destination,
               const Progress& progress = {});

// Where an archive-origin entry's bytes lie in the archive the table
// describes, whose header is given; nothing when that header gives the entry
// another size than the table has (the archive is not the one described),
// so that a command never copies a range it did not mean.
struct EntryRange {
    std::int32_t offset = 0;
    std::int32_t length = 0;
};
std::optional<EntryRange> locateEntry(const EntryTable& table, int entry, const dat::Header& header);

// View, up to what the viewer window shows. An archive-origin entry is first
// copied into `scratchFolder` as "$$$vtemp." plus its type text, whatever its
// type; `beforeRewrite` is told the scratch file's path just before it is
// rewritten, so that a player holding that very file can let it go.
struct ViewRequest {
    enum class Show { Nothing, Picture, Media };
    Show show = Show::Nothing;
    Notice notice;           // the refusal when nothing is shown
    std::string file;        // the file to show
    std::string identifier;  // for the caption
};
ViewRequest prepareView(const EntryTable& table, int selected, const std::string& scratchFolder,
                        const std::function<void(const std::string&)>& beforeRewrite = {});
// The scratch file name of an archive-origin entry of this type.
std::string scratchNameFor(const std::string& typeText);

// A drag of an entry out of the window, up to the file it hands over. An
// added entry offers its source file. An archive-origin entry is copied, with
// Extract's refusals, into a new drag folder of `scratch` (so that the copy
// of one drag never replaces another's that may still be dropping), named as
// extract-all names an entry's file, without the "~2" of a repeat: the copy
// is alone in its folder. Every drag first discards the previous drag's copy:
// only the last drop may still be reading it.
struct DragRequest {
    Notice notice;     // the refusal when nothing is offered
    std::string file;  // the file to offer
};
DragRequest prepareDrag(const EntryTable& table, int entry, const ScratchFolder& scratch);

// The figures of the information window.
struct ArchiveFigures {
    std::string fileName;
    std::int64_t entries = 0;
    std::int64_t headerSize = 0;
    std::int64_t dataSize = 0;
    std::int64_t totalSize = 0;
};
// Those of the table: its document's name and its entries' sizes.
ArchiveFigures archiveFigures(const EntryTable& table);
// Those of an archive as read, named by the path it was read from, without a
// table: the sizes are all they take.
ArchiveFigures archiveFigures(const std::string& archivePath, std::span<const std::int32_t> sizes);

}  // namespace vorlen
