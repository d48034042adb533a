#include "FolderPack.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "AtomicFile.h"
#include "DatFormat.h"
#include "Failure.h"
#include "Manifest.h"
#include "ScratchFolder.h"

namespace vorlen {

namespace {

constexpr const char* kNoFile = "Erro! Falta o nome do arquivo!";
constexpr const char* kNulByte = "Erro! O nome do arquivo tem um byte NUL (\\x00)!";
constexpr const char* kAbsolute =
    "Erro! O arquivo deve estar dentro da pasta; caminhos absolutos não são aceitos!";
constexpr const char* kOutside = "Erro! O arquivo deve estar dentro da pasta; \"..\" não é aceito!";
constexpr const char* kThroughLink = "Erro! O caminho do arquivo passa por um link; links não são seguidos!";
constexpr const char* kArchiveInFolder = "Erro! O arquivo DAT deve ficar fora da pasta do manifesto!";
constexpr const char* kNotAFolder = "Erro! O destino não é uma pasta!";
constexpr const char* kFolderBusy = "Erro! A pasta está em uso por outro programa!";
constexpr const char* kConvertedFolder =
    "Erro! A pasta foi desempacotada com --convert: refaça o DAT com pack --convert!";
constexpr const char* kNotConverted = "Erro! A entrada não pôde ser convertida: ";

// Unpack holds its folder's lock exclusively while it writes, pack shares it
// while it reads the manifest and the files, so that a pack never takes half
// of one unpack and half of another. Either waits for the other as long as a
// writer waits for an archive's lock.
bool lockFolder(const fs::Folder& folder, bool shared) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + ArchiveLock::kPatience;
    for (auto pause = std::chrono::milliseconds(2);;
         pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        if (folder.tryLock(shared)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

// ---- unpack ----

// Entry k's bytes.
std::vector<std::uint8_t> entryBytes(ArchiveImage& image, std::size_t k) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image.sizes[k]));
    image.archive.readExactAt(bytes.data(), bytes.size(), image.offsets[k]);
    return bytes;
}

// The entries with the names their files get, the manifest's name claimed
// first. With a converter, a converted entry's file takes its new extension
// and the hidden file of its original bytes is named after the entry's own
// file name, claimed after every entry's.
std::vector<ManifestEntry> namedEntries(ArchiveImage& image, const EntryConverter* converter) {
    const std::size_t n = image.codes.size();
    std::vector<std::string> extensions(converter ? n : 0);
    for (std::size_t k = 0; k < extensions.size(); ++k)
        extensions[k] = converter->extensionFor(image.codes[k], entryBytes(image, k));
    const EntryName manifest{"manifesto", ".txt"};
    const std::vector<std::string> names =
        entryFileNames(image.identifiers, image.codes, {manifest}, extensions);
    NameBook originals;
    originals.claim(manifest);
    for (const auto& name : names) originals.claim({name, {}});
    std::vector<ManifestEntry> entries(n);
    for (std::size_t k = 0; k < n; ++k) {
        entries[k].identifier = image.identifiers[k];
        entries[k].code = image.codes[k];
        entries[k].file = names[k];
        if (k < extensions.size() && !extensions[k].empty()) {
            EntryName own = entryFileName(image.identifiers[k], dat::typeTextForCode(image.codes[k]),
                                          static_cast<std::int64_t>(k))
                                .name;
            std::string hidden = ".";
            hidden += own.stem;
            own.stem = std::move(hidden);
            entries[k].original = originals.claim(own);
        }
    }
    return entries;
}

// The folder to unpack into, made when it stood nowhere (`made`); one made
// here goes again when it cannot be opened.
EntryFolder openUnpackFolder(const std::string& folderPath, bool made, const ArchiveImage& image) {
    try {
        return EntryFolder(folderPath, image.stamp, image.listingPath);
    } catch (const Failure&) {
        if (made) fs::removeEmptyFolder(folderPath);
        throw;
    }
}

// Writes the files into the folder, remembering those that stood nowhere
// before, so that a failure can take them back.
class Unpacker {
public:
    Unpacker(const std::string& folderPath, const ArchiveImage& image)
        : folderPath_(folderPath),
          madeFolder_(!fs::identify(folderPath)),
          folder_(openUnpackFolder(folderPath, madeFolder_, image)) {
        folder_.deferSync();
    }
    ~Unpacker() {
        if (!done_) takeBack();
    }

