/*
 * Turns entry identifiers into file names and writes entries into an open folder under those
 * names. A name that cannot be used is replaced by one made from the row number, and NameBook then
 * settles repeats in the order they are claimed. EntryFolder asks refusal about the name first,
 * fills an AtomicFile, and lets commit decide whether an existing file may be replaced.
 */
#include "EntryFiles.h"

#include "AtomicFile.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "Failure.h"

namespace vorlen {

namespace {

// Leaves room for "~N" and stays well inside NAME_MAX.
constexpr std::size_t kLongestName = 200;

bool unusableByte(unsigned char c) {
    // C0 controls, DEL, and the Windows-1252 holes that map to C1 controls.
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D ||
           c == '/' || c == '\\';
}

}  // namespace

std::optional<EntryName> fileNameFor(std::string_view identifier, std::string_view typeText) {
    if (identifier.empty() || identifier == "." || identifier == "..") return std::nullopt;
    for (const char c : identifier)
        if (unusableByte(static_cast<unsigned char>(c))) return std::nullopt;

    EntryName name;
    std::string suffix(1, '_');
    suffix.append(typeText);
    // With type "BMP", "LOGO_BMP" ends in "_BMP" and becomes "LOGO" plus ".bmp", while "LOGO"
    // stays whole with no extension. Type text without a code is never split off.
    if (dat::typeCodeForText(typeText) != 0 && identifier.size() >= suffix.size() &&
        identifier.substr(identifier.size() - suffix.size()) == suffix) {
        identifier.remove_suffix(suffix.size());
        name.extension.assign(1, '.').append(dat::lowerAscii(typeText));
    }
    name.stem = cp1252ToUtf8(identifier);
    // The length is counted in UTF-8 bytes, after conversion: 120 letters "é" take 120 bytes in
    // Windows-1252 but 240 here, and are refused.
    if (name.full().size() > kLongestName) return std::nullopt;
    return name;
}

EntryName entryNameForRow(std::int64_t row) {
    return {"entry-" + std::to_string(row), ""};
}

std::string NameBook::claim(const EntryName& name) {
    std::string candidate = name.full();
    // A failed insert means the name is taken, and each new candidate is tested too: if "LOGO.bmp"
    // and "LOGO~2.bmp" are both claimed, another "LOGO.bmp" becomes "LOGO~3.bmp".
    for (int repeat = 2; !taken_.insert(candidate).second; ++repeat)
        candidate = name.stem + "~" + std::to_string(repeat) + name.extension;
    return candidate;
}

EntryFileName entryFileName(std::string_view identifier, std::string_view typeText, std::int64_t row) {
    if (auto name = fileNameFor(identifier, typeText)) return {std::move(*name), false};
    return {entryNameForRow(row), true};
}

std::vector<std::string> entryFileNames(const std::vector<std::string>& identifiers,
                                        const std::vector<std::uint8_t>& codes,
                                        const std::vector<EntryName>& claimedFirst,
                                        const std::vector<std::string>& extensions) {
    NameBook book;
    for (const EntryName& name : claimedFirst) book.claim(name);
    std::vector<std::string> names;
    names.reserve(identifiers.size());
    // `codes` must be at least as long as `identifiers`, since it is indexed unchecked;
    // `extensions` may be shorter.
    for (std::size_t k = 0; k < identifiers.size(); ++k) {
        EntryName name =
            entryFileName(identifiers[k], dat::typeTextForCode(codes[k]), static_cast<std::int64_t>(k)).name;
        // The extension is changed before the claim, so that uniqueness holds for the final name,
        // such as a converted "LOGO.png" beside an entry already so named.
        if (k < extensions.size() && !extensions[k].empty()) name.extension = extensions[k];
        names.push_back(book.claim(name));
    }
    return names;
}

EntryFolder::EntryFolder(const std::string& path, const fs::FileStamp& archive,
                         const std::string& listingPath)
    : pair_(archive, listingPath) {
    fs::makeFolder(path);
    folder_ = fs::Folder::open(path);
}

std::optional<EntryFolder::Outcome> EntryFolder::refusal(const std::string& name, bool replace) const {
    const auto existing = folder_.identify(name);
    if (!existing) return std::nullopt;
    if (!existing->regular) return Outcome::NotRegular;
    // The clash is tested before `replace`, so the archive and listing are named as such even when
    // an existing file would be kept anyway.
    switch (pair_.clashOf(existing)) {
        case DestinationGuard::Clash::Archive:
            return Outcome::IsArchive;
        case DestinationGuard::Clash::Listing:
            return Outcome::IsListing;
        case DestinationGuard::Clash::None:
            break;
    }
    if (!replace) return Outcome::Kept;
    return std::nullopt;
}

EntryFolder::Outcome EntryFolder::commit(AtomicFile& out, bool replace) const {
    if (replace) {
        out.commit();  // a rename replaces a link planted meanwhile, never what it points to
        return Outcome::Written;
    }
    // A file that appeared at the name after refusal looked is left in place, and the result is
    // Kept.
    return out.commitIfAbsent() ? Outcome::Written : Outcome::Kept;
}

EntryFolder::Outcome EntryFolder::write(const std::string& name, ByteFile& source, std::int64_t offset,
                                        std::int64_t length, bool replace, const Progress& progress) {
    if (const auto refused = refusal(name, replace)) return *refused;
    AtomicFile out(folder_, name);
    if (deferSync_) out.deferSync();
    copyRange(source, offset, length, out.file(), progress);
    return commit(out, replace);
}

EntryFolder::Outcome EntryFolder::write(const std::string& name, std::string_view bytes, bool replace) {
    if (const auto refused = refusal(name, replace)) return *refused;
    AtomicFile out(folder_, name);
    if (deferSync_) out.deferSync();
    out.file().write(bytes.data(), bytes.size());
    return commit(out, replace);
}

void EntryFolder::sync() const {
    // Contents not flushed one by one are flushed here, before the folder that holds their names.
    if (deferSync_) folder_.syncFileSystem();
    folder_.sync();
}

}  // namespace vorlen
