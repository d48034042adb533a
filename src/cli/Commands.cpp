#include "Commands.h"

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "ArchiveCheck.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "AtomicFile.h"
#include "CompareCommands.h"
#include "Conversion.h"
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
#include "ScratchFolder.h"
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

// Entry k's bytes, read whole: what a conversion takes.
std::vector<std::uint8_t> readEntry(ArchiveImage& image, std::size_t k) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image.sizes[k]));
    image.archive.readExactAt(bytes.data(), bytes.size(), image.offsets[k]);
    return bytes;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// What a MID becomes when extracted: a WAV when the file asked for is one,
// a FLAC otherwise.
OutForm musicFormFor(const std::string& output) {
    std::string lower = output;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".wav") ? OutForm::Wav : OutForm::Flac;
}

// Says why entry k was not converted.
void sayNotConverted(const ArchiveImage& image, std::size_t k, const std::string& why, Reporter& out) {
    out.say(displayed(image.identifiers[k]), "não foi convertida: " + why);
}

// ---- the commands ----

// Entry k's variant as a JSON object, when it is a picture or a sound.
std::string variantJson(ArchiveImage& image, std::size_t k) {
    const std::uint8_t code = image.codes[k];
    if (code != 1 && code != 2 && code != 4) return {};
    return variantJsonOf(code, readEntry(image, k));
}

int listCommand(const Arguments& args, Reporter& out) {
    auto image = readImage(args.operands[0], out);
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
                    ", \"offset\": " + std::to_string(image->offsets[k]);
            if (const std::string variant = variantJson(*image, k); !variant.empty())
                text += ", \"variant\": " + variant;
            text += k + 1 < n ? "},\n" : "}\n";
        } else {
            text += terminalText(displayed(image->identifiers[k])) + '\t' + type + '\t' + size + '\n';
        }
    }
    if (args.has(kJson)) text += "]\n";
    out.print(text);
    return kSuccess;
}

// info DAT ID: the entry's identifier, type, size, offset and variant.
int entryInfo(const Arguments& args, ArchiveImage& image, Reporter& out) {
    EntrySelection selection(image.identifiers);
    if (!found(selection.pick(args.operands[1], Naming::First), args.operands[1], out)) return kFailure;
    const std::size_t k = selection.entries().front();
    const std::string type(dat::typeTextForCode(image.codes[k]));
    const std::vector<std::uint8_t> bytes = image.codes[k] >= 1 && image.codes[k] <= 4 && image.codes[k] != 3
                                                ? readEntry(image, k)
                                                : std::vector<std::uint8_t>{};
    if (args.has(kJson)) {
        std::string text = "{\"id\": " + jsonString(displayed(image.identifiers[k])) +
                           ", \"type\": " + jsonString(type) +
                           ", \"size\": " + std::to_string(image.sizes[k]) +
                           ", \"offset\": " + std::to_string(image.offsets[k]);
        if (const std::string variant = variantJsonOf(image.codes[k], bytes); !variant.empty())
            text += ", \"variant\": " + variant;
        out.print(text + "}\n");
        return kSuccess;
    }
    std::string text = "Identificador: " + terminalText(displayed(image.identifiers[k])) + "\nTipo: " + type +
                       "\nTamanho: " + std::to_string(image.sizes[k]) +
                       "\nPosição no arquivo: " + std::to_string(image.offsets[k]) + "\n";
    if (const std::string variant = describeVariant(image.codes[k], bytes); !variant.empty())
        text += "Variante: " + variant + "\n";
    out.print(text);
    return kSuccess;
}

int infoCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    auto image = readImage(archive, out);
    if (!image) return kFailure;
    if (args.operands.size() == 2) return entryInfo(args, *image, out);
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

// The path with its file's extension replaced by `type` in lower case.
std::string withExtension(const std::string& path, std::string_view type) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    std::string out =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    out += '.';
    for (const char c : type) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The entry whose variant a converted file takes: --like's, or else the
// first of the entries of `code` that share the variant most of them share;
// -1 when the archive has none of that type.
std::variant<int, Outcome> modelEntry(const EntryTable& table, std::uint8_t code, const Arguments& args,
                                      const ArchiveLock& lock, Reporter& out) {
    const int n = table.ListDAT().count();
    if (args.has(kLike)) {
        const std::string wanted = utf8ToCp1252(args.like);
        for (int k = 0; k < n; ++k)
            if (table.ListDAT().at(k) == wanted) return k;
        out.say(args.like, kIdNotFound);
        return Outcome(Notice::none());
    }
    std::vector<std::pair<std::string, int>> kinds;  // a variant's key, its first entry
    std::map<std::string, int> counts;
    for (int k = 0; k < n; ++k) {
        if (dat::typeCodeForText(table.ListTipo().at(k)) != code) continue;
        auto content = entryContent(table, k, &lock);
        if (auto* refusal = std::get_if<Outcome>(&content)) return std::move(*refusal);
        const std::string key = variantKey(code, std::get<std::vector<std::uint8_t>>(content));
        if (key.empty()) continue;
        if (counts[key]++ == 0) kinds.emplace_back(key, k);
    }
    int best = -1, most = 0;
    for (const auto& [key, first] : kinds)
        if (counts[key] > most) most = counts[key], best = first;
    return best;
}

