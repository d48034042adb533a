#include <optional>

#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "AtomicFile.h"
#include "ByteFile.h"
#include "CopyRange.h"
#include "DatFormat.h"
#include "Failure.h"
#include "SaveIntent.h"
#include "TextLines.h"

namespace vorlen {

namespace {

// Pieces shorter than this are gathered into one buffer, so that thousands
// of small entries cost one write per buffer rather than one each; longer
// ones are copied file to file.
constexpr std::int64_t kGatherBelow = 64 << 10;
constexpr std::size_t kGatherBuffer = 1 << 20;

struct PlannedEntry {
    int diskRow = -1;  // archive-origin: its row in the source archive
    std::string path;  // added: its file
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::uint8_t code = 0;
};

// What the new archive will hold, laid out from what is on disk now: added
// files are measured again, archive-origin entries found in the source.
struct SavePlan {
    std::vector<PlannedEntry> entries;
    std::optional<DescribedArchive> source;
    std::int64_t dataSize = 0;
    std::vector<std::uint8_t> codes() const;
    std::vector<std::int32_t> sizes() const;
};

std::vector<std::uint8_t> SavePlan::codes() const {
    std::vector<std::uint8_t> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.code);
    return out;
}

std::vector<std::int32_t> SavePlan::sizes() const {
    std::vector<std::int32_t> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(static_cast<std::int32_t>(entry.size));
    return out;
}

// Why Open would refuse the listing of these names; nothing when it reads
// them back. The one rule of every writer: pack's manifest, Add, Rename, the
// window and the mount all save through here. A name read from a listing
// may keep an LF (it reads back in its line); the new names that Rename and
// the manifest give may not (dat::breaksListing).
Notice listingRefusal(const std::vector<Entry>& entries) {
    std::int64_t size = 0;
    for (const Entry& entry : entries) {
        const std::string& identifier = entry.identifier;
        if (identifier.find_first_of("\r\x1A") != std::string::npos)
            return Notice::warning(msg::kIdentifierNotStorable);
        size += static_cast<std::int64_t>(identifier.size()) + 2;
    }
    if (size > dat::kMaxListingSize) return Notice::warning(msg::kListingWouldBeTooLarge);
    return Notice::none();
}

// The listing of the entries: each identifier followed by CR LF.
std::string listingOf(const std::vector<Entry>& entries) {
    std::size_t total = 0;
    for (const Entry& entry : entries) total += entry.identifier.size() + 2;
    std::string text;
    text.reserve(total);
    for (const Entry& entry : entries) {
        text += entry.identifier;
        text += "\r\n";
    }
    return text;
}

// Refusals that need no file of the table.
Notice refusalBeforeSaving(const EntryTable& table, const std::string& target,
                           const std::string& listingPath) {
    if (table.count() > dat::kMaxEntries) return Notice::warning(msg::kTooManyEntries);
    if (listingIsArchive(listingPath, target)) return Notice::warning(msg::kListingIsArchive);
    return listingRefusal(table.entries());
}

bool hasArchiveOrigin(const EntryTable& table) {
    for (int i = 0; i < table.count(); ++i)
        if (table.isArchiveOrigin(i)) return true;
    return false;
}

// True when `target` is the archive the table describes.
bool replacesDescribed(const EntryTable& table, const std::string& source, const std::string& target) {
    return table.describedPair() && (source == target || fs::sameFile(source, target));
}

// Why the save may not replace the pair the table describes: another program
// has changed it since (the archive, or the listing: its names would be
// written back over the other program's), and its update would be lost. A
// pair whose metadata alone changed is still the one described; the table
// takes its new stamps. `held` is the writers' lock on the target.
std::optional<Unavailable> changeOfDescribedPair(EntryTable& table, const std::string& source,
                                                 const std::string& target, const ArchiveLock& held) {
    if (!replacesDescribed(table, source, target) || !fs::stampAt(target)) return std::nullopt;
    auto confirmed = confirmPair(*table.describedPair(), target, &held);
    if (auto* why = std::get_if<Unavailable>(&confirmed)) return *why;
    table.restamp(std::get<PairRecord>(confirmed));
    return std::nullopt;
}

// Where entry `i`, of archive origin, lies in the source; false when the
// header read now disagrees with the table (see locateEntry).
bool locateInSource(const EntryTable& table, int i, const DescribedArchive& source, PlannedEntry& entry) {
    const auto range = locateEntry(table, i, source.header);
    if (!range) return false;
    entry.diskRow = table.diskRowOf(i);
    entry.offset = range->offset;
    entry.size = range->length;
    // A code we have no text for is written back as it was.
    if (table.ListTipo().at(i) == dat::typeTextForCode(0))
        entry.code = source.header.rows[static_cast<std::size_t>(entry.diskRow)].code;
    return true;
}

// Lays the archive out; a warning when it cannot be saved as it stands.
// `held` is the writers' lock on the target.
std::variant<SavePlan, Outcome> planSave(EntryTable& table, const std::string& source,
                                         const std::string& target, const ArchiveLock& held) {
    SavePlan plan;
    const int n = table.count();
    if (const auto why = changeOfDescribedPair(table, source, target, held)) return outcomeFor(*why);
    // Archive-origin bytes come only from the archive the table describes.
    if (hasArchiveOrigin(table)) {
        auto described =
            openDescribedArchive(table, source, replacesDescribed(table, source, target) ? &held : nullptr);
        if (const auto* why = std::get_if<Unavailable>(&described)) return outcomeFor(*why);
        plan.source = std::move(std::get<DescribedArchive>(described));
    }
    plan.entries.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        PlannedEntry& entry = plan.entries[static_cast<std::size_t>(i)];
        entry.code = dat::typeCodeForText(table.ListTipo().at(i));
        if (const int code = table.addedCodes().at(i); code >= 0)
            entry.code = static_cast<std::uint8_t>(code);
        if (table.isArchiveOrigin(i)) {
            if (!locateInSource(table, i, *plan.source, entry)) return Outcome::changed();
        } else {
            entry.path = table.ListNomes().at(i);
            ByteFile file = ByteFile::openExisting(entry.path);
            const auto measured = addedFileSize(file);
            file.close();
            if (auto* refusal = std::get_if<Notice>(&measured)) return *refusal;
            entry.size = std::get<std::int64_t>(measured);
            if (entry.size > dat::kMaxArchiveSize) return Notice::warning(msg::kArchiveTooLarge);
        }
        plan.dataSize += entry.size;
    }
    if (dat::headerSize(n) + plan.dataSize > dat::kMaxArchiveSize)
        return Notice::warning(msg::kArchiveTooLarge);
    return plan;
}

