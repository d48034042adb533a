/*
 * Writes a fresh listing for an archive from its header table alone, one made-up name per row. The
 * writers' lock is taken first and held to the end, so the header, the search for a listing and
 * the write belong together. Refusals come back as a notice, and kept tells that an existing
 * listing was left alone.
 */
#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "AtomicFile.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "TextLines.h"

namespace vorlen {

namespace {

// Five digits hold every entry of the largest archive, and fixed-width
// numbers keep the names in entry order when sorted.
std::string relistIdentifier(std::size_t entry, std::uint8_t code) {
    const std::string number = std::to_string(entry);
    std::string identifier = "ENTRADA_";
    // The test also guards the unsigned subtraction, which would wrap for six digits. Entry 7
    // becomes ENTRADA_00007, before any type.
    identifier.append(number.size() < 5 ? 5 - number.size() : 0, '0').append(number);
    const std::string_view type = dat::typeTextForCode(code);
    if (type != dat::typeTextForCode(0)) identifier.append("_").append(type);
    return identifier;
}

}  // namespace

Relisting relistArchive(const std::string& archivePath, bool replace) {
    Relisting result;
    const auto lock = ArchiveLock::acquire(archivePath);
    if (!lock) {
        result.notice = Outcome::busy();
        return result;
    }
    ByteFile archive = ByteFile::openExisting(archivePath);
    const dat::Header header = dat::readHeader(archive);
    archive.close();
    // An empty notice tests false and lets the work go on.
    if ((result.notice = layoutRefusal(header, archivePath))) return result;

    const auto existing = listingToRead(archivePath);
    result.listingPath = existing.value_or(dat::listingPathFor(archivePath));
    // Checked before the early return for an existing listing, so this refusal comes whether or
    // not replace is set.
    if (listingIsArchive(result.listingPath, archivePath)) {
        result.notice = Notice::warning(msg::kListingIsArchive);
        return result;
    }
    if (existing && !replace) {
        result.kept = true;
        return result;
    }
    // A rename into place needs no write permission on the file it replaces, so a read-only
    // listing has to be asked about here.
    fs::requireWritableIfExists(result.listingPath);

    std::vector<std::string> identifiers;
    identifiers.reserve(header.rows.size());
    for (std::size_t k = 0; k < header.rows.size(); ++k)
        identifiers.push_back(relistIdentifier(k, header.rows[k].code));
    AtomicFile listing(result.listingPath);
    const std::string text = joinLinesCrLf(identifiers);
    listing.file().write(text.data(), text.size());
    // Another program may have put a listing there since it was looked for.
    if (replace)
        listing.commit();
    else
        result.kept = !listing.commitIfAbsent();
    return result;
}

}  // namespace vorlen
