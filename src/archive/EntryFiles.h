#pragma once

// Turning entries back into files in a folder, for vorlen-dat's extract and
// extract-all. Identifiers come from a listing file, which is outside input,
// so every name is checked before use and every file is made inside the
// folder without following links.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ByteFile.h"
#include "CopyRange.h"
#include "DestinationGuard.h"
#include "Extrai.h"

namespace vorlen {

class AtomicFile;

// A file name in UTF-8, split where a repeat would get its "~2".
struct EntryName {
    std::string stem;       // "LOGO"
    std::string extension;  // ".bmp", or empty
    std::string full() const { return stem + extension; }
};

// The name an entry is extracted to: the identifier (Windows-1252) in UTF-8,
// with a final "_" + type text turned back into "." + type text in lower
// case. Nothing when the identifier cannot be a file name: empty, "." or
// "..", holding "/", "\", NUL or a control byte, or too long.
std::optional<EntryName> fileNameFor(std::string_view identifier, std::string_view typeText);

// The stand-in for an identifier that cannot be a file name.
EntryName entryNameForRow(std::int64_t row);

// Hands out each name once: a repeat becomes "LOGO~2.bmp", "LOGO~3.bmp"...
class NameBook {
public:
    std::string claim(const EntryName& name);

private:
    std::set<std::string> taken_;
};

// The name of entry `row`'s file: fileNameFor's, or the row's stand-in
// (`standIn`) when the identifier cannot be a file name.
struct EntryFileName {
    EntryName name;
    bool standIn = false;
};
EntryFileName entryFileName(std::string_view identifier, std::string_view typeText, std::int64_t row);

// The names of the files of an archive's entries in one folder, in table
// order, as extract-all, unpack and the mount give them: each entry's
// entryFileName, a repeat made unique by NameBook, after the names
// `claimedFirst` (unpack's manifest). Every entry claims its name, so that
// an entry gets the same one whichever others are written with it.
// `extensions`, where it holds a non-empty one for entry k, gives that
// entry's file that extension instead of its type's (a converted entry's
// ".png").
std::vector<std::string> entryFileNames(const std::vector<std::string>& identifiers,
                                        const std::vector<std::uint8_t>& codes,
                                        const std::vector<EntryName>& claimedFirst = {},
                                        const std::vector<std::string>& extensions = {});

// A folder that entries are written into, held open so that every file is
// made relative to it: a name can never reach outside it, and a link planted
// in it is never followed. The folder itself is the one the user named,
// links in that path followed, as tar -C follows them.
class EntryFolder {
public:
    // Opens the folder, making it first when it does not exist. The archive
    // being read and its listing are never replaced.
    EntryFolder(const std::string& path, const fs::FileStamp& archive, const std::string& listingPath);

    enum class Outcome { Written, Kept, NotRegular, IsArchive, IsListing };

    // Copies `length` bytes from `offset` of `source` into the file `name`,
    // through the one atomic write. An existing file is kept unless
    // `replace`; a link or anything else that is no regular file, the
    // archive and its listing are never touched.
    Outcome write(const std::string& name, ByteFile& source, std::int64_t offset, std::int64_t length,
                  bool replace, const Progress& progress = {});
    // The same for bytes in memory.
    Outcome write(const std::string& name, std::string_view bytes, bool replace);

    // Why `name` may not be written, if it may not: what write() would say
    // before it writes anything.
    std::optional<Outcome> refusal(const std::string& name, bool replace) const;
    // What stands at `name`, links not followed.
    std::optional<fs::FileId> identify(const std::string& name) const { return folder_.identify(name); }
    // Takes back a file this folder's writer made.
    void remove(const std::string& name) const { folder_.remove(name); }
    // The folder itself, held open.
    const fs::Folder& folder() const { return folder_; }

    // From now on files are not flushed one by one; sync() flushes them all.
    void deferSync() { deferSync_ = true; }
    // Makes the files and renames durable.
    void sync() const;

private:
    Outcome commit(AtomicFile& out, bool replace) const;

    fs::Folder folder_;
    DestinationGuard pair_;
    bool deferSync_ = false;
};

}  // namespace vorlen