// Writes the archive's bytes: small pieces gathered into whole-buffer
// writes, long ones copied file to file.
class ArchiveWriter {
public:
    ArchiveWriter(ByteFile& out, std::int64_t total, const Progress& progress)
        : out_(out), total_(total), progress_(progress) {
        buffer_.reserve(kGatherBuffer);
    }

    void put(const std::string& bytes) { out_.write(bytes.data(), bytes.size()); }

    // Exactly `length` bytes from `offset` of `in`; a file that ends sooner
    // (it shrank under us) is "Read beyond end of file".
    void copy(ByteFile& in, std::int64_t offset, std::int64_t length) {
        if (length < kGatherBelow) {
            if (buffer_.size() + static_cast<std::size_t>(length) > kGatherBuffer) flush();
            const std::size_t at = buffer_.size();
            buffer_.resize(at + static_cast<std::size_t>(length));
            in.readExactAt(buffer_.data() + at, static_cast<std::size_t>(length), offset);
            done_ += length;
            return;
        }
        flush();
        const std::int64_t before = done_;
        copyRange(in, offset, length, out_,
                  [&](std::int64_t moved, std::int64_t) { report(before + moved); });
        done_ += length;
    }

    void flush() {
        out_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
        report(done_);
    }

private:
    void report(std::int64_t done) {
        if (progress_) progress_(done, total_);
    }

    ByteFile& out_;
    std::vector<char> buffer_;
    std::int64_t done_ = 0;
    std::int64_t total_;
    const Progress& progress_;
};

// The digest of the header and table that writeArchive writes.
std::uint64_t writtenTableDigest(const std::string& header) {
    return tableDigest(dat::parseHeader(header, {}));
}

void writeArchive(SavePlan& plan, const std::string& header, ByteFile& out, const Progress& progress) {
    ArchiveWriter writer(out, plan.dataSize, progress);
    writer.put(header);
    const auto& entries = plan.entries;
    for (std::size_t i = 0; i < entries.size();) {
        const PlannedEntry& entry = entries[i++];
        if (entry.diskRow >= 0) {
            // Entries that still lie one after another in the source are one copy.
            std::int64_t length = entry.size;
            while (i < entries.size() && entries[i].diskRow >= 0 &&
                   entries[i].offset == entry.offset + length)
                length += entries[i++].size;
            writer.copy(plan.source->file, entry.offset, length);
        } else {
            ByteFile in = ByteFile::openExisting(entry.path);
            writer.copy(in, 0, entry.size);
            in.close();
        }
    }
    writer.flush();
}

// True when the archive on disk already holds what the save would put in
// it: the target is the archive the table describes, and every entry comes
// from it at its own row, with its code. A rename, or a move that puts
// entries back, changes only the listing, and the archive stays as it is,
// its header too where Save would lay it out otherwise (a reserved field
// not 0, bytes before the data): the entries are all the archive is for.
bool archiveAlreadyWritten(const EntryTable& table, const SavePlan& plan, const std::string& source,
                           const std::string& target) {
    if (!plan.source || !replacesDescribed(table, source, target)) return false;
    const dat::Header& header = plan.source->header;
    if (!header.tableComplete() || header.rows.size() != plan.entries.size()) return false;
    for (std::size_t i = 0; i < plan.entries.size(); ++i)
        if (plan.entries[i].diskRow != static_cast<int>(i) || plan.entries[i].code != header.rows[i].code)
            return false;
    return true;
}

