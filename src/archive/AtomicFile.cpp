#include "AtomicFile.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "Failure.h"

namespace vorlen {

namespace {

constexpr std::string_view kTemporaryMark = ".vorlen-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporaryStemFor(const std::string& name) {
    std::string stem(1, '.');
    stem.append(name, 0, kLongestKeptName);
    stem.append(kTemporaryMark);
    return stem;
}

std::string temporaryNameFor(const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    return temporaryStemFor(name).append(std::to_string(random() % 1000000000u)).append(kTemporaryEnd);
}

}  // namespace

bool isTemporaryNameOf(const std::string& candidate, const std::string& name) {
    const std::string stem = temporaryStemFor(name);
    if (candidate.size() <= stem.size() + kTemporaryEnd.size()) return false;
    if (!candidate.starts_with(stem) || !candidate.ends_with(kTemporaryEnd)) return false;
    const std::string_view number(candidate.data() + stem.size(),
                                  candidate.size() - stem.size() - kTemporaryEnd.size());
    return number.size() <= 9 &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

AtomicFile::AtomicFile(const std::string& target) {
    const std::string resolved = fs::followLinks(target);
    ownFolder_ = fs::Folder::open(fs::folderOf(resolved), resolved);
    folder_ = &*ownFolder_;
    name_ = fs::nameOf(resolved);
    begin();
}

AtomicFile::AtomicFile(const fs::Folder& folder, const std::string& name) : folder_(&folder), name_(name) {
    begin();
}

void AtomicFile::begin() {
    const auto existing = folder_->identify(name_);
    if (existing && !existing->regular) throw ioFailure(io::kAccessDenied, folder_->pathOf(name_));
    targetExisted_ = existing.has_value();
    for (unsigned attempt = 0;; ++attempt) {
        temporary_ = temporaryNameFor(name_);
        try {
            file_ = ByteFile::createNewAt(*folder_, temporary_, folder_->pathOf(name_));
            break;
        } catch (const Failure&) {
            // A name taken by someone else is tried again; any other failure stands.
            if (folder_->identify(temporary_) && attempt < 16) continue;
            throw;
        }
    }
    if (existing) {
        try {
            file_.setOwner(existing->owner, existing->group);
            file_.setMode(existing->mode);
        } catch (...) {
            file_ = ByteFile();
            folder_->remove(temporary_);
            throw;
        }
    }
}

AtomicFile::~AtomicFile() {
    if (committed_ && !holdsPrevious_) return;
    file_ = ByteFile();  // closes without reporting: the work is abandoned anyway
    try {
        folder_->remove(temporary_);
    } catch (...) {
    }
}

void AtomicFile::lockNewFile() {
    finish();
    // Nobody else can know the private name yet; a refusal would be a fault.
    if (!settled_.tryLock()) throw ioFailure(io::kAccessDenied, folder_->pathOf(name_));
}

void AtomicFile::finish() {
    if (!file_.isOpen()) return;
    if (!deferSync_) file_.sync();
    // The stamp is taken once the file stands at the target: the rename
    // itself changes its status time.
    settled_ = file_.duplicate();
    file_.close();
}

void AtomicFile::committed() {
    committed_ = true;
    stamp_ = settled_.stampAfterCommit();
    if (!deferSync_) folder_->sync();
}

void AtomicFile::commit() {
    finish();
    folder_->rename(temporary_, name_);
    committed();
}

bool AtomicFile::commitIfAbsent() {
    finish();
    if (!folder_->renameIfAbsent(temporary_, name_)) return false;
    committed();
    return true;
}

void AtomicFile::commitUndoably() {
    finish();
    if (targetExisted_ && folder_->exchange(temporary_, name_)) {
        holdsPrevious_ = true;
    } else {
        folder_->rename(temporary_, name_);
    }
    committed();
}

void AtomicFile::undo() {
    if (!committed_) return;
    if (holdsPrevious_) {
        // The temporary name gets the new file back, removed with us. Should
        // the swap fail, it keeps the previous file: it must not be removed.
        holdsPrevious_ = false;
        if (!folder_->exchange(temporary_, name_)) return;
    } else if (!targetExisted_) {
        folder_->remove(name_);
    } else {
        return;  // replaced for good: nothing to put back
    }
    folder_->sync();
    committed_ = false;  // what is at the temporary name now goes with us
}

}  // namespace vorlen
