/*
 * Compares files by device and inode instead of by path, so two spellings of one file count as the
 * same. Construction reduces the archive and its listing to such ids, clashOf tests a destination
 * against them, and refusal turns the result into a warning.
 */
#include "DestinationGuard.h"

#include "ArchiveRead.h"

namespace vorlen {

namespace {

fs::FileId idOf(const fs::FileStamp& stamp) {
    fs::FileId id;
    id.device = stamp.device;
    id.inode = stamp.inode;
    return id;
}

}  // namespace

DestinationGuard::DestinationGuard(const fs::FileStamp& archive, const std::string& listingPath)
    : archive_(idOf(archive)), listing_(listingPath.empty() ? std::nullopt : fs::identify(listingPath)) {}

DestinationGuard DestinationGuard::forArchiveAt(const std::string& archivePath) {
    const auto listing = listingToRead(archivePath);
    return {fs::identify(archivePath), listing ? fs::identify(*listing) : std::nullopt};
}

// A destination without an id clashes with nothing, and an empty archive_ or listing_ matches
// nothing. The archive is tested first, so it decides if both ids are equal.
DestinationGuard::Clash DestinationGuard::clashOf(const std::optional<fs::FileId>& destination) const {
    if (!destination) return Clash::None;
    if (archive_ && *archive_ == *destination) return Clash::Archive;
    if (listing_ && *listing_ == *destination) return Clash::Listing;
    return Clash::None;
}

DestinationGuard::Clash DestinationGuard::clashOf(const fs::FileStamp& destination) const {
    return clashOf(idOf(destination));
}

Notice DestinationGuard::refusal(Clash clash) {
    switch (clash) {
        case Clash::Archive:
            return Notice::warning(msg::kDestinationIsArchive);
        case Clash::Listing:
            return Notice::warning(msg::kDestinationIsListing);
        case Clash::None:
            break;
    }
    return Notice::none();
}

}  // namespace vorlen
