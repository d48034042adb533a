/*
 * Checks and carries out the commands on single table entries, and works out the size figures of
 * an archive. Edits settle every refusal first and touch the table in their last step, so a
 * refused command leaves it as it was. Commands that need an archive entry's bytes go through
 * openEntry, which opens the archive the table describes and has locateEntry check the header
 * against the table before giving a byte range. Entries that are not from the archive are read or
 * handed on from their own file.
 */
#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ByteFile.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "DestinationGuard.h"
#include "EntryEdits.h"
#include "EntryFiles.h"
#include "Failure.h"
#include "WindowCommands.h"

namespace vorlen {

// A file may report size 0 and still yield bytes, as many under /proc on Linux do. Reading one
// byte at offset 0 tells such a file from a truly empty one, which passes with size 0.
std::variant<std::int64_t, Notice> addedFileSize(ByteFile& file) {
    const std::int64_t size = file.size();
    char byte;
    if (size == 0 && file.readSomeAt(&byte, 1, 0) > 0) return Notice::warning(msg::kSizeNotReported);
    return size;
}

namespace {

// The size of the file at `path` as an added entry takes it; Add's refusal
// when it may not be added. Measured before any row changes, so that a
// refused Add changes nothing.
std::variant<std::int64_t, Notice> addableSize(const std::string& path) {
    ByteFile file = ByteFile::openExisting(path);
    const auto measured = addedFileSize(file);
    file.close();
    if (auto* refusal = std::get_if<Notice>(&measured)) return *refusal;
    // The limit itself is allowed; only a size above it is refused.
    if (std::get<std::int64_t>(measured) > dat::kMaxArchiveSize) return Notice::warning(msg::kFileTooLarge);
    return measured;
}

}  // namespace

Outcome addFile(EntryTable& table, const std::string& path) {
    const auto size = addableSize(path);
    if (auto* refusal = std::get_if<Notice>(&size)) return *refusal;
    table.appendAdded(path, dat::identifierFor(path), dat::typeTextFor(path), std::get<std::int64_t>(size));
    return Notice::none();
}

Outcome addFileAs(EntryTable& table, const std::string& path, std::string identifier, std::uint8_t code) {
    const auto size = addableSize(path);
    if (auto* refusal = std::get_if<Notice>(&size)) return *refusal;
    table.appendAddedWithCode(path, std::move(identifier), code, std::get<std::int64_t>(size));
    return Notice::none();
}

Outcome Remove(EntryTable& table, int selected) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    table.deleteEntry(selected);
    return Notice::none();
}

namespace {

// The code an entry is saved with now: its added code, its type text's, or
// for an archive-origin entry of a code with no text, the header's.
std::variant<std::uint8_t, Outcome> currentCode(const EntryTable& table, int entry, const ArchiveLock* held) {
    // A negative added code means none is recorded, so the search goes on to the type text.
    if (const int code = table.addedCodes().at(entry); code >= 0) return static_cast<std::uint8_t>(code);
    const std::uint8_t code = dat::typeCodeForText(table.ListTipo().at(entry));
    // Code 0 here means the text names no known type. An entry that is not from the archive has no
    // header row to ask, so 0 is returned as its code.
    if (code != 0 || !table.isArchiveOrigin(entry)) return code;
    auto opened = openDescribedArchive(table, table.ArquivoAtual(), held);
    if (const auto* why = std::get_if<Unavailable>(&opened)) return outcomeFor(*why);
    const dat::Header& header = std::get<DescribedArchive>(opened).header;
    // This call also guards the indexing below: it throws when the row lies beyond the header and
    // gives nothing when the row's size differs from the one the table read.
    if (!locateEntry(table, entry, header)) return Outcome::changed();
    return header.rows[static_cast<std::size_t>(table.diskRowOf(entry))].code;
}

}  // namespace

