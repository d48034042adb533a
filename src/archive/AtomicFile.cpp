#include "AtomicFile.h"

#include "Failure.h"

#include <random>

namespace vorlen {

namespace {

std::string temporaryNameBeside(const std::string& target, unsigned attempt) {
    static std::mt19937_64 random{std::random_device{}()};
    const std::string folder = fs::folderOf(target);
    const auto slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? std::string() : folder + (folder == "/" ? "" : "/");
    return prefix + "." + name + ".vorlen-" + std::to_string(random() % 1000000000u + attempt) + ".tmp";
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target) : target_(fs::followLinks(target)) {
    const auto existing = fs::identify(target_);
    targetExisted_ = existing.has_value();
    for (unsigned attempt = 0;; ++attempt) {
        temporary_ = temporaryNameBeside(target_, attempt);
        try {
            file_ = ByteFile::createNew(temporary_);
            break;
        } catch (const Failure&) {
            // A name taken by someone else is tried again; any other failure stands.
            if (fs::identify(temporary_) && attempt < 16) continue;
            throw;
        }
    }
    if (existing && existing->regular) {
        try {
            file_.setMode(existing->mode);
        } catch (...) {
            file_ = ByteFile();
            fs::removeFile(temporary_);
            throw;
        }
    }
}

AtomicFile::~AtomicFile() {
    if (committed_ && !holdsPrevious_) return;
    file_ = ByteFile();  // closes without reporting: the work is abandoned anyway
    try {
        fs::removeFile(temporary_);
    } catch (...) {
    }
}

void AtomicFile::finish() {
    if (!file_.isOpen()) return;
    file_.sync();
    file_.close();
}

void AtomicFile::commit() {
    finish();
    fs::renameFile(temporary_, target_);
    committed_ = true;
    fs::syncFolder(fs::folderOf(target_));
}

void AtomicFile::commitUndoably() {
    finish();
    if (targetExisted_ && fs::exchangeFiles(temporary_, target_)) {
        holdsPrevious_ = true;
    } else {
        fs::renameFile(temporary_, target_);
    }
    committed_ = true;
    fs::syncFolder(fs::folderOf(target_));
}

void AtomicFile::undo() {
    if (!committed_) return;
    if (holdsPrevious_) {
        // The temporary path gets the new file back, removed with us. Should
        // the swap fail, it keeps the previous file: it must not be removed.
        holdsPrevious_ = false;
        if (!fs::exchangeFiles(temporary_, target_)) return;
    } else if (!targetExisted_) {
        fs::removeFile(target_);
    } else {
        return;  // replaced for good: nothing to put back
    }
    fs::syncFolder(fs::folderOf(target_));
    committed_ = false;  // what is at the temporary path now goes with us
}

}  // namespace vorlen
