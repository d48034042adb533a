#include "Commands.h"

#include <optional>
#include <span>
#include <vector>

#include "ArchiveCheck.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "CompareCommands.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "DestinationGuard.h"
#include "EditCommands.h"
#include "EntryEdits.h"
#include "EntryFiles.h"
#include "EntrySelection.h"
#include "FolderCommands.h"
#include "FolderPack.h"
#include "MountCommand.h"
#include "NameList.h"
#include "OutputText.h"
#include "WindowCommands.h"

namespace vorlen::cli {

namespace {

std::string displayed(const std::string& identifier) {
    return cp1252ToUtf8(identifier);
}

// The archive and its listing as read, without a table; nothing when the
// core refused them (and said why).
std::optional<ArchiveImage> readImage(const std::string& archive, Reporter& out) {
    auto result = LeArquivo(archive);
    if (auto* refusal = std::get_if<Outcome>(&result)) {
        out.refused(archive, *refusal);
        return std::nullopt;
    }
    return std::move(std::get<ArchiveImage>(result));
}

// The table of an archive whose writers' lock this command holds.
bool openTable(EntryTable& table, const std::string& archive, const ArchiveLock& lock, Reporter& out) {
    return !out.refused(archive, openArchive(table, archive, &lock));
}

// The archive lock for a read-modify-write, held until the command ends.
// Save through the window's code path, with the bar on a terminal.
int save(EntryTable& table, const std::string& source, const std::string& target, const ArchiveLock& lock,
         Reporter& out) {
    const Outcome saved = SalvaArquivo(table, source, target, out.progress(), &lock);
    out.finishProgress();
    return out.refused(target, saved) ? kFailure : kSuccess;
}

// Adds the files in order; the first that cannot be added stops it, named
// as the user typed it.
bool addFiles(EntryTable& table, const std::vector<std::string>& files, Reporter& out) {
    for (const auto& file : files) {
        Outcome added;
        try {
            // Added entries keep absolute paths, as the window's dialogs give
            // them: a file named "*" must never read as an entry of the archive.
            added = addFile(table, fs::absolutePath(file));
        } catch (const Failure& failure) {
            throw Failure(failure.kind(), failure.code(), failure.message(), file);
        }
        if (out.refused(file, added)) return false;
    }
    return true;
}

// The files after the archive, each -T's names where it stands among them;
// nothing when a list was refused (and said why).
std::optional<std::vector<std::string>> filesToAdd(const Arguments& args, Reporter& out) {
    std::vector<std::string> files;
    auto list = args.fileLists.begin();
    for (std::size_t k = 1; k <= args.operands.size(); ++k) {
        for (; list != args.fileLists.end() && list->position <= k; ++list) {
            NameList names = readNameList(list->path, args.has(kNull));
            if (!names.refusal.empty()) {
                out.say(list->path, names.refusal);
                return std::nullopt;
            }
            files.insert(files.end(), std::make_move_iterator(names.names.begin()),
                         std::make_move_iterator(names.names.end()));
        }
        if (k < args.operands.size()) files.push_back(args.operands[k]);
    }
    return files;
}

// True when the typed identifier picked an entry; says so when it did not.
bool found(EntrySelection::Outcome outcome, const std::string& typed, Reporter& out) {
    if (outcome == EntrySelection::Outcome::Picked) return true;
    out.say(typed, kIdNotFound);
    return false;
}

// An entry's file name, or its stand-in with a warning.
EntryName nameForEntry(const std::string& identifier, std::string_view type, std::int64_t row,
                       Reporter& out) {
    EntryFileName named = entryFileName(identifier, type, row);
    if (named.standIn)
        out.say({}, "entrada " + std::to_string(row) + ": o identificador \"" + displayed(identifier) +
                        "\" não serve como nome de arquivo; gravada como " + named.name.full());
    return std::move(named.name);
}

// ---- the commands ----

int listCommand(const Arguments& args, Reporter& out) {
    const auto image = readImage(args.operands[0], out);
    if (!image) return kFailure;
    std::string text;
    const std::size_t n = image->codes.size();
    text.reserve(n * 32 + 4);
    if (args.has(kJson)) text += n ? "[\n" : "[";
    for (std::size_t k = 0; k < n; ++k) {
        const std::string type(dat::typeTextForCode(image->codes[k]));
        const std::string size = std::to_string(image->sizes[k]);
        if (args.has(kJson)) {
            text += "  {\"id\": " + jsonString(displayed(image->identifiers[k])) +
                    ", \"type\": " + jsonString(type) + ", \"size\": " + size +
                    ", \"offset\": " + std::to_string(image->offsets[k]) + (k + 1 < n ? "},\n" : "}\n");
        } else {
            text += terminalText(displayed(image->identifiers[k])) + '\t' + type + '\t' + size + '\n';
        }
    }
    if (args.has(kJson)) text += "]\n";
    out.print(text);
    return kSuccess;
}

int infoCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const auto image = readImage(archive, out);
    if (!image) return kFailure;
    const ArchiveFigures f = archiveFigures(archive, image->sizes);
    if (args.has(kJson)) {
        out.print("{\"name\": " + jsonString(f.fileName) + ", \"entries\": " + std::to_string(f.entries) +
                  ", \"header\": " + std::to_string(f.headerSize) + ", \"data\": " +
                  std::to_string(f.dataSize) + ", \"total\": " + std::to_string(f.totalSize) + "}\n");
    } else {
        // The labels of the information window.
        out.print("Nome do Arquivo: " + terminalText(f.fileName) + "\nTotal de Arquivos: " +
                  std::to_string(f.entries) + "\nTamanho do Cabeçalho: " + std::to_string(f.headerSize) +
                  "\nTamanho dos Arquivos: " + std::to_string(f.dataSize) +
                  "\nTamanho Total: " + std::to_string(f.totalSize) + "\n");
    }
    return kSuccess;
}

int createCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    // Lists are read before the lock: a pipeline may take its time to write them.
    const auto files = filesToAdd(args, out);
    if (!files) return kFailure;
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    if (!args.has(kForce) && pairExists(archive, out)) return kFailure;
    EntryTable table;
    if (!addFiles(table, *files, out)) return kFailure;
    return save(table, std::string(), archive, *lock, out);
}

int addCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const auto files = filesToAdd(args, out);
    if (!files) return kFailure;
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    EntryTable table;
    if (!openTable(table, archive, *lock, out) || !addFiles(table, *files, out)) return kFailure;
    // An empty list adds nothing: the archive is left as it is.
    if (files->empty()) return kSuccess;
    return save(table, archive, archive, *lock, out);
}

int removeCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    EntryTable table;
    if (!openTable(table, archive, *lock, out)) return kFailure;

    // With --first each argument takes the next entry of its identifier;
    // without it, an argument given twice names the same entries again.
    const Naming naming = args.has(kFirst) ? Naming::Next : Naming::Every;
    const std::vector<std::string> identifiers = table.ListDAT().rows();  // Remove changes the table
    EntrySelection selection(identifiers);
    for (std::size_t a = 1; a < args.operands.size(); ++a)
        if (!found(selection.pick(args.operands[a], naming), args.operands[a], out)) return kFailure;
    const std::vector<std::size_t> doomed = selection.entries();
    for (auto entry = doomed.rbegin(); entry != doomed.rend(); ++entry)
        if (out.refused(archive, Remove(table, static_cast<int>(*entry)))) return kFailure;
    return save(table, archive, archive, *lock, out);
}

// Writes entry k to standard output, which must be neither the archive nor
// its listing: a shell's "1<>X.DAT" would have the entry overwrite the header.
int streamEntry(ArchiveImage& image, std::size_t k, Reporter& out) {
    ByteFile stdoutFile = ByteFile::duplicateOf(1, "-");
    const DestinationGuard pair(image.stamp, image.listingPath);
    if (out.refused("-", DestinationGuard::refusal(pair.clashOf(stdoutFile.stamp())))) return kFailure;
    copyRange(image.archive, image.offsets[k], image.sizes[k], stdoutFile);
    return kSuccess;
}

int extractCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    // One open of the archive for the table and the bytes alike.
    auto image = readImage(archive, out);
    if (!image) return kFailure;
    EntrySelection selection(image->identifiers);
    if (!found(selection.pick(args.operands[1], Naming::First), args.operands[1], out)) return kFailure;
    const std::size_t k = selection.entries().front();

    if (args.has(kOutput) && args.output == "-") return streamEntry(*image, k, out);
    if (args.has(kOutput)) {
        const std::string& output = args.output;
        if (out.refused(output, DestinationGuard::forArchiveAt(archive).refusalFor(output))) return kFailure;
        if (!args.has(kForce) && fs::somethingAt(output)) {
            out.say(output, kExists);
            return kFailure;
        }
        Extrai(image->archive, output, image->offsets[k], image->sizes[k], out.progress());
        return kSuccess;
    }
    // A name made from the identifier is outside input: written as
    // extract-all writes, in the working folder and never through a link.
    const auto row = static_cast<std::int64_t>(k);
    const EntryName name =
        nameForEntry(image->identifiers[k], dat::typeTextForCode(image->codes[k]), row, out);
    EntryFolder folder(".", image->stamp, image->listingPath);
    const auto outcome = folder.write(name.full(), image->archive, image->offsets[k], image->sizes[k],
                                      args.has(kForce), out.progress());
    folder.sync();
    return reportOutcome(outcome, name.full(), out) ? kSuccess : kFailure;
}

int extractAllCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const std::string& folderPath = args.operands[1];
    // One open of the archive for the table and every entry's bytes.
    auto image = readImage(archive, out);
    if (!image) return kFailure;
    // Nothing is written unless every identifier typed names an entry; every
    // one that names none is said.
    EntrySelection selection(image->identifiers);
    const auto typed = std::span(args.operands).subspan(2);
    if (typed.empty()) selection.pickAll();
    bool allFound = true;
    for (const auto& argument : typed)
        allFound = found(selection.pick(argument, Naming::Matching), argument, out) && allFound;
    if (!allFound) return kFailure;

    EntryFolder folder(folderPath, image->stamp, image->listingPath);
    const std::vector<std::string> names = entryFileNames(image->identifiers, image->codes);
    bool complete = true;
    EntryWrites hooks;
    hooks.wanted = [&](std::size_t k) { return selection.picked(k); };
    hooks.before = [&](std::size_t k) {
        nameForEntry(image->identifiers[k], dat::typeTextForCode(image->codes[k]),
                     static_cast<std::int64_t>(k), out);
    };
    hooks.after = [&](std::size_t k, EntryFolder::Outcome outcome) {
        complete = reportOutcome(outcome, folderPath + "/" + names[k], out) && complete;
        return true;
    };
    writeEntries(folder, *image, names, args.has(kForce), out.progress(), hooks);
    out.finishProgress();
    folder.sync();
    return complete ? kSuccess : kFailure;
}

int checkCommand(const Arguments& args, Reporter& out) {
    const CheckReport report = checkArchive(args.operands[0], args.has(kStrict));
    if (report.busy) {
        out.refused(args.operands[0], Outcome::busy());
        return kFailure;
    }
    std::string text;
    for (const auto& problem : report.problems) text += terminalText(problemText(problem)) + "\n";
    out.print(text);
    return report.problems.empty() ? kSuccess : kFailure;
}

int relistCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const Relisting relisting = relistArchive(archive, args.has(kForce));
    if (relisting.kept) {
        out.say(relisting.listingPath, kExists);
        return kFailure;
    }
    return out.refused(archive, relisting.notice) ? kFailure : kSuccess;
}

const Command kCommands[] = {
    {{"list", 1, 1, kJson}, listCommand},
    {{"info", 1, 1, kJson}, infoCommand},
    {{"create", 2, 0, kForce | kFilesFrom | kNull}, createCommand},
    {{"add", 2, 0, kFilesFrom | kNull}, addCommand},
    {{"remove", 2, 0, kFirst}, removeCommand},
    {{"replace", 3, 3, kFirst | kAt}, replaceCommand},
    {{"rename", 3, 3, kForce | kFirst | kAt}, renameCommand},
    {{"move", 3, 3, kFirst | kAt}, moveCommand},
    {{"extract", 2, 2, kOutput | kForce}, extractCommand},
    {{"extract-all", 2, 0, kForce}, extractAllCommand},
    {{"check", 1, 1, kStrict}, checkCommand},
    {{"relist", 1, 1, kForce}, relistCommand},
    {{"diff", 2, 2, kJson}, diffCommand},
    {{"textconv", 1, 1, kIds}, textconvCommand},
    {{"unpack", 2, 2, kForce}, unpackCommand},
    {{"pack", 2, 2, kForce}, packCommand},
    {{"mount", 2, 2, kForeground | kMountOptions}, mountCommand},
};

}  // namespace

std::optional<ArchiveLock> lockArchive(const std::string& archive, Reporter& out) {
    auto lock = ArchiveLock::acquire(archive);
    if (!lock) out.refused(archive, Outcome::busy());
    return lock;
}

bool pairExists(const std::string& archive, Reporter& out) {
    // The listing as Open finds it, in other letter case too: Save writes that one.
    for (const auto& path : {archive, listingToRead(archive).value_or(dat::listingPathFor(archive))}) {
        if (fs::somethingAt(path)) {
            out.say(path, kExists);
            return true;
        }
    }
    return false;
}

bool reportOutcome(EntryFolder::Outcome outcome, const std::string& shownPath, Reporter& out) {
    switch (outcome) {
        case EntryFolder::Outcome::Written:
            return true;
        case EntryFolder::Outcome::Kept:
            out.say(shownPath, kExists);
            break;
        case EntryFolder::Outcome::NotRegular:
            out.say(shownPath, "não é um arquivo comum (é um link, uma pasta...); não foi alterado.");
            break;
        case EntryFolder::Outcome::IsArchive:
            out.say(shownPath, msg::kDestinationIsArchive);
            break;
        case EntryFolder::Outcome::IsListing:
            out.say(shownPath, msg::kDestinationIsListing);
            break;
    }
    return false;
}

const Command* findCommand(const std::string& name) {
    for (const auto& command : kCommands)
        if (name == command.grammar.command) return &command;
    return nullptr;
}

}  // namespace vorlen::cli
