#pragma once

// An archive taken apart into a folder of files and a manifest (Manifest.h),
// and put together again: unpack, then pack, writes exactly the pair that
// Open and Save As would write, whatever the folder's order and file times,
// since pack reads nothing but the manifest and the files it names.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ArchiveLock.h"
#include "EntryFiles.h"
#include "Extrai.h"
#include "Notice.h"
#include "Outcome.h"

namespace vorlen {

struct ArchiveImage;

// The entries of `image` written into `folder` in table order, each under
// its name in `names`, with one progress over the bytes of those written:
// extract-all's and unpack's one loop. `wanted` picks the entries (all when
// empty); `before` is told just before entry k is written, `after` its
// outcome, and says whether to go on. False when `after` stopped it.
struct EntryWrites {
    std::function<bool(std::size_t)> wanted;
    std::function<void(std::size_t)> before;
    std::function<bool(std::size_t, EntryFolder::Outcome)> after;
};
bool writeEntries(EntryFolder& folder, ArchiveImage& image, const std::vector<std::string>& names,
                  bool replace, const Progress& progress, const EntryWrites& hooks);

// Unpack: every entry of the archive at `archivePath` as a file of the
// folder at `folderPath` (made when missing), named as extract-all names it,
// then the manifest, written last, once the entries' files are on the
// medium. A name the manifest's own would take gets "~2". Nothing is
// written when any of these files may not be (it exists, unless `replace`;
// it is a link or no regular file; it is the archive or its listing). A
// manifest that stands there goes first, so that no manifest ever promises
// files half replaced. When a file cannot be written, the files and the
// folder this run made are taken back (files it replaced stay replaced).
// The folder is locked while it is written (a pack of it waits), and a
// destination that is no folder is refused.
struct Unpacking {
    vorlen::Outcome notice;  // Open's refusal of the archive, or the folder's
    std::string about;       // the archive or the folder the notice is about
    std::string file;        // the folder's file that stopped it
    EntryFolder::Outcome outcome = EntryFolder::Outcome::Written;
    bool done() const { return !notice && outcome == EntryFolder::Outcome::Written; }
};
Unpacking unpackArchive(const std::string& archivePath, const std::string& folderPath, bool replace,
                        const Progress& progress = {});

// Pack: the archive at `archivePath` and its listing, from the manifest of
// the folder at `folderPath`, through Save (`held`: the writers' lock on the
// archive, when the caller holds it). A file the manifest names must lie in
// the folder, reached through no link: an absolute path, a "..", or a link
// on the way is refused, and so is the manifest itself when it is a link.
// The archive must lie outside the folder, and the folder is locked, shared,
// while it is read (an unpack into it waits).
struct Packing {
    vorlen::Outcome notice;  // why nothing was written
    std::string about;       // the file it is about; "MANIFEST:LINE" for a manifest line
};
Packing packFolder(const std::string& folderPath, const std::string& archivePath,
                   const Progress& progress = {}, const ArchiveLock* held = nullptr);

}  // namespace vorlen