Outcome replaceEntryFile(EntryTable& table, int selected, const std::string& path, const ArchiveLock* held) {
    // A file name of no known type yields code 0, which replaceEntryFileAs takes as a request to
    // keep the entry's type.
    return replaceEntryFileAs(table, selected, path, dat::typeCodeForText(dat::typeTextFor(path)), held);
}

Outcome replaceEntryFileAs(EntryTable& table, int selected, const std::string& path, std::uint8_t code,
                           const ArchiveLock* held) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    table.ListDAT().at(selected);  // the list failure, before anything is read
    ByteFile file = ByteFile::openExisting(path);
    const auto measured = addedFileSize(file);
    // The comparison uses the stamp of the open file rather than the path, so the file measured
    // and the file compared are the same one even if the path is changed meanwhile.
    const auto clash = DestinationGuard::forArchiveAt(table.ArquivoAtual()).clashOf(file.stamp());
    file.close();
    // A clash is reported ahead of a size refusal, so choosing an archive that is also too large
    // gives the warning about the archive.
    if (clash == DestinationGuard::Clash::Archive) return Notice::warning(msg::kReplacementIsArchive);
    if (clash == DestinationGuard::Clash::Listing) return Notice::warning(msg::kReplacementIsListing);
    if (auto* refusal = std::get_if<Notice>(&measured)) return *refusal;
    const std::int64_t size = std::get<std::int64_t>(measured);
    if (size > dat::kMaxArchiveSize) return Notice::warning(msg::kFileTooLarge);
    // currentCode may have to open the archive, so it runs only after the other checks have
    // passed. If it refuses, the entry has not been changed yet.
    if (code == 0) {
        auto kept = currentCode(table, selected, held);
        if (auto* refusal = std::get_if<Outcome>(&kept)) return std::move(*refusal);
        code = std::get<std::uint8_t>(kept);
    }
    table.replaceEntry(selected, path, code, size);
    return Notice::none();
}

Outcome renameEntryTo(EntryTable& table, int selected, std::string_view typed, bool allowRepeat) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    // The value is not used; at() is called for its failure on an index outside the list, which
    // thus comes before any complaint about the text.
    table.ListDAT().at(selected);
    if (typed.empty()) return Notice::warning(msg::kEmptyIdentifier);
    // The conversion comes before the search for repeats because the table is compared in
    // Windows-1252. The match is exact, so "LOGO" and "Logo" count as different identifiers.
    const auto identifier = utf8ToCp1252Exactly(typed);
    if (!identifier || dat::breaksListing(*identifier)) return Notice::warning(msg::kIdentifierNotStorable);
    if (!allowRepeat) {
        const auto& entries = table.entries();
        // The entry itself is left out of the search, so typing its present identifier again is
        // accepted even when repeats are not allowed.
        for (int i = 0; i < table.count(); ++i)
            if (i != selected && entries[static_cast<std::size_t>(i)].identifier == *identifier)
                return Notice::warning(msg::kIdentifierTaken);
    }
    table.renameEntry(selected, *identifier);
    return Notice::none();
}

Outcome moveEntryTo(EntryTable& table, int from, int to) {
    if (from < 0) return Notice::warning(msg::kNoSelection);
    table.ListDAT().at(from);
    // The target is an index the table already has: with 5 entries, 0 to 4 are accepted and 5 is
    // refused.
    if (to < 0 || to >= table.count()) return Notice::warning(msg::kInvalidPosition);
    // Moving an entry to its own position succeeds without touching the table.
    if (from != to) table.moveEntry(from, to);
    return Notice::none();
}

// Notice::none() means the command may go on. An entry that is not from the archive is refused
// because its bytes already stand in a file of their own.
Outcome extractRefusal(const EntryTable& table, int selected) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    if (!table.isArchiveOrigin(selected)) return Notice::warning(msg::kNoNeedToExtract);
    return Notice::none();
}

