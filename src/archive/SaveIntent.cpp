#include "SaveIntent.h"

#define XXH_INLINE_ALL
#include <unistd.h>
#include <xxhash.h>

#include <sstream>

#include "ArchiveRead.h"
#include "AtomicFile.h"
#include "ByteFile.h"
#include "DatFormat.h"
#include "Failure.h"

namespace vorlen {

namespace {

constexpr std::string_view kRecordSuffix = ".vorlen-save";
constexpr std::string_view kRecordHeading = "vorlen-save 1";
// A record never comes near this; a larger file is no record of ours.
constexpr std::int64_t kLargestRecord = 64 << 10;

// Names may hold any byte but "/" and NUL: the record keeps them in hex.
std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    if (bytes.empty()) return "-";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::optional<std::string> bytesOf(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else
                return std::nullopt;
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

std::string lineOf(std::string_view role, const IntendedFile& file) {
    std::ostringstream line;
    line << role << ' ' << hexOf(file.folder) << ' ' << hexOf(file.target) << ' ' << hexOf(file.temporary)
         << ' ' << file.inode << ' ' << file.size << ' ' << file.checkedLength << ' ' << file.check << '\n';
    return line.str();
}

std::optional<IntendedFile> fileOf(std::istringstream& in, std::string_view role) {
    std::string word, folder, target, temporary;
    IntendedFile file;
    if (!(in >> word >> folder >> target >> temporary >> file.inode >> file.size >> file.checkedLength >>
          file.check) ||
        word != role)
        return std::nullopt;
    const auto f = bytesOf(folder), t = bytesOf(target), w = bytesOf(temporary);
    if (!f || !t || !w || t->empty() || w->empty() || file.checkedLength < 0 ||
        file.checkedLength > file.size)
        return std::nullopt;
    file.folder = *f;
    file.target = *t;
    file.temporary = *w;
    return file;
}

// The record's text: a heading, one line per file, and a hash of all of
// it, so that a record cut short by a crash is never taken for one.
std::string recordText(const SaveIntent& intent) {
    std::string text = std::string(kRecordHeading) + "\n";
    text += lineOf("archive", intent.archive);
    text += lineOf("listing", intent.listing);
    text += "sum " + std::to_string(intentCheck(text.data(), text.size())) + "\n";
    return text;
}

std::optional<SaveIntent> parseRecord(const std::string& text) {
    const auto sum = text.rfind("sum ");
    if (sum == std::string::npos) return std::nullopt;
    if (text.substr(sum) != "sum " + std::to_string(intentCheck(text.data(), sum)) + "\n")
        return std::nullopt;
    std::istringstream in(text.substr(0, sum));
    std::string heading;
    if (!std::getline(in, heading) || heading != kRecordHeading) return std::nullopt;
    SaveIntent intent;
    auto archive = fileOf(in, "archive");
    auto listing = fileOf(in, "listing");
    if (!archive || !listing) return std::nullopt;
    intent.archive = std::move(*archive);
    intent.listing = std::move(*listing);
    return intent;
}

// Nothing when the record did not read back whole.
std::optional<SaveIntent> readRecord(const fs::Folder& folder, const std::string& name) {
    ByteFile file = ByteFile::openExistingAt(folder, name);
    const std::int64_t size = file.size();
    if (size > kLargestRecord) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(file.readSomeAt(text.data(), text.size(), 0));
    return parseRecord(text);
}

// The archive as a writer names it: links followed as AtomicFile follows
// them.
std::string resolvedArchive(const std::string& archivePath) {
    return fs::followLinks(archivePath);
}

// The listing a writer of the archive would write: the one Open reads, or
// the one the listing rule names, links followed.
std::string resolvedListing(const std::string& archivePath) {
    const std::string listing = listingToRead(archivePath).value_or(dat::listingPathFor(archivePath));
    return resolvedArchive(listing);
}

// True when `name` in `folder` is the new file the record describes.
bool holds(const fs::Folder& folder, const std::string& name, const IntendedFile& file) {
    const auto id = folder.identify(name);
    if (!id || !id->regular || id->inode != file.inode) return false;
    ByteFile opened = ByteFile::openExistingAt(folder, name);
    if (opened.size() != file.size) return false;
    std::string bytes(static_cast<std::size_t>(file.checkedLength), '\0');
    if (opened.readSomeAt(bytes.data(), bytes.size(), 0) != bytes.size()) return false;
    return intentCheck(bytes.data(), bytes.size()) == file.check;
}

// A record is honoured only when it is a file of the user's own, or of
// whoever owns the archive or its folder (a folder a team shares): in a
// folder that anyone may write (/tmp), a record planted by another user
// must not get that user's file renamed over the archive.
bool trusted(const fs::Folder& folder, const std::string& recordName, const std::string& archiveName) {
    const auto record = folder.identify(recordName);
    if (!record || !record->regular) return false;
    if (record->owner == ::geteuid()) return true;
    const auto archive = folder.identify(archiveName);
    if (archive && archive->owner == record->owner) return true;
    const auto self = folder.identify(".");
    return self && self->owner == record->owner;
}

// The record beside `archiveName`, when it is one of its own: nothing when
// it is not, and a record that says nothing (it did not read back whole)
// when it belongs to whoever finds it first.
std::optional<std::optional<SaveIntent>> recordOf(const fs::Folder& folder, const std::string& archiveName) {
    const std::string name = intentRecordName(archiveName);
    if (!trusted(folder, name, archiveName)) return std::nullopt;
    std::optional<SaveIntent> intent;
    try {
        intent = readRecord(folder, name);
    } catch (const Failure& failure) {
        // Its writer, alive after all, removed it between the look and now.
        if (failure.code() == io::kFileNotFound) return std::nullopt;
        throw;
    }
    // Names cut to fit may meet: a record of another archive is not ours.
    if (intent && intent->archive.target != archiveName) return std::nullopt;
    return intent;
}

// Where one of the two files stands now.
struct Standing {
    bool inPlace = false;
    bool waiting = false;
    bool known() const { return inPlace || waiting; }
};

Standing standingOf(const fs::Folder& folder, const IntendedFile& file) {
    Standing s;
    s.inPlace = holds(folder, file.target, file);
    s.waiting = !s.inPlace && holds(folder, file.temporary, file);
    return s;
}

// The listing's folder: the record's own, or the one it names.
std::optional<fs::Folder> listingFolderOf(const SaveIntent& intent) {
    if (intent.listing.folder.empty()) return std::nullopt;
    return fs::Folder::open(intent.listing.folder, intent.listing.folder + "/" + intent.listing.target);
}

// Makes the pair the new one where both new files can still be found; drops
// the record otherwise. Either way the temporary names hold nothing of use
// afterwards (at most the previous archive, which a swapping rename left
// there), and go.
void settleInterrupted(const fs::Folder& folder, const SaveIntent& intent) {
    const std::optional<fs::Folder> ownListingFolder = listingFolderOf(intent);
    const fs::Folder& listingFolder = ownListingFolder ? *ownListingFolder : folder;
    const Standing archive = standingOf(folder, intent.archive);
    const Standing listing = standingOf(listingFolder, intent.listing);
    if (archive.known() && listing.known()) {
        // Readers that come for the new archive once it stands at its
        // place wait until its listing has followed.
        ByteFile newArchive;
        if (archive.waiting) {
            newArchive = ByteFile::openExistingAt(folder, intent.archive.temporary);
            newArchive.tryLock();
            folder.rename(intent.archive.temporary, intent.archive.target);
        }
        if (listing.waiting) listingFolder.rename(intent.listing.temporary, intent.listing.target);
        folder.sync();
        if (ownListingFolder) listingFolder.sync();
    }
    folder.remove(intent.archive.temporary);
    listingFolder.remove(intent.listing.temporary);
}

}  // namespace

std::uint64_t intentCheck(const void* bytes, std::size_t length) {
    return XXH3_64bits(bytes, length);
}

std::string intentRecordName(const std::string& archiveName) {
    // The name must fit where the archive's own fits: a long one is cut as
    // temporary names are, and the record names its archive in full.
    return "." + archiveName.substr(0, kLongestKeptName) + std::string(kRecordSuffix);
}

IntentRecord IntentRecord::declare(const fs::Folder& folder, const std::string& archiveName,
                                   const SaveIntent& intent) {
    const std::string name = intentRecordName(archiveName);
    const std::string text = recordText(intent);
    IntentRecord record(folder, name);
    {
        ByteFile file = ByteFile::createNewAt(folder, name, folder.pathOf(archiveName), 0600);
        try {
            file.write(text.data(), text.size());
            file.sync();
            file.close();
        } catch (...) {
            file = ByteFile();
            folder.remove(name);
            throw;
        }
    }
    folder.sync();
    return record;
}

void IntentRecord::settle() {
    if (!folder_) return;
    folder_->remove(name_);
    folder_ = nullptr;
}

bool saveInterrupted(const std::string& archivePath) {
    const std::string resolved = resolvedArchive(archivePath);
    const std::string folder = fs::folderOf(resolved);
    const std::string name = fs::nameOf(resolved);
    // One look at a path for every reader; the record is opened only where
    // one stands.
    if (!fs::somethingAt((folder == "." ? std::string() : folder + "/") + intentRecordName(name)))
        return false;
    return recordOf(fs::Folder::open(folder, resolved), name).has_value();
}

bool finishInterruptedSave(const std::string& archivePath) {
    const std::string resolved = resolvedArchive(archivePath);
    const fs::Folder folder = fs::Folder::open(fs::folderOf(resolved), resolved);
    const std::string recordName = intentRecordName(fs::nameOf(resolved));
    const auto record = recordOf(folder, fs::nameOf(resolved));
    if (!record) return false;
    try {
        if (*record) settleInterrupted(folder, **record);
        folder.remove(recordName);
        folder.sync();
    } catch (const Failure& failure) {
        if (failure.code() != io::kAccessDenied) throw;
        throw Failure(Failure::Kind::InOut, io::kAccessDenied, interruptedSaveText(archivePath), archivePath);
    }
    return true;
}

std::optional<InterruptedSave> findInterruptedSave(const std::string& archivePath) {
    const std::string resolved = resolvedArchive(archivePath);
    const fs::Folder folder = fs::Folder::open(fs::folderOf(resolved), resolved);
    const std::string recordName = intentRecordName(fs::nameOf(resolved));
    const auto record = recordOf(folder, fs::nameOf(resolved));
    if (!record) return std::nullopt;
    InterruptedSave found;
    found.recordPath = folder.pathOf(recordName);
    const auto& intent = *record;
    found.readable = intent.has_value();
    if (intent) {
        const std::optional<fs::Folder> ownListingFolder = listingFolderOf(*intent);
        const fs::Folder& listingFolder = ownListingFolder ? *ownListingFolder : folder;
        found.finishes =
            standingOf(folder, intent->archive).known() && standingOf(listingFolder, intent->listing).known();
        found.temporaries = {folder.pathOf(intent->archive.temporary),
                             listingFolder.pathOf(intent->listing.temporary)};
    }
    return found;
}

std::vector<std::string> leftoverTemporaries(const std::string& archivePath) {
    std::vector<std::string> found;
    const auto look = [&](const std::string& path) {
        const std::string name = fs::nameOf(path);
        const fs::Folder folder = fs::Folder::open(fs::folderOf(path), path);
        for (const std::string& candidate : fs::listFolder(folder.path()))
            if (isTemporaryNameOf(candidate, name))
                if (const auto id = folder.identify(candidate); id && id->regular)
                    found.push_back(folder.pathOf(candidate));
    };
    look(resolvedArchive(archivePath));
    look(resolvedListing(archivePath));
    return found;
}

void removeLeftovers(const std::string& archivePath) {
    for (const std::string& path : leftoverTemporaries(archivePath)) {
        const fs::Folder folder = fs::Folder::open(fs::folderOf(path), path);
        const auto id = folder.identify(fs::nameOf(path));
        // Only our own: in a folder that others may write, another user's
        // file is theirs to remove.
        if (id && id->regular && id->owner == ::geteuid()) folder.remove(fs::nameOf(path));
    }
}

std::string interruptedSaveText(const std::string& archivePath) {
    return "Erro! Um salvamento de \"" + archivePath +
           "\" foi interrompido e só pode ser concluído por quem pode gravar na pasta do arquivo. Para "
           "concluí-lo, rode vorlen-dat list \"" +
           archivePath + "\" como um usuário que possa gravar nela.";
}

}  // namespace vorlen
