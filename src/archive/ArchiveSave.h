#pragma once

// Saving: the table written as an archive and its listing, through the one
// atomic write, under the archive lock. File failures are thrown as Failure.

#include <string>

#include "ArchiveLock.h"
#include "EntryTable.h"
#include "Extrai.h"
#include "Outcome.h"

namespace vorlen {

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
Outcome SalvaArquivo(EntryTable& table, const std::string& source, const std::string& target,
                     const Progress& progress = {}, const ArchiveLock* held = nullptr);

}  // namespace vorlen