// Looks the entry up by its row on disk, which need not be its position in the table once entries
// have been moved or removed. The size in the header must equal the size read for that row
// earlier; a difference gives nothing, which the callers here report as a changed archive.
std::optional<EntryRange> locateEntry(const EntryTable& table, int entry, const dat::Header& header) {
    const int row = table.diskRowOf(entry);
    // A table cut short by a failed read is no answer either way.
    if (!header.tableComplete() || static_cast<std::size_t>(row) >= header.rows.size())
        throw ioFailure(io::kReadBeyondEnd, table.ArquivoAtual());
    const std::int64_t length = table.ListLidoTamanho().at(row);
    if (header.sizeOf(static_cast<std::size_t>(row)) != length) return std::nullopt;
    return EntryRange{header.rows[static_cast<std::size_t>(row)].offset, static_cast<std::int32_t>(length)};
}

namespace {

// An archive-origin entry's bytes, ready to copy: the archive the table
// describes, opened, and where the entry lies in it; otherwise why not.
struct LocatedEntry {
    // The open archive travels with the range, so the bytes are copied from the same file whose
    // header supplied the offset.
    DescribedArchive archive;
    EntryRange range;
};
std::variant<LocatedEntry, Outcome> openEntry(const EntryTable& table, int entry,
                                              const ArchiveLock* held = nullptr) {
    auto opened = openDescribedArchive(table, table.ArquivoAtual(), held);
    if (const auto* why = std::get_if<Unavailable>(&opened)) return outcomeFor(*why);
    auto& archive = std::get<DescribedArchive>(opened);
    const auto range = locateEntry(table, entry, archive.header);
    if (!range) return Outcome::changed();
    return LocatedEntry{std::move(archive), *range};
}

}  // namespace

Outcome Extract(const EntryTable& table, int selected, const std::string& destination,
                const Progress& progress) {
    if (Outcome refusal = extractRefusal(table, selected)) return refusal;
    // This check stands before the copy because the destination may be the archive itself, and
    // writing there would destroy the source of the bytes.
    if (Notice refusal = DestinationGuard::forArchiveAt(table.ArquivoAtual()).refusalFor(destination))
        return refusal;
    auto opened = openEntry(table, selected);
    if (auto* refusal = std::get_if<Outcome>(&opened)) return std::move(*refusal);
    auto& [archive, range] = std::get<LocatedEntry>(opened);
    Extrai(archive.file, destination, range.offset, range.length, progress);
    return Notice::information(msg::kExtracted);
}

std::variant<std::vector<std::uint8_t>, Outcome> entryContent(const EntryTable& table, int selected,
                                                              const ArchiveLock* held) {
    if (table.isArchiveOrigin(selected)) {
        auto opened = openEntry(table, selected, held);
        if (auto* refusal = std::get_if<Outcome>(&opened)) return std::move(*refusal);
        auto& [archive, range] = std::get<LocatedEntry>(opened);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(range.length));
        archive.file.readExactAt(bytes.data(), bytes.size(), range.offset);
        return bytes;
    }
    // The file is read and measured afresh, so the result is what it holds now, which may differ
    // from the size noted when the entry was added.
    return fileContent(table.ListNomes().at(selected));
}

std::variant<std::vector<std::uint8_t>, Outcome> fileContent(const std::string& path) {
    ByteFile file = ByteFile::openExisting(path);
    const auto measured = addedFileSize(file);
    if (auto* refusal = std::get_if<Notice>(&measured)) return Outcome(*refusal);
    const std::int64_t size = std::get<std::int64_t>(measured);
    // The size is bounded before the buffer is made, so an oversized file is refused without
    // allocating memory for it.
    if (size > dat::kMaxArchiveSize) return Outcome(Notice::warning(msg::kFileTooLarge));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.readExactAt(bytes.data(), bytes.size(), 0);
    file.close();
    return bytes;
}

// The name depends on the type alone: "BMP" gives "$$$vtemp.BMP" for every such entry.
std::string scratchNameFor(const std::string& typeText) {
    return "$$$vtemp." + typeText;
}

