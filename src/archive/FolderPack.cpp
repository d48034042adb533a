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
#include "DatFormat.h"
#include "Failure.h"
#include "Manifest.h"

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

// The entries with the names their files get, the manifest's name claimed first.
std::vector<ManifestEntry> namedEntries(const ArchiveImage& image) {
    const std::vector<std::string> names =
        entryFileNames(image.identifiers, image.codes, {{"manifesto", ".txt"}});
    std::vector<ManifestEntry> entries(image.codes.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        entries[k].identifier = image.identifiers[k];
        entries[k].code = image.codes[k];
        entries[k].file = names[k];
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
        for (const auto& entry : entries)
            if (const auto refused = folder_.refusal(entry.file, replace)) return {{entry.file, *refused}};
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
                        const Progress& progress) {
    auto read = LeArquivo(archivePath);
    if (auto* refusal = std::get_if<Outcome>(&read)) return {std::move(*refusal), archivePath, {}, {}};
    ArchiveImage& image = std::get<ArchiveImage>(read);
    const std::vector<ManifestEntry> entries = namedEntries(image);
    if (fs::identify(folderPath) && !fs::isFolder(folderPath))
        return {Notice::warning(kNotAFolder), folderPath, {}, {}};

    Unpacker unpacker(folderPath, image);
    if (!unpacker.lock()) return {Notice::warning(kFolderBusy), folderPath, {}, {}};
    if (const auto refused = unpacker.refusal(entries, replace))
        return {{}, {}, folderPath + "/" + refused->first, refused->second};
    unpacker.dropManifest();
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.file);
    if (const auto stopped = unpacker.writeAll(image, names, replace, progress))
        return {{}, {}, folderPath + "/" + stopped->first, stopped->second};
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
                   const ArchiveLock* held) {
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
    for (const auto& entry : entries) {
        if (const char* refusal = pathRefusal(folder, entry.file))
            return {Notice::warning(refusal), lineOf(folder, entry.line)};
        ByteFile file = ByteFile::openExistingAt(folder, entry.file);
        const auto measured = addedFileSize(file);
        file.close();
        if (auto* refusal = std::get_if<Notice>(&measured)) return {*refusal, folder.pathOf(entry.file)};
        const std::int64_t size = std::get<std::int64_t>(measured);
        if (size > dat::kMaxArchiveSize)
            return {Notice::warning(msg::kFileTooLarge), folder.pathOf(entry.file)};
        table.appendAddedWithCode(base + entry.file, entry.identifier, entry.code, size);
    }
    return {SalvaArquivo(table, std::string(), archivePath, progress, held), archivePath};
}

}  // namespace vorlen