    // The first file that may not be written, and why: nothing is written
    // unless every one may be.
    std::optional<std::pair<std::string, EntryFolder::Outcome>> refusal(
        const std::vector<ManifestEntry>& entries, bool replace) const {
        if (const auto refused = folder_.refusal(kManifestName, replace)) return {{kManifestName, *refused}};
        for (const auto& entry : entries) {
            if (const auto refused = folder_.refusal(entry.file, replace)) return {{entry.file, *refused}};
            if (!entry.converted()) continue;
            if (const auto refused = folder_.refusal(entry.original, replace))
                return {{entry.original, *refused}};
        }
        return std::nullopt;
    }

    // A manifest of an earlier unpack goes before any of its files is
    // replaced: should this run stop half-way, no manifest promises a mix.
    void dropManifest() const {
        if (!folder_.identify(kManifestName)) return;
        folder_.remove(kManifestName);
        folder_.sync();
    }

    template <typename Write>
    EntryFolder::Outcome write(const std::string& name, Write&& write) {
        const bool fresh = !folder_.identify(name);
        const auto outcome = write(folder_);
        if (fresh && outcome == EntryFolder::Outcome::Written) made_.push_back(name);
        return outcome;
    }

    // The entries' files, each remembered when this run made it; the file
    // that stopped it, and why, when one was not written.
    std::optional<std::pair<std::string, EntryFolder::Outcome>> writeAll(
        ArchiveImage& image, const std::vector<std::string>& names, bool replace, const Progress& progress) {
        bool fresh = false;
        std::optional<std::pair<std::string, EntryFolder::Outcome>> stop;
        EntryWrites hooks;
        hooks.before = [&](std::size_t k) { fresh = !folder_.identify(names[k]); };
        hooks.after = [&](std::size_t k, EntryFolder::Outcome outcome) {
            if (outcome != EntryFolder::Outcome::Written) {
                stop.emplace(names[k], outcome);
                return false;
            }
            if (fresh) made_.push_back(names[k]);
            return true;
        };
        writeEntries(folder_, image, names, replace, progress, hooks);
        return stop;
    }

    // Every entry's file, converted where the manifest says so, with the
    // original's bytes beside it and the converted file's stamp and variant
    // recorded; the file that stopped it, and why, when one was not written
    // (a conversion's refusal in `why`).
    std::optional<std::pair<std::string, EntryFolder::Outcome>> writeConverted(
        ArchiveImage& image, std::vector<ManifestEntry>& entries, bool replace, const Progress& progress,
        const EntryConverter& converter, std::string& why) {
        std::int64_t total = 0, before = 0;
        for (const auto size : image.sizes) total += size;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            ManifestEntry& entry = entries[k];
            const auto step = [&](std::int64_t done, std::int64_t) {
                if (progress) progress(before + done, total);
            };
            EntryFolder::Outcome outcome;
            if (!entry.converted()) {
                outcome = write(entry.file, [&](EntryFolder& f) {
                    return f.write(entry.file, image.archive, image.offsets[k], image.sizes[k], replace,
                                   step);
                });
            } else {
                const std::vector<std::uint8_t> original = entryBytes(image, k);
                ConversionResult converted = converter.out(entry.code, original);
                if (!converted.error.empty()) {
                    why = converted.error;
                    return std::pair{entry.file, EntryFolder::Outcome::Written};
                }
                entry.stamp = converter.stamp(converted.bytes);
                entry.variant = converter.describe(entry.code, original);
                const auto text = [](const std::vector<std::uint8_t>& bytes) {
                    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                };
                outcome = write(entry.file, [&](EntryFolder& f) {
                    return f.write(entry.file, text(converted.bytes), replace);
                });
                if (outcome != EntryFolder::Outcome::Written) return std::pair{entry.file, outcome};
                outcome = write(entry.original, [&](EntryFolder& f) {
                    return f.write(entry.original, text(original), replace);
                });
                if (outcome != EntryFolder::Outcome::Written) return std::pair{entry.original, outcome};
                step(image.sizes[k], total);
            }
            if (outcome != EntryFolder::Outcome::Written) return std::pair{entry.file, outcome};
            before += image.sizes[k];
        }
        return std::nullopt;
    }

    bool lock() const { return lockFolder(folder_.folder(), false); }
    void sync() const { folder_.sync(); }
    void keep() { done_ = true; }

private:
    void takeBack() noexcept {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            try {
                folder_.remove(*it);
            } catch (const Failure&) {
                // The failure that stopped the unpack is the one to report.
            }
        }
        if (madeFolder_) fs::removeEmptyFolder(folderPath_);
    }

    std::string folderPath_;
    bool madeFolder_;
    EntryFolder folder_;
    std::vector<std::string> made_;
    bool done_ = false;
};

// ---- pack ----