ViewRequest prepareView(const EntryTable& table, int selected, const std::string& scratchFolder,
                        const std::function<void(const std::string&)>& beforeRewrite) {
    ViewRequest request;
    if (selected < 0) {
        request.notice = Notice::warning(msg::kNoSelection);
        return request;
    }
    const std::string& type = table.ListTipo().at(selected);
    request.identifier = table.ListDAT().at(selected);
    if (table.isArchiveOrigin(selected)) {
        auto opened = openEntry(table, selected);
        if (auto* refusal = std::get_if<Outcome>(&opened)) {
            request.notice = *refusal;
            return request;
        }
        auto& [archive, range] = std::get<LocatedEntry>(opened);
        request.file = scratchFolder + "/" + scratchNameFor(type);
        // A second view of the same type in the same folder reuses the first one's file, so the
        // caller gets its chance to act on that path before Extrai writes to it.
        if (beforeRewrite) beforeRewrite(request.file);
        Extrai(archive.file, request.file, range.offset, range.length);
    } else {
        request.file = table.ListNomes().at(selected);
    }
    // The file is already set here, so an unknown type returns a request with both a file and a
    // warning.
    if (type == "BMP") {
        request.show = ViewRequest::Show::Picture;
    } else if (type == "PCX") {
        request.show = ViewRequest::Show::EntryPicture;
    } else if (type == "MID" || type == "WAV") {
        request.show = ViewRequest::Show::Media;
    } else {
        request.notice = Notice::warning(msg::kUnknownType);
    }
    return request;
}

DragRequest prepareDrag(const EntryTable& table, int entry, const ScratchFolder& scratch) {
    // Folders from earlier drags go first, whatever becomes of this one, so a path returned before
    // must not be relied on after the next call.
    scratch.removeDragFolders();
    DragRequest request;
    if (entry < 0) {
        request.notice = Notice::warning(msg::kNoSelection);
        return request;
    }
    if (!table.isArchiveOrigin(entry)) {
        request.file = table.ListNomes().at(entry);
        return request;
    }
    auto opened = openEntry(table, entry);
    if (auto* refusal = std::get_if<Outcome>(&opened)) {
        request.notice = *refusal;
        return request;
    }
    auto& [archive, range] = std::get<LocatedEntry>(opened);
    // The name is made from the identifier, or from the disk row when the identifier cannot serve:
    // row 7 becomes "entry-7". Each drag has a new folder, so no repeat has to be resolved.
    const EntryName name =
        entryFileName(table.ListDAT().at(entry), table.ListTipo().at(entry), table.diskRowOf(entry)).name;
    request.file = scratch.newDragFolder() + "/" + name.full();
    Extrai(archive.file, request.file, range.offset, range.length);
    return request;
}

ArchiveFigures archiveFigures(const EntryTable& table) {
    // The empty list is passed to obtain the file name. It adds nothing to the data size, but the
    // header and total are then those of zero entries, so both are worked out again below from the
    // table's count.
    ArchiveFigures figures = archiveFigures(table.ArquivoAtual(), {});
    figures.entries = table.count();
    for (const Entry& entry : table.entries()) figures.dataSize += entry.size;
    figures.headerSize = dat::headerSize(figures.entries);
    figures.totalSize = figures.headerSize + figures.dataSize;
    return figures;
}

ArchiveFigures archiveFigures(const std::string& archivePath, std::span<const std::int32_t> sizes) {
    ArchiveFigures figures;
    figures.fileName = fs::nameOf(archivePath);
    figures.entries = static_cast<std::int64_t>(sizes.size());
    for (const std::int32_t size : sizes) figures.dataSize += size;
    figures.headerSize = dat::headerSize(figures.entries);
    figures.totalSize = figures.headerSize + figures.dataSize;
    return figures;
}

}  // namespace vorlen
