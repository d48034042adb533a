#include "ArchiveCommands.h"
#include "ByteFile.h"
#include "DatFormat.h"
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

EntryRange locateEntry(const EntryTable& table, int entry, const dat::Header& header) {
    const auto row = static_cast<std::size_t>(table.diskRowOf(entry));
    if (row >= header.rows.size()) throw ioFailure(io::kReadBeyondEnd, table.ArquivoAtual);
    EntryRange range;
    range.offset = header.rows[row].offset;
    range.length = toInt32(table.ListTamanho.at(entry));
    return range;
}

Notice destinationRefusal(const std::string& archivePath, const std::string& destination) {
    if (fs::sameFile(archivePath, destination)) return Notice::warning(msg::kDestinationIsArchive);
    const auto listing = listingToRead(archivePath);
    if (listing && fs::sameFile(*listing, destination)) return Notice::warning(msg::kDestinationIsListing);
    return Notice::none();
}

Notice Extract(const EntryTable& table, int selected, const std::string& destination,
               const Progress& progress) {
    if (Notice refusal = extractRefusal(table, selected)) return refusal;
    if (Notice refusal = destinationRefusal(table.ArquivoAtual, destination)) return refusal;
    auto archive = openDescribedArchive(table, table.ArquivoAtual);
    if (!archive) return Notice::warning(msg::kArchiveChanged);
    const EntryRange range = locateEntry(table, selected, archive->header);
    Extrai(archive->file, destination, range.offset, range.length, progress);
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
    const std::string& type = table.ListTipo.at(selected);
    request.identifier = table.ListDAT.at(selected);
    if (table.isArchiveOrigin(selected)) {
        auto archive = openDescribedArchive(table, table.ArquivoAtual);
        if (!archive) {
            request.notice = Notice::warning(msg::kArchiveChanged);
            return request;
        }
        request.file = scratchFolder + "/" + scratchNameFor(type);
        const EntryRange range = locateEntry(table, selected, archive->header);
        if (beforeRewrite) beforeRewrite(request.file);
        Extrai(archive->file, request.file, range.offset, range.length);
    } else {
        request.file = table.ListNomes.at(selected);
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
        request.file = table.ListNomes.at(entry);
        return request;
    }
    auto archive = openDescribedArchive(table, table.ArquivoAtual);
    if (!archive) {
        request.notice = Notice::warning(msg::kArchiveChanged);
        return request;
    }
    const EntryRange range = locateEntry(table, entry, archive->header);
    const EntryName name = fileNameFor(table.ListDAT.at(entry), table.ListTipo.at(entry))
                               .value_or(entryNameForRow(table.diskRowOf(entry)));
    request.file = scratch.newDragFolder() + "/" + name.full();
    Extrai(archive->file, request.file, range.offset, range.length);
    return request;
}

ArchiveFigures archiveFigures(const EntryTable& table) {
    ArchiveFigures figures;
    figures.fileName = dat::baseName(table.ArquivoAtual);
    figures.entries = table.count();
    for (int i = 0; i < table.count(); ++i) figures.dataSize += toInt32(table.ListTamanho.at(i));
    figures.headerSize = dat::headerSize(figures.entries);
    figures.totalSize = figures.headerSize + figures.dataSize;
    return figures;
}

}  // namespace vorlen
