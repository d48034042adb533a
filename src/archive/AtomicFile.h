#pragma once

#include "ByteFile.h"

#include <string>

namespace vorlen {

// A file that replaces `target` only when it is complete. The bytes go to a
// temporary file beside the target (beside the file a link points to, so
// the link survives); finish() flushes them to the medium, commit() renames
// the file into place. Until commit() the target is untouched, and the
// temporary file is removed on every path that does not commit.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    ByteFile& file() { return file_; }
    // The file that will be replaced, links followed.
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

    void finish();
    void commit();
    // Like commit(), but undo() can put back what stood at the target until
    // this object is gone: a second file that must change with this one
    // failed to. Where the file system cannot swap files, the previous file
    // is replaced as by commit() and undo() cannot bring it back.
    void commitUndoably();
    void undo();

private:
    std::string target_;
    std::string temporary_;
    ByteFile file_;
    bool committed_ = false;
    bool targetExisted_ = false;
    bool holdsPrevious_ = false;  // the temporary path holds the replaced file
};

}  // namespace vorlen
