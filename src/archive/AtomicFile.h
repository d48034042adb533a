#pragma once

#include <optional>
#include <string>

#include "ByteFile.h"

namespace vorlen {

// A file that replaces its target only when it is complete. The bytes go to
// a temporary file beside the target, made relative to the target's open
// folder; finish() flushes them to the medium, commit() renames the file
// into place. Until then the target is untouched, and the temporary file is
// removed on every path that does not commit. Only a regular file is ever
// replaced: a folder, pipe, device or socket at the target is "File access
// denied" before anything is made. The new file keeps the mode, owner and
// group of the one it replaces, as far as the user may set them.
// How much of a file's name its temporary names and its save's record keep:
// ".NAME.vorlen-N.tmp" must fit where NAME itself fits, so a long name is
// cut, whatever the cut does to a multi-byte character, since nobody reads it.
constexpr std::size_t kLongestKeptName = 200;

// True when `candidate` is a temporary name this class makes for a file
// named `name` (".NAME.vorlen-N.tmp").
bool isTemporaryNameOf(const std::string& candidate, const std::string& name);

class AtomicFile {
public:
    // A target named by path; a link there is followed as the kernel would
    // follow it, so that the link survives and points at the new file.
    explicit AtomicFile(const std::string& target);
    // A target by name inside an open folder; a link there is never followed.
    AtomicFile(const fs::Folder& folder, const std::string& name);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    ByteFile& file() { return file_; }
    // Where the file goes and where it waits until then.
    const fs::Folder& folder() const { return *folder_; }
    const std::string& targetName() const { return name_; }
    const std::string& temporaryName() const { return temporary_; }
    // How the new file stands once finish() has flushed it: its inode and
    // size, for a record that must know it again after a crash.
    fs::FileStamp written() const { return settled_.stamp(); }
    // Leaves the flush to the medium to the caller, who makes a whole batch
    // of new files durable at once (Folder::syncFileSystem) before anything
    // that relies on them is written: a sync per file makes 65,535 small
    // files take many minutes.
    void deferSync() { deferSync_ = true; }
    // Takes the archive writers' lock on the new file before it takes its
    // place, so that nobody reads it until this writer is done with the pair.
    void lockNewFile();

    // Flushes the new file to the medium and closes it for writing.
    void finish();
    // The new file's stamp as it stands at the target, after a commit.
    fs::FileStamp stamp() const { return stamp_; }
    void commit();
    // Like commit(), but only when nothing stands at the target by now;
    // false (and nothing replaced) when something does.
    bool commitIfAbsent();
    // Like commit(), but undo() can put back what stood at the target until
    // this object is gone: a second file that must change with this one
    // failed to. Where the file system cannot swap files, the previous file
    // is replaced as by commit() and undo() cannot bring it back.
    void commitUndoably();
    void undo();

private:
    void begin();
    void committed();

    std::optional<fs::Folder> ownFolder_;  // the target's folder, when named by path
    const fs::Folder* folder_ = nullptr;
    std::string name_;
    std::string temporary_;
    ByteFile file_;
    ByteFile settled_;  // the new file once written: its lock and its stamp
    fs::FileStamp stamp_;
    bool committed_ = false;
    bool targetExisted_ = false;
    bool holdsPrevious_ = false;  // the temporary name holds the replaced file
    bool deferSync_ = false;
};

}  // namespace vorlen
