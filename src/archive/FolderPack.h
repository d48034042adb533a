#pragma once

// An archive taken apart into a folder of files and a manifest (Manifest.h),
// and put together again: unpack, then pack, writes exactly the pair that
// Open and Save As would write, whatever the folder's order and file times,
// since pack reads nothing but the manifest and the files it names.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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

// Conversion on the way out and back, for unpack --convert and pack
// --convert. The core only moves bytes: a front hands it these, made over
// its conversion library.
struct ConversionResult {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when bytes hold the result
};
struct EntryConverter {
    // The extension (".png") an entry's file takes when it is converted,
    // judged from its type code and its bytes; empty: the entry is written
    // as it is.
    std::function<std::string(std::uint8_t code, std::span<const std::uint8_t> entry)> extensionFor;
    // Out: the converted file of an entry whose extension was given.
    std::function<ConversionResult(std::uint8_t code, std::span<const std::uint8_t> entry)> out;
    // A converted file's stamp, by which pack knows whether it was edited.
    std::function<std::string(std::span<const std::uint8_t> file)> stamp;
    // The entry's variant in words, for the manifest's reader.
    std::function<std::string(std::uint8_t code, std::span<const std::uint8_t> entry)> describe;
    // Back: an edited file in the variant of the entry's original bytes.
    std::function<ConversionResult(std::uint8_t code, std::span<const std::uint8_t> file,
                                   std::span<const std::uint8_t> original)>
        back;
};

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
// destination that is no folder is refused. With a `converter`, an entry it
// gives an extension is written converted, its bytes kept as they were in a
// hidden file beside it (".LOGO.bmp"), which the manifest names with the
// converted file's stamp; the others are written as they are.
struct Unpacking {
    vorlen::Outcome notice;  // Open's refusal of the archive, or the folder's
    std::string about;       // the archive or the folder the notice is about
    std::string file;        // the folder's file that stopped it
    EntryFolder::Outcome outcome = EntryFolder::Outcome::Written;
    bool done() const { return !notice && outcome == EntryFolder::Outcome::Written; }
};
Unpacking unpackArchive(const std::string& archivePath, const std::string& folderPath, bool replace,
                        const Progress& progress = {}, const EntryConverter* converter = nullptr);

// Pack: the archive at `archivePath` and its listing, from the manifest of
// the folder at `folderPath`, through Save (`held`: the writers' lock on the
// archive, when the caller holds it). A file the manifest names must lie in
// the folder, reached through no link: an absolute path, a "..", or a link
// on the way is refused, and so is the manifest itself when it is a link.
// The archive must lie outside the folder, and the folder is locked, shared,
// while it is read (an unpack into it waits). A converted entry's file comes
// back as its original's bytes while its stamp is the one unpack recorded,
// and through the `converter`'s back otherwise; without a converter a
// manifest with converted entries is refused.
struct Packing {
    vorlen::Outcome notice;  // why nothing was written
    std::string about;       // the file it is about; "MANIFEST:LINE" for a manifest line
};
Packing packFolder(const std::string& folderPath, const std::string& archivePath,
                   const Progress& progress = {}, const ArchiveLock* held = nullptr,
                   const EntryConverter* converter = nullptr);

}  // namespace vorlen
