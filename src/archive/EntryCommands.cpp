#include "ArchiveCommands.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "DestinationGuard.h"
#include "EntryFiles.h"
#include "Failure.h"

namespace vorlen {

Notice addFile(EntryTable& table, const std::string& path) {
    // Measured before any row is appended, so a failed Add changes nothing.
    ByteFile file = ByteFile::openExisting(path);
    const std::int64_t size = file.size();
    file.close();
    if (size > dat::kMaxArchiveSize) return Notice::warning(msg::kFileTooLarge);
    table.appendAdded(path, dat::identifierFor(path), dat::typeTextFor(path), size);
    return Notice::none();
}

Notice Remove(EntryTable& table, int selected) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    table.deleteEntry(selected);
    return Notice::none();
}

Notice extractRefusal(const EntryTable& table, int selected) {
    if (selected < 0) return Notice::warning(msg::kNoSelection);
    if (!table.isArchiveOrigin(selected)) return Notice::warning(msg::kNoNeedToExtract);
    return Notice::none();
}

std::optional<EntryRange> locateEntry(const EntryTable& table, int entry, const dat::Header& header) {
    const int row = table.diskRowOf(entry);
    // A table cut short by a failed read is no answer either way.
    if (!header.tableComplete() || static_cast<std::size_t>(row) >= header.rows.size())
        throw ioFailure(io::kReadBeyondEnd, table.ArquivoAtual());
    const std::int32_t length = toInt32(table.ListLidoTamanho().at(row));
    if (header.sizeOf(static_cast<std::size_t>(row)) != length) return std::nullopt;
    return EntryRange{header.rows[static_cast<std::size_t>(row)].offset, length};
}

Notice Extract(const EntryTable& table, int selected, const std::string& destination,
               const Progress& progress) {
    if (Notice refusal = extractRefusal(table, selected)) return refusal;
    if (Notice refusal = DestinationGuard::forArchiveAt(table.ArquivoAtual()).refusalFor(destination))
        return refusal;
    auto archive = openDescribedArchive(table, table.ArquivoAtual());
    const auto range = archive ? locateEntry(table, selected, archive->header) : std::nullopt;
    if (!range) return Notice::warning(msg::kArchiveChanged);
    Extrai(archive->file, destination, range->offset, range->length, progress);
    return Notice::information(msg::kExtracted);
}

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
        auto archive = openDescribedArchive(table, table.ArquivoAtual());
        const auto range = archive ? locateEntry(table, selected, archive->header) : std::nullopt;
        if (!range) {
            request.notice = Notice::warning(msg::kArchiveChanged);
            return request;
        }
        request.file = scratchFolder + "/" + scratchNameFor(type);
        if (beforeRewrite) beforeRewrite(request.file);
        Extrai(archive->file, request.file, range->offset, range->length);
    } else {
        request.file = table.ListNomes().at(selected);
    }
    if (type == "BMP") {
        request.show = ViewRequest::Show::Picture;
    } else if (type == "PCX") {
        request.notice = Notice::warning(msg::kNoPcx);
    } else if (type == "MID" || type == "WAV") {
        request.show = ViewRequest::Show::Media;
    } else {
        request.notice = Notice::warning(msg::kUnknownType);
    }
    return request;
}

DragRequest prepareDrag(const EntryTable& table, int entry, const ScratchFolder& scratch) {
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
    auto archive = openDescribedArchive(table, table.ArquivoAtual());
    const auto range = archive ? locateEntry(table, entry, archive->header) : std::nullopt;
    if (!range) {
        request.notice = Notice::warning(msg::kArchiveChanged);
        return request;
    }
    const EntryName name = fileNameFor(table.ListDAT().at(entry), table.ListTipo().at(entry))
                               .value_or(entryNameForRow(table.diskRowOf(entry)));
    request.file = scratch.newDragFolder() + "/" + name.full();
    Extrai(archive->file, request.file, range->offset, range->length);
    return request;
}

ArchiveFigures archiveFigures(const EntryTable& table) {
    std::vector<std::int32_t> sizes;
    sizes.reserve(static_cast<std::size_t>(table.count()));
    for (int i = 0; i < table.count(); ++i) sizes.push_back(toInt32(table.ListTamanho().at(i)));
    return archiveFigures(table.ArquivoAtual(), sizes);
}

ArchiveFigures archiveFigures(const std::string& archivePath, std::span<const std::int32_t> sizes) {
    ArchiveFigures figures;
    figures.fileName = dat::baseName(archivePath);
    figures.entries = static_cast<std::int64_t>(sizes.size());
    for (const std::int32_t size : sizes) figures.dataSize += size;
    figures.headerSize = dat::headerSize(figures.entries);
    figures.totalSize = figures.headerSize + figures.dataSize;
    return figures;
}

}  // namespace vorlen