bool sameFolder(const fs::Folder& a, const fs::Folder& b) {
    return a.descriptor() == b.descriptor() || a.identify(".") == b.identify(".");
}

// How the record knows a new file again: what it was written as, and how
// much of its start (`start`) to compare.
IntendedFile intendedFile(const AtomicFile& file, const fs::Folder& recordFolder, const std::string& start) {
    const fs::FileStamp written = file.written();
    IntendedFile intended;
    if (!sameFolder(file.folder(), recordFolder)) intended.folder = fs::absolutePath(file.folder().path());
    intended.target = file.targetName();
    intended.temporary = file.temporaryName();
    intended.inode = written.inode;
    intended.size = written.size;
    intended.checkedLength = static_cast<std::int64_t>(start.size());
    intended.check = intentCheck(start.data(), start.size());
    return intended;
}

// The two files change in one step (see SaveIntent.h): once both are
// durable, a record of the intent is, and only then is either renamed into
// place. A listing that cannot take its place puts the previous archive
// back. The new archive is locked before it takes its place, so that the
// next writer or reader waits for the listing too.
void commitPair(AtomicFile& archive, const std::string& header, AtomicFile& listing,
                const std::string& listingText) {
    archive.finish();
    listing.finish();
    // The temporary names must be durable before a record that names them:
    // the record's own flush of its folder makes those beside it durable.
    if (!sameFolder(listing.folder(), archive.folder())) listing.folder().sync();
    IntentRecord record = IntentRecord::declare(archive.folder(), archive.targetName(),
                                                {intendedFile(archive, archive.folder(), header),
                                                 intendedFile(listing, archive.folder(), listingText)});
    try {
        archive.lockNewFile();
        archive.commitUndoably();
    } catch (const Failure&) {
        // Nothing was renamed: the pair stands as it was. A record that
        // cannot go names new files that go with us, and is dropped.
        try {
            record.settle();
        } catch (const Failure&) {
        }
        throw;
    }
    try {
        listing.commit();
    } catch (const Failure&) {
        try {
            archive.undo();
            record.settle();
        } catch (const Failure&) {
            // The listing's failure is the one to report; a record that
            // stays has the next reader finish the save rather than leave
            // a new archive beside the old listing.
        }
        throw;
    }
    // Both stand in place: the save is done, whatever becomes of the record
    // (one left behind is found with both files in place and dropped).
    try {
        record.settle();
    } catch (const Failure&) {
    }
}

}  // namespace

Outcome SalvaArquivo(EntryTable& table, const std::string& source, const std::string& target,
                     const Progress& progress, const ArchiveLock* held) {
    // The listing Open would read, in whatever letter case it stands: a
    // second one beside it would be a stale name list.
    const std::string listingPath = listingToRead(target).value_or(dat::listingPathFor(target));
    if (Notice refusal = refusalBeforeSaving(table, target, listingPath)) return refusal;

    std::optional<ArchiveLock> ownLock;
    if (!held) {
        ownLock = ArchiveLock::acquire(target);
        if (!ownLock) return Outcome::busy();
    }
    auto planned = planSave(table, source, target, held ? *held : *ownLock);
    if (auto* refusal = std::get_if<Outcome>(&planned)) return std::move(*refusal);
    SavePlan& plan = std::get<SavePlan>(planned);
    fs::requireWritableIfExists(listingPath);

    std::vector<std::int64_t> sizes;
    sizes.reserve(plan.entries.size());
    for (const PlannedEntry& entry : plan.entries) sizes.push_back(entry.size);
    const std::string listing = listingOf(table.entries());

    if (archiveAlreadyWritten(table, plan, source, target)) {
        // The archive stays as it is, its inode and times too; the lock held
        // keeps readers from the pair until the listing has taken its place.
        const fs::FileStamp archiveStamp = plan.source->header.stamp;
        plan.source->file.close();
        AtomicFile listingOut(listingPath);
        listingOut.file().write(listing.data(), listing.size());
        listingOut.finish();
        listingOut.commit();
        table.adoptSaved(
            target, sizes,
            {archiveStamp, listingOut.stamp(), tableDigest(plan.source->header), listingDigest(listing)});
        return Notice::none();
    }

    fs::requireWritableIfExists(target);
    AtomicFile archiveOut(target);
    const std::string header = dat::layoutHeader(plan.codes(), plan.sizes());
    writeArchive(plan, header, archiveOut.file(), progress);
    if (plan.source) plan.source->file.close();
    AtomicFile listingOut(listingPath);
    listingOut.file().write(listing.data(), listing.size());

    commitPair(archiveOut, header, listingOut, listing);
    table.adoptSaved(
        target, sizes,
        {archiveOut.stamp(), listingOut.stamp(), writtenTableDigest(header), listingDigest(listing)});
    return Notice::none();
}

}  // namespace vorlen
