#pragma once

// The commands that change or copy out one entry of the table: Add, Remove,
// Replace, Rename, Move and Extract. Each decides everything the user sees
// except the dialogs. File failures are thrown as Failure.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ArchiveLock.h"
#include "EntryTable.h"
#include "Extrai.h"
#include "Outcome.h"

namespace vorlen {

// Add: measures the file, then appends an added entry.
Outcome addFile(EntryTable& table, const std::string& path);
// Add with the identifier and the type code given rather than taken from the
// file's name (the mount's files keep their bytes under scratch names);
// Add's refusals.
Outcome addFileAs(EntryTable& table, const std::string& path, std::string identifier, std::uint8_t code);

// Remove: deletes the selected entry (-1: none selected).
Outcome Remove(EntryTable& table, int selected);

// Replace: entry `selected` takes the bytes of the file at `path` and now
// comes from it like an added entry; its identifier and position stay. Its
// type follows the file's extension when that names a known type, and stays
// as it was otherwise (a code with no text of its own too). The refusals are
// Add's: no file, a folder, a file too large; and the archive or the listing
// the table describes, which would have the entry hold the old pair. The
// code of an entry shown as "---" is read from the archive, under the
// readers' lock unless the caller holds the writers' lock on it (`held`).
Outcome replaceEntryFile(EntryTable& table, int selected, const std::string& path,
                         const ArchiveLock* held = nullptr);
// Replace with the type code given rather than taken from the file's
// extension: 0 keeps the entry's type, as a name of no known type does.
Outcome replaceEntryFileAs(EntryTable& table, int selected, const std::string& path, std::uint8_t code,
                           const ArchiveLock* held = nullptr);

// Rename: entry `selected` takes the identifier typed (UTF-8), as typed, with
// no change of letter case, stored in Windows-1252. Empty text, text that
// Windows-1252 cannot hold, and text with CR, LF or Ctrl-Z (which would
// break the listing's lines, dat::breaksListing) are refused, and so is an
// identifier another entry already has, unless `allowRepeat`.
Outcome renameEntryTo(EntryTable& table, int selected, std::string_view typed, bool allowRepeat);

// Move: entry `from` becomes entry `to` (both counted from 0); every other
// entry keeps its order. A position beyond the table is refused.
Outcome moveEntryTo(EntryTable& table, int from, int to);

// The bytes entry `selected` holds now: read from the archive the table
// describes (Changed when it no longer does), or from the file an added
// entry comes from, under the readers' lock unless the caller holds the
// writers' lock on the archive (`held`). Conversions take them whole.
std::variant<std::vector<std::uint8_t>, Outcome> entryContent(const EntryTable& table, int selected,
                                                              const ArchiveLock* held = nullptr);
// A file's bytes, read whole, with Add's refusals: no file, a folder or
// anything else that is no regular file, a file too large for an entry.
std::variant<std::vector<std::uint8_t>, Outcome> fileContent(const std::string& path);

// Extract, up to its dialog: what makes the command stop before it asks.
Outcome extractRefusal(const EntryTable& table, int selected);
// Extract after the dialog: copies the entry's bytes to `destination`.
Outcome Extract(const EntryTable& table, int selected, const std::string& destination,
                const Progress& progress = {});

}  // namespace vorlen
