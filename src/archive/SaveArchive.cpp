#include "ArchiveCommands.h"

#include "AtomicFile.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "Failure.h"
#include "TextLines.h"

#include <numeric>
#include <optional>

namespace vorlen {

namespace {

// Large enough that a save costs little more than the disk, small enough to
// keep memory flat whatever the size of the entries.
constexpr std::size_t kCopyBuffer = 1 << 20;

struct PlannedEntry {
    int diskRow = -1;      // archive-origin: its row in the source archive
    std::string path;      // added: its file
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::uint8_t code = 0;
};

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return dat::upperAscii(a) == dat::upperAscii(b);
}

// The source archive's table, read once for every archive-origin entry.
struct SourceArchive {
    ByteFile file;
    std::int64_t size = 0;
    std::vector<dat::TableRow> rows;

    explicit SourceArchive(const std::string& path) : file(ByteFile::openExisting(path)) {
        char header[dat::kFixedHeaderSize];
        file.readExact(header, sizeof header);
        const std::size_t count = dat::readU16(header + 12);
        std::string table(count * dat::kRowSize, '\0');
        file.readExact(table.data(), table.size());
        rows = dat::parseTable(table, count);
        size = file.size();
    }
};

// Gathers the archive's bytes in one buffer, so that thousands of small
// entries cost one write per buffer rather than one each.
class ArchiveWriter {
public:
    ArchiveWriter(ByteFile& out, std::int64_t total, const Progress& progress)
        : out_(out), buffer_(kCopyBuffer), total_(total), progress_(progress) {}

    void put(const std::string& bytes) {
        out_.write(bytes.data(), bytes.size());
    }

    // Copies exactly `length` bytes from `offset` of `in`; a file that ends
    // sooner (it shrank under us) is "Read beyond end of file".
    void copy(ByteFile& in, std::int64_t offset, std::int64_t length) {
        while (length > 0) {
            if (fill_ == buffer_.size()) flush();
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(length, static_cast<std::int64_t>(buffer_.size() - fill_)));
            if (in.readSomeAt(buffer_.data() + fill_, want, offset) != want) throw ioFailure(io::kReadBeyondEnd);
            fill_ += want;
            offset += static_cast<std::int64_t>(want);
            length -= static_cast<std::int64_t>(want);
            done_ += static_cast<std::int64_t>(want);
        }
    }

    void flush() {
        out_.write(buffer_.data(), fill_);
        fill_ = 0;
        if (progress_) progress_(done_, total_);
    }

private:
    ByteFile& out_;
    std::vector<char> buffer_;
    std::size_t fill_ = 0;
    std::int64_t done_ = 0;
    std::int64_t total_;
    const Progress& progress_;
};

}  // namespace

Notice SalvaArquivo(EntryTable& table, const std::string& source, const std::string& target,
                    const Progress& progress) {
    const int n = table.count();
    if (n > dat::kMaxEntries) return Notice::warning(msg::kTooManyEntries);
    const std::string listingPath = dat::listingPathFor(target);
    if (equalIgnoringCase(listingPath, target) || fs::sameFile(listingPath, target))
        return Notice::warning(msg::kListingIsArchive);

    // Lay the archive out from what is on disk now: added files are measured
    // again, archive-origin entries are found in the source archive's table.
    std::vector<PlannedEntry> plan(static_cast<std::size_t>(n));
    std::optional<SourceArchive> archive;
    std::int64_t dataSize = 0;
    for (int i = 0; i < n; ++i) {
        PlannedEntry& entry = plan[static_cast<std::size_t>(i)];
        const std::string& type = table.ListTipo.at(i);
        entry.code = dat::typeCodeForText(type);
        if (table.isArchiveOrigin(i)) {
            if (!archive) archive.emplace(source);
            entry.diskRow = table.diskRowOf(i);
            if (static_cast<std::size_t>(entry.diskRow) >= archive->rows.size()) throw ioFailure(io::kReadBeyondEnd);
            const auto& row = archive->rows[static_cast<std::size_t>(entry.diskRow)];
            entry.offset = row.offset;
            entry.size = toInt32(table.ListLidoTamanho.at(entry.diskRow));
            if (entry.offset < 0 || entry.size < 0 || entry.offset + entry.size > archive->size)
                throw ioFailure(io::kReadBeyondEnd);
            // A code we have no text for is written back as it was.
            if (type == dat::typeTextForCode(0)) entry.code = row.code;
        } else {
            entry.path = table.ListNomes.at(i);
            ByteFile file = ByteFile::openExisting(entry.path);
            entry.size = file.size();
            file.close();
            if (entry.size > dat::kMaxArchiveSize) return Notice::warning(msg::kArchiveTooLarge);
        }
        dataSize += entry.size;
    }
    if (dat::headerSize(n) + dataSize > dat::kMaxArchiveSize) return Notice::warning(msg::kArchiveTooLarge);
    fs::requireWritableIfExists(target);
    fs::requireWritableIfExists(listingPath);

    std::vector<std::uint8_t> codes;
    std::vector<std::int32_t> sizes;
    codes.reserve(plan.size());
    sizes.reserve(plan.size());
    for (const auto& entry : plan) {
        codes.push_back(entry.code);
        sizes.push_back(static_cast<std::int32_t>(entry.size));
    }

    AtomicFile archiveOut(target);
    const std::string header = dat::layoutHeader(codes, sizes);
    ArchiveWriter writer(archiveOut.file(), dataSize, progress);
    writer.put(header);
    for (std::size_t i = 0; i < plan.size();) {
        const PlannedEntry& entry = plan[i++];
        if (entry.diskRow >= 0) {
            // Entries that still lie one after another in the source are one read.
            std::int64_t length = entry.size;
            while (i < plan.size() && plan[i].diskRow >= 0 && plan[i].offset == entry.offset + length)
                length += plan[i++].size;
            writer.copy(archive->file, entry.offset, length);
        } else {
            ByteFile in = ByteFile::openExisting(entry.path);
            writer.copy(in, 0, entry.size);
            in.close();
        }
    }
    writer.flush();
    if (archive) archive->file.close();

    AtomicFile listingOut(listingPath);
    const std::string listing = joinLinesCrLf(table.ListDAT.rows());
    listingOut.file().write(listing.data(), listing.size());

    archiveOut.finish();
    listingOut.finish();
    // The two files change together: a listing that cannot take its place
    // puts the previous archive back.
    archiveOut.commitUndoably();
    try {
        listingOut.commit();
    } catch (const Failure&) {
        try {
            archiveOut.undo();
        } catch (const Failure&) {
            // The listing's failure is the one to report.
        }
        throw;
    }

    // The table now describes the archive just written.
    std::vector<std::string> sizeTexts;
    sizeTexts.reserve(plan.size());
    for (int i = 0; i < n; ++i) {
        sizeTexts.push_back(std::to_string(sizes[static_cast<std::size_t>(i)]));
        if (table.ListTamanho.at(i) != sizeTexts.back()) table.ListTamanho.set(i, sizeTexts.back());
    }
    table.ListNomes.assign(std::vector<std::string>(static_cast<std::size_t>(n), EntryTable::kArchiveOrigin));
    table.ListLido.assign(table.ListDAT.rows());
    table.ListLidoTamanho.assign(std::move(sizeTexts));
    table.diskRows.resize(static_cast<std::size_t>(n));
    std::iota(table.diskRows.begin(), table.diskRows.end(), 0);
    table.ArquivoAtual = target;
    table.SemNome = false;
    return Notice::none();
}

}  // namespace vorlen