// Why the file the manifest names may not be read: outside the folder, or
// reached through a link; nothing when it may. A missing file is left to its
// open, which says so.
const char* pathRefusal(const fs::Folder& folder, const std::string& file) {
    if (file.empty()) return kNoFile;
    if (file.find('\0') != std::string::npos) return kNulByte;
    if (file.front() == '/') return kAbsolute;
    if (file == ".." || file.starts_with("../") || file.ends_with("/..") ||
        file.find("/../") != std::string::npos)
        return kOutside;
    for (std::size_t end = 0; end != std::string::npos;) {
        end = file.find('/', end + 1);
        const auto id = folder.identify(file.substr(0, end));
        if (!id) return nullptr;
        if (id->link) return kThroughLink;
    }
    return nullptr;
}

std::string readManifest(const fs::Folder& folder) {
    ByteFile file = ByteFile::openExistingAt(folder, kManifestName);
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    file.readExact(text.data(), text.size());
    file.close();
    return text;
}

// A converted file's bytes, or why it may not be read (Add's refusals).
std::variant<std::vector<std::uint8_t>, Notice> readFolderFile(const fs::Folder& folder,
                                                               const std::string& name) {
    ByteFile file = ByteFile::openExistingAt(folder, name);
    const auto measured = addedFileSize(file);
    if (auto* refusal = std::get_if<Notice>(&measured)) return *refusal;
    const std::int64_t size = std::get<std::int64_t>(measured);
    if (size > dat::kMaxArchiveSize) return Notice::warning(msg::kFileTooLarge);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.readExactAt(bytes.data(), bytes.size(), 0);
    file.close();
    return bytes;
}

std::string lineOf(const fs::Folder& folder, std::size_t line) {
    return folder.pathOf(kManifestName) + ":" + std::to_string(line);
}

// True when the file at `path` would lie in `folder` or in a folder below
// it. Its folders, up to the root, are compared with `folder` by identity,
// so that no link and no ".." on the way hides one.
bool liesInside(const std::string& path, const fs::FileId& folder) {
    std::string at = fs::folderOf(fs::followLinks(path));
    for (auto id = fs::identify(at); id;) {
        if (*id == folder) return true;
        at += "/..";
        const auto parent = fs::identify(at);
        if (parent && *parent == *id) return false;  // the root is its own parent
        id = parent;
    }
    return false;
}

}  // namespace

bool writeEntries(EntryFolder& folder, ArchiveImage& image, const std::vector<std::string>& names,
                  bool replace, const Progress& progress, const EntryWrites& hooks) {
    const auto wanted = [&](std::size_t k) { return !hooks.wanted || hooks.wanted(k); };
    std::int64_t total = 0, before = 0;
    for (std::size_t k = 0; k < image.sizes.size(); ++k) total += wanted(k) ? image.sizes[k] : 0;
    for (std::size_t k = 0; k < image.sizes.size(); ++k) {
        if (!wanted(k)) continue;
        if (hooks.before) hooks.before(k);
        const auto outcome = folder.write(names[k], image.archive, image.offsets[k], image.sizes[k], replace,
                                          [&](std::int64_t done, std::int64_t) {
                                              if (progress) progress(before + done, total);
                                          });
        if (hooks.after && !hooks.after(k, outcome)) return false;
        before += image.sizes[k];
    }
    return true;
}

Unpacking unpackArchive(const std::string& archivePath, const std::string& folderPath, bool replace,
                        const Progress& progress, const EntryConverter* converter) {
    auto read = LeArquivo(archivePath);
    if (auto* refusal = std::get_if<Outcome>(&read)) return {std::move(*refusal), archivePath, {}, {}};
    ArchiveImage& image = std::get<ArchiveImage>(read);
    std::vector<ManifestEntry> entries = namedEntries(image, converter);
    if (fs::identify(folderPath) && !fs::isFolder(folderPath))
        return {Notice::warning(kNotAFolder), folderPath, {}, {}};

    Unpacker unpacker(folderPath, image);
    if (!unpacker.lock()) return {Notice::warning(kFolderBusy), folderPath, {}, {}};
    if (const auto refused = unpacker.refusal(entries, replace))
        return {{}, {}, folderPath + "/" + refused->first, refused->second};
    unpacker.dropManifest();
    if (converter) {
        std::string why;
        if (const auto stopped =
                unpacker.writeConverted(image, entries, replace, progress, *converter, why)) {
            if (!why.empty())
                return {Notice::warning(kNotConverted + why), folderPath + "/" + stopped->first, {}, {}};
            return {{}, {}, folderPath + "/" + stopped->first, stopped->second};
        }
    } else {
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const auto& entry : entries) names.push_back(entry.file);
        if (const auto stopped = unpacker.writeAll(image, names, replace, progress))
            return {{}, {}, folderPath + "/" + stopped->first, stopped->second};
    }
    // The manifest promises its files: they reach the medium first.
    unpacker.sync();
    const std::string manifest = formatManifest(entries);
    const auto outcome = unpacker.write(
        kManifestName, [&](EntryFolder& folder) { return folder.write(kManifestName, manifest, replace); });
    if (outcome != EntryFolder::Outcome::Written) return {{}, {}, folderPath + "/" + kManifestName, outcome};
    unpacker.sync();
    unpacker.keep();
    return {};
}

