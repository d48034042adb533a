/*
 * Reads an archive and its listing as one pair, and later tells whether the pair on disk is still
 * the one that was read. LeArquivo checks header, table and listing under the shared lock and
 * gathers them with their stamps and digests; openArchive hands the result to the table.
 * Afterwards confirmPair and openDescribedArchive compare the files with that record and answer
 * Busy or Changed when they cannot vouch for it.
 */
#include <algorithm>
#include <optional>

#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "Failure.h"
#include "TextLines.h"

namespace vorlen {

// The stamp is taken from the open file, before its bytes are read, so it belongs to the file that
// was read and not to one put at the path meanwhile.
std::optional<std::string> readListingText(const std::string& path, fs::FileStamp* stamp) {
    ByteFile file = ByteFile::openExisting(path);
    const fs::FileStamp opened = file.stamp();
    if (stamp) *stamp = opened;
    // A larger listing is refused, so a hostile one cannot take the memory;
    // lines are counted before any is made, so a flood of empty lines costs
    // nothing either.
    const std::int64_t size = opened.size;
    // No more than the limit is read. A larger file still passes when a Ctrl-Z lies within that
    // part, since the listing ends there.
    std::string text(static_cast<std::size_t>(std::min(size, dat::kMaxListingSize)), '\0');
    file.readExact(text.data(), text.size());
    file.close();
    // Whatever follows a Ctrl-Z is no part of the listing, however long.
    if (size > dat::kMaxListingSize && text.find('\x1A') == std::string::npos) return std::nullopt;
    return text;
}

// The exact name wins; otherwise the folder is searched without regard to ASCII case, and a single
// match is required. When "a.inc" is wanted and both "A.INC" and "a.INC" are there, the choice
// would be a guess, so nothing is returned.
std::optional<std::string> listingToRead(const std::string& archivePath) {
    const std::string wanted = dat::listingPathFor(archivePath);
    if (fs::identify(wanted)) return wanted;
    const std::string name = fs::nameOf(wanted);
    const std::string folded = dat::upperAscii(name);
    std::string match;
    int matches = 0;
    for (const auto& candidate : fs::listFolder(fs::folderOf(wanted))) {
        if (dat::upperAscii(candidate) == folded) {
            ++matches;
            match = candidate;
        }
    }
    if (matches != 1) return std::nullopt;
    // The folder part stays as the caller spelled it: "x/a.inc" loses its last 5 characters and
    // becomes "x/A.INC".
    return wanted.substr(0, wanted.size() - name.size()) + match;
}

// Paths that differ in ASCII case alone count as the same; sameFile then covers one file reached
// by different paths.
bool listingIsArchive(const std::string& listingPath, const std::string& archivePath) {
    return dat::upperAscii(listingPath) == dat::upperAscii(archivePath) ||
           fs::sameFile(listingPath, archivePath);
}

// A file that ends too early is thrown as a failure, while one that is complete but wrong is a
// warning. The order matters: the layout is judged only once the table is known to be whole.
Notice layoutRefusal(const dat::Header& header, const std::string& path) {
    if (header.leadBytes < dat::kMagic.size()) throw ioFailure(io::kReadBeyondEnd, path);
    if (!header.isArchive()) return Notice::warning(msg::kInvalidArchive);
    if (!header.tableComplete()) throw ioFailure(io::kReadBeyondEnd, path);
    if (!dat::layoutIsValid(header.rows, header.fileSize())) return Notice::warning(msg::kInvalidArchive);
    return Notice::none();
}

std::variant<ArchiveImage, Outcome> LeArquivo(const std::string& path, const ArchiveLock* held) {
    // Held until the listing has been read too, so that a writer honouring the lock cannot change
    // one half of the pair in between.
    auto lock = ArchiveLock::acquireShared(path, held);
    if (!lock) return Outcome::busy();
    const dat::Header header = dat::readHeader(lock->archive());
    if (Notice refusal = layoutRefusal(header, path)) return refusal;
    ArchiveImage image;
    image.stamp = header.stamp;

    // With no listing found, the expected path is opened all the same, so that the outcome is
    // about that name.
    image.listingPath = listingToRead(path).value_or(dat::listingPathFor(path));
    const auto listing = readListingText(image.listingPath, &image.listingStamp);
    if (!listing) return Notice::warning(msg::kListingTooLarge);
    // Identifiers and rows are matched by position, so a differing count would leave entries
    // without a name or names without an entry.
    const std::size_t count = header.count;
    if (const std::size_t lines = countLines(*listing); lines != count)
        return Notice::warning(
            msg::listingLineCount(static_cast<long long>(lines), static_cast<long long>(count)));
    image.identifiers = splitLines(*listing);
    image.tableDigest = tableDigest(header);
    image.listingDigest = listingDigest(*listing);
    image.sizes = dat::sizesFromOffsets(header.rows, header.fileSize());
    image.codes.reserve(count);
    image.offsets.reserve(count);
    // Codes and offsets follow the table's order, as the identifiers follow the listing's; index k
    // means the same entry in each.
    for (const auto& row : header.rows) {
        image.codes.push_back(row.code);
        image.offsets.push_back(row.offset);
    }
    // The entries' bytes are read from this descriptor, without the lock.
    image.archive = lock->release();
    return image;
}

Outcome openArchive(EntryTable& table, const std::string& path, const ArchiveLock* held) {
    auto result = LeArquivo(path, held);
    // A refusal returns before the table is touched, so what it held stays.
    if (auto* refusal = std::get_if<Outcome>(&result)) return std::move(*refusal);
    auto& image = std::get<ArchiveImage>(result);

    table.adoptOpenedCodes(path, std::move(image.identifiers), image.codes, image.sizes, image.pair());
    return Outcome::done();
}

// Looks at the header alone and takes no lock; a file that passes may still be refused by
// LeArquivo for its table or listing.
bool isArchiveFile(const std::string& path) {
    ByteFile file = ByteFile::openExisting(path);
    return dat::readHeader(file).isArchive();
}

Outcome outcomeFor(Unavailable why) {
    return why == Unavailable::Busy ? Outcome::busy() : Outcome::changed();
}

namespace {

// A first sieve: a stamp that differs in more than the status-change time needs no look at the
// contents.
bool sameOrOnlyStatus(const fs::FileStamp& was, const fs::FileStamp& now) {
    return was == now || onlyStatusChanged(was, now);
}

// The listing at `path` judged as describesArchive judges the archive: how
// it stands now, or nothing when it is not the listing the record describes.
std::optional<fs::FileStamp> describedListing(const PairRecord& record, const std::string& path) {
    const auto stamp = fs::stampAt(path);
    if (!stamp || *stamp == record.listing) return stamp;
    if (!onlyStatusChanged(record.listing, *stamp)) return std::nullopt;
    // The file may have been replaced since stampAt, so the opened file's own stamp is judged
    // again, and it is the one returned.
    fs::FileStamp opened;
    const auto text = readListingText(path, &opened);
    if (opened != record.listing &&
        !(onlyStatusChanged(record.listing, opened) && text && listingDigest(*text) == record.listingDigest))
        return std::nullopt;
    return opened;
}

}  // namespace

// Returns the record with its stamps brought up to date, so that the next call can settle by the
// stamps alone. Both files must pass; a missing one counts as Changed.
std::variant<PairRecord, Unavailable> confirmPair(const PairRecord& record, const std::string& path,
                                                  const ArchiveLock* held) {
    // The stamps alone settle every case but a moved status-change time.
    const auto archive = fs::stampAt(path);
    if (!archive || !sameOrOnlyStatus(record.archive, *archive)) return Unavailable::Changed;
    const auto listingPath = listingToRead(path);
    const auto listing = listingPath ? fs::stampAt(*listingPath) : std::nullopt;
    if (!listing || !sameOrOnlyStatus(record.listing, *listing)) return Unavailable::Changed;
    // Nothing moved, so the lock is not taken and a busy archive does not matter.
    if (*archive == record.archive && *listing == record.listing) return record;

    // Its header, table and listing decide, read as one snapshot.
    auto lock = ArchiveLock::acquireShared(path, held);
    if (!lock) return Unavailable::Busy;
    const dat::Header header = dat::readHeader(lock->archive());
    if (!describesArchive(record, header)) return Unavailable::Changed;
    PairRecord now = record;
    now.archive = header.stamp;
    const auto listingNow = describedListing(record, *listingPath);
    if (!listingNow) return Unavailable::Changed;
    now.listing = *listingNow;
    return now;
}

// Judges the archive alone, not its listing. A table with no described pair gets Changed.
std::variant<DescribedArchive, Unavailable> openDescribedArchive(const EntryTable& table,
                                                                 const std::string& path,
                                                                 const ArchiveLock* held) {
    auto lock = ArchiveLock::acquireShared(path, held);
    if (!lock) return Unavailable::Busy;
    DescribedArchive archive{{}, dat::readHeader(lock->archive())};
    const auto& described = table.describedPair();
    if (!described || !describesArchive(*described, archive.header)) return Unavailable::Changed;
    // The descriptor that was checked is the one handed over, so the caller reads that file even
    // if the path later names another.
    archive.file = lock->release();
    return archive;
}

}  // namespace vorlen
