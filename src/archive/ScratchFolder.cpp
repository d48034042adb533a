#include "ScratchFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "Failure.h"
#include "Paths.h"

namespace vorlen {

namespace {

constexpr std::string_view kPrefix = "vorlen-";
constexpr std::size_t kRandomLength = 6;  // mkdtemp's XXXXXX
constexpr std::string_view kDragPrefix = "drag-";
// Another run's clean-up may take a new folder before it is locked; each
// retry is a new random name, so this is never reached but by a fault.
constexpr int kAttempts = 100;

// vorlen- and the six letters or digits mkdtemp puts in place of XXXXXX.
bool isRunFolderName(std::string_view name) {
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kRandomLength) return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// True when `name` in `base` is still the folder held open as `held`;
// false also when that cannot be told.
bool stillNamed(const fs::Folder& base, const std::string& name, const fs::Folder& held) noexcept {
    try {
        const auto named = base.identify(name);
        const auto open = held.identify(".");
        return named && open && *named == *open;
    } catch (const Failure&) {
        return false;
    }
}

// Removes `name` from `base` when it is a run's folder that its run no
// longer holds. The lock is kept while it goes, so that a run that has just
// made it and not yet locked it finds it gone and makes another.
void removeIfAbandoned(const fs::Folder& base, const std::string& name) noexcept {
    try {
        // Opened never through a link, so a real folder.
        const auto held = base.openFolder(name);
        if (!held) return;
        const auto id = held->identify(".");
        if (id && id->owner == ::geteuid() && held->tryLock() && stillNamed(base, name, *held)) {
            held->removeContents();
            base.removeEmptyFolder(name);
        }
    } catch (const Failure&) {
        // Left for the next run's start.
    }
}

// Opens and locks the run's folder just made; nothing when another run's
// clean-up took it before it was locked.
std::optional<fs::Folder> lockMade(const std::string& made) {
    const fs::Folder base = fs::Folder::open(fs::folderOf(made));
    const std::string name = fs::nameOf(made);
    auto held = base.openFolder(name);
    if (!held) return std::nullopt;
    bool locked;
    try {
        locked = held->tryLock();
    } catch (const Failure&) {
        // A file system that refuses locks: better no start than a folder
        // that the next start would take for abandoned.
        held = std::nullopt;
        base.removeEmptyFolder(name);
        throw;
    }
    if (locked && stillNamed(base, name, *held)) return held;
    return std::nullopt;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    const std::string folder = base();
    const std::string pattern = folder + "/" + std::string(kPrefix) + "XXXXXX";
    for (int attempt = 0; path_.empty(); ++attempt) {
        if (attempt == kAttempts) throw ioFailureFromErrno(EAGAIN, pattern);
        std::string made = fs::makeUniqueFolder(pattern);
        if (auto held = lockMade(made)) {
            folder_ = std::move(*held);
            path_ = std::move(made);
        }
    }
    removeAbandoned(folder);
}

ScratchFolder::~ScratchFolder() {
    remove();
}

std::string ScratchFolder::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string ScratchFolder::newDragFolder() const {
    return fs::makeUniqueFolder(file(std::string(kDragPrefix) + "XXXXXX"));
}

void ScratchFolder::removeDragFolders() const noexcept {
    try {
        for (const std::string& name : folder_.names())
            if (name.starts_with(kDragPrefix)) folder_.removeAll(name);
    } catch (const Failure&) {
        // Left for the folder's own removal.
    }
}

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    // Emptied while still locked: no other run takes it meanwhile.
    folder_.removeContents();
    fs::removeEmptyFolder(path_);
    folder_ = fs::Folder();
    path_.clear();
}

void ScratchFolder::removeAbandoned(const std::string& base) noexcept {
    try {
        const fs::Folder folder = fs::Folder::open(base);
        for (const std::string& name : folder.names())
            if (isRunFolderName(name)) removeIfAbandoned(folder, name);
    } catch (const Failure&) {
        // Nothing to clean where nothing can be read.
    }
}

std::string ScratchFolder::base() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace vorlen