Packing packFolder(const std::string& folderPath, const std::string& archivePath, const Progress& progress,
                   const ArchiveLock* held, const EntryConverter* converter) {
    const fs::Folder folder = fs::Folder::open(folderPath);
    // The pair is written beside the folder, never among the files it is made of.
    if (const auto self = folder.identify("."); self && liesInside(archivePath, *self))
        return {Notice::warning(kArchiveInFolder), archivePath};
    if (!lockFolder(folder, true)) return {Notice::warning(kFolderBusy), folderPath};
    if (const auto manifest = folder.identify(kManifestName); manifest && manifest->link)
        return {Notice::warning(kThroughLink), folder.pathOf(kManifestName)};
    auto parsed = parseManifest(readManifest(folder));
    if (auto* problem = std::get_if<ManifestProblem>(&parsed))
        return {Notice::warning(problem->text), lineOf(folder, problem->line)};
    const auto& entries = std::get<std::vector<ManifestEntry>>(parsed);

    // Added entries are named by absolute paths, as the window's dialogs give them.
    const std::string base = fs::absolutePath(folderPath) + "/";
    EntryTable table;
    // Edited converted files come back through scratch files, which must
    // outlive the save that reads them.
    std::optional<ScratchFolder> scratch;
    for (const auto& entry : entries) {
        if (entry.converted() && !converter)
            return {Notice::warning(kConvertedFolder), lineOf(folder, entry.line)};
        for (const std::string* file : {&entry.file, &entry.original}) {
            if (file == &entry.original && !entry.converted()) continue;
            if (const char* refusal = pathRefusal(folder, *file))
                return {Notice::warning(refusal), lineOf(folder, entry.line)};
        }
        std::string source = entry.file;
        if (entry.converted()) {
            auto edited = readFolderFile(folder, entry.file);
            if (auto* refusal = std::get_if<Notice>(&edited)) return {*refusal, folder.pathOf(entry.file)};
            const auto& fileBytes = std::get<std::vector<std::uint8_t>>(edited);
            if (converter->stamp(fileBytes) == entry.stamp) {
                source = entry.original;  // untouched: the entry's own bytes, exactly
            } else {
                auto original = readFolderFile(folder, entry.original);
                if (auto* refusal = std::get_if<Notice>(&original))
                    return {*refusal, folder.pathOf(entry.original)};
                const ConversionResult back =
                    converter->back(entry.code, fileBytes, std::get<std::vector<std::uint8_t>>(original));
                if (!back.error.empty())
                    return {Notice::warning(kNotConverted + back.error), folder.pathOf(entry.file)};
                if (!scratch) scratch.emplace();
                const std::string name = "pack-" + std::to_string(entry.line);
                AtomicFile out(scratch->folder(), name);
                out.file().write(back.bytes.data(), back.bytes.size());
                out.finish();
                out.commit();
                if (static_cast<std::int64_t>(back.bytes.size()) > dat::kMaxArchiveSize)
                    return {Notice::warning(msg::kFileTooLarge), folder.pathOf(entry.file)};
                table.appendAddedWithCode(scratch->file(name), entry.identifier, entry.code,
                                          static_cast<std::int64_t>(back.bytes.size()));
                continue;
            }
        }
        ByteFile file = ByteFile::openExistingAt(folder, source);
        const auto measured = addedFileSize(file);
        file.close();
        if (auto* refusal = std::get_if<Notice>(&measured)) return {*refusal, folder.pathOf(source)};
        const std::int64_t size = std::get<std::int64_t>(measured);
        if (size > dat::kMaxArchiveSize) return {Notice::warning(msg::kFileTooLarge), folder.pathOf(source)};
        table.appendAddedWithCode(base + source, entry.identifier, entry.code, size);
    }
    return {SalvaArquivo(table, std::string(), archivePath, progress, held), archivePath};
}

}  // namespace vorlen
