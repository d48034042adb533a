#pragma once

#include <optional>
#include <string>

#include "ByteFile.h"
#include "Notice.h"

namespace vorlen {

// The archive being read and its listing, which no extraction may replace:
// a destination that is either of them, through a link or a hard link too,
// is refused. The one check for every way out (a file, a folder's entry,
// standard output).
class DestinationGuard {
public:
    // The archive as it was read, and the listing read with it (none when
    // `listingPath` is empty).
    explicit DestinationGuard(const fs::FileStamp& archive, const std::string& listingPath = {});
    // The archive at `archivePath` as it stands, and the listing Open would
    // read for it.
    static DestinationGuard forArchiveAt(const std::string& archivePath);

    enum class Clash { None, Archive, Listing };
    Clash clashOf(const std::optional<fs::FileId>& destination) const;
    // An open destination, such as standard output.
    Clash clashOf(const fs::FileStamp& destination) const;
    // The warning for a destination at `path`; none when it is neither file.
    Notice refusalFor(const std::string& path) const { return refusal(clashOf(fs::identify(path))); }
    static Notice refusal(Clash clash);

private:
    DestinationGuard(std::optional<fs::FileId> archive, std::optional<fs::FileId> listing)
        : archive_(archive), listing_(listing) {}

    std::optional<fs::FileId> archive_;
    std::optional<fs::FileId> listing_;
};

}  // namespace vorlen