// add --convert: each file converted into the variant of the entry --like
// names, or the one most entries of its type share, or a 24-bit BMP or a
// 16-bit WAV in an archive with none; named after the file with the stored
// format's extension (logo.png becomes LOGO_BMP).
int addConverted(const Arguments& args, const std::vector<std::string>& files, EntryTable& table,
                 const std::string& archive, const ArchiveLock& lock, Reporter& out) {
    const auto request = conversionRequest(args, out);
    if (!request) return kUsage;
    ScratchFolder scratch;
    int made = 0;
    // Each type's model is found once, among the entries the archive had.
    std::map<std::uint8_t, std::variant<int, Outcome>> models;
    for (const auto& file : files) {
        const auto bytes = readConvertible(file, out);
        if (!bytes) return kFailure;
        std::uint8_t code = mediaCodeOf(*bytes);
        if (code == 0) {
            out.say(file, "não foi convertido: no decoder reads this file");
            return kFailure;
        }
        const std::uint8_t kind = args.has(kLike) ? 0 : code;
        if (!models.contains(kind)) models.emplace(kind, modelEntry(table, kind, args, lock, out));
        const auto& model = models.at(kind);
        if (const auto* refusal = std::get_if<Outcome>(&model)) {
            if (*refusal) out.refused(archive, *refusal);
            return kFailure;
        }
        ConversionResult converted;
        if (const int like = std::get<int>(model); like >= 0) {
            const std::uint8_t likeCode = dat::typeCodeForText(table.ListTipo().at(like));
            auto content = entryContent(table, like, &lock);
            if (auto* refusal = std::get_if<Outcome>(&content))
                return out.refused(archive, *refusal), kFailure;
            converted = convertLike(likeCode, *bytes, std::get<std::vector<std::uint8_t>>(content), *request);
            code = likeCode;
        } else {
            converted = convertNew(*bytes, *request, code);
        }
        if (!converted.error.empty()) {
            out.say(file, "não foi convertido: " + converted.error);
            return kFailure;
        }
        const std::string path = writeScratch(scratch, "add-" + std::to_string(made++), converted.bytes);
        // The identifier Add gives the file, with the stored format's extension.
        const std::string named = withExtension(file, dat::typeTextForCode(code));
        if (out.refused(file, addFileAs(table, path, dat::identifierFor(named), code))) return kFailure;
    }
    if (files.empty()) return kSuccess;
    return save(table, archive, archive, lock, out);
}

int addCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const auto files = filesToAdd(args, out);
    if (!files) return kFailure;
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    EntryTable table;
    if (!openTable(table, archive, *lock, out)) return kFailure;
    if (args.has(kConvert)) return addConverted(args, *files, table, archive, *lock, out);
    if (!addFiles(table, *files, out)) return kFailure;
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

// extract --convert: the entry converted, to -o's file, to standard output,
// or to its name in the working folder with the new extension. An entry
// that does not convert is extracted as it is.
int extractConverted(const Arguments& args, ArchiveImage& image, std::size_t k, Reporter& out) {
    const auto request = conversionRequest(args, out);
    if (!request) return kUsage;
    std::vector<std::uint8_t> bytes = readEntry(image, k);
    const OutForm form =
        outFormFor(image.codes[k], bytes, musicFormFor(args.has(kOutput) ? args.output : ""));
    if (form != OutForm::Raw) {
        ConversionResult converted = convertOut(form, bytes, *request);
        if (!converted.error.empty()) {
            sayNotConverted(image, k, converted.error, out);
            return kFailure;
        }
        bytes = std::move(converted.bytes);
    }
    if (args.has(kOutput) && args.output == "-") {
        ByteFile stdoutFile = ByteFile::duplicateOf(1, "-");
        const DestinationGuard pair(image.stamp, image.listingPath);
        if (out.refused("-", DestinationGuard::refusal(pair.clashOf(stdoutFile.stamp())))) return kFailure;
        stdoutFile.write(bytes.data(), bytes.size());
        return kSuccess;
    }
    if (args.has(kOutput)) {
        const std::string& output = args.output;
        const DestinationGuard pair(image.stamp, image.listingPath);
        if (out.refused(output, pair.refusalFor(output))) return kFailure;
        if (!args.has(kForce) && fs::somethingAt(output)) {
            out.say(output, kExists);
            return kFailure;
        }
        AtomicFile file(output);
        file.file().write(bytes.data(), bytes.size());
        file.finish();
        file.commit();
        return kSuccess;
    }
    EntryName name = nameForEntry(image.identifiers[k], dat::typeTextForCode(image.codes[k]),
                                  static_cast<std::int64_t>(k), out);
    if (form != OutForm::Raw) name.extension = extensionOf(form);
    EntryFolder folder(".", image.stamp, image.listingPath);
    const auto outcome = folder.write(name.full(), asText(bytes), args.has(kForce));
    folder.sync();
    return reportOutcome(outcome, name.full(), out) ? kSuccess : kFailure;
}

int extractCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    // One open of the archive for the table and the bytes alike.
    auto image = readImage(archive, out);
    if (!image) return kFailure;
    EntrySelection selection(image->identifiers);
    if (!found(selection.pick(args.operands[1], Naming::First), args.operands[1], out)) return kFailure;
    const std::size_t k = selection.entries().front();
    if (args.has(kConvert)) return extractConverted(args, *image, k, out);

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

// extract-all --convert: every entry picked, each converted where it
// converts, named as extract-all names it with the new extension. An entry
// that should convert and does not is said and not written; the others are.
int extractAllConverted(const Arguments& args, ArchiveImage& image, const EntrySelection& selection,
                        EntryFolder& folder, Reporter& out) {
    const auto request = conversionRequest(args, out);
    if (!request) return kUsage;
    // Every entry's form, picked or not, so that each gets the same name
    // whichever others are extracted with it. The form is judged from the
    // entry's first bytes, which hold every header it reads.
    constexpr std::size_t kHead = 64 * 1024;
    const std::size_t n = image.codes.size();
    std::vector<OutForm> forms(n, OutForm::Raw);
    std::vector<std::string> extensions(n);
    std::vector<std::uint8_t> head;
    for (std::size_t k = 0; k < n; ++k) {
        if (image.codes[k] < 1 || image.codes[k] > 4) continue;
        head.resize(std::min<std::size_t>(static_cast<std::size_t>(image.sizes[k]), kHead));
        image.archive.readExactAt(head.data(), head.size(), image.offsets[k]);
        forms[k] = outFormFor(image.codes[k], head, OutForm::Flac);
        extensions[k] = extensionOf(forms[k]);
    }
    const std::vector<std::string> names = entryFileNames(image.identifiers, image.codes, {}, extensions);
    std::int64_t total = 0, before = 0;
    for (std::size_t k = 0; k < n; ++k) total += selection.picked(k) ? image.sizes[k] : 0;
    const Progress progress = out.progress();
    bool complete = true;
    for (std::size_t k = 0; k < n; ++k) {
        if (!selection.picked(k)) continue;
        nameForEntry(image.identifiers[k], dat::typeTextForCode(image.codes[k]), static_cast<std::int64_t>(k),
                     out);
        EntryFolder::Outcome outcome;
        if (forms[k] == OutForm::Raw) {
            outcome =
                folder.write(names[k], image.archive, image.offsets[k], image.sizes[k], args.has(kForce));
        } else {
            const ConversionResult converted = convertOut(forms[k], readEntry(image, k), *request);
            if (!converted.error.empty()) {
                sayNotConverted(image, k, converted.error, out);
                complete = false;
                before += image.sizes[k];
                continue;
            }
            outcome = folder.write(names[k], asText(converted.bytes), args.has(kForce));
        }
        complete = reportOutcome(outcome, args.operands[1] + "/" + names[k], out) && complete;
        before += image.sizes[k];
        if (progress) progress(before, total);
    }
    out.finishProgress();
    folder.sync();
    return complete ? kSuccess : kFailure;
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
    if (args.has(kConvert)) return extractAllConverted(args, *image, selection, folder, out);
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
    // Entries stored unlike the others of their type: a warning, a problem
    // only with --strict. An archive that does not open has none to give.
    std::vector<std::string> warnings;
    auto read = LeArquivo(args.operands[0]);
    if (auto* image = std::get_if<ArchiveImage>(&read)) {
        std::vector<std::string> shown;
        for (const auto& identifier : image->identifiers) shown.push_back(displayed(identifier));
        warnings = variantWarnings(shown, image->codes, [&](std::size_t k) { return readEntry(*image, k); });
    }
    for (const auto& warning : warnings) text += terminalText(warning) + "\n";
    out.print(text);
    return report.problems.empty() && (warnings.empty() || !args.has(kStrict)) ? kSuccess : kFailure;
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
    {{"info", 1, 2, kJson}, infoCommand},
    {{"create", 2, 0, kForce | kFilesFrom | kNull}, createCommand},
    {{"add", 2, 0, kFilesFrom | kNull | kConvert | kLike | kDither | kBackground}, addCommand},
    {{"remove", 2, 0, kFirst}, removeCommand},
    {{"replace", 3, 3, kFirst | kAt | kConvert | kDither | kBackground}, replaceCommand},
    {{"rename", 3, 3, kForce | kFirst | kAt}, renameCommand},
    {{"move", 3, 3, kFirst | kAt}, moveCommand},
    {{"extract", 2, 2, kOutput | kForce | kConvert | kSoundFont}, extractCommand},
    {{"extract-all", 2, 0, kForce | kConvert | kSoundFont}, extractAllCommand},
    {{"check", 1, 1, kStrict}, checkCommand},
    {{"relist", 1, 1, kForce}, relistCommand},
    {{"diff", 2, 2, kJson}, diffCommand},
    {{"textconv", 1, 1, kIds}, textconvCommand},
    {{"unpack", 2, 2, kForce | kConvert}, unpackCommand},
    {{"pack", 2, 2, kForce | kConvert | kDither | kBackground}, packCommand},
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
