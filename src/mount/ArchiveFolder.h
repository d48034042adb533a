#pragma once

// An archive seen as a flat folder, the model behind `vorlen-dat mount`. It
// knows nothing of FUSE: the mount asks it by inode and name and passes its
// errno answers on.
//
// Every entry is a file named as extract-all names it, in table order. The
// files written or made since the last commit live in the run's scratch
// folder; a commit compares the folder's names with the table and puts the
// differences into one rewrite of the pair through the core's edits.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ArchiveCommands.h"
#include "Folder.h"
#include "ScratchFolder.h"

namespace vorlen::mount {

using Ino = std::uint64_t;
inline constexpr Ino kRootIno = 1;

// Names that programs give their scratch files: they never become entries.
bool isTemporaryName(const std::string& name);

// 0 when a new file may take `name`; otherwise the errno that refuses it:
// ENAMETOOLONG past 255 bytes, EINVAL when it would not become an identifier
// of its own (a character Windows-1252 lacks, bytes that are no UTF-8, a
// line end or Ctrl-Z), so that two names never fold into one entry.
int nameRefusal(const std::string& name);

// One archive as read, with the names its entries have in the folder.
struct Snapshot {
    ArchiveImage image;
    std::vector<std::string> names;
};

// What stat shows for a file or the folder.
struct Attributes {
    Ino ino = 0;
    bool folder = false;
    std::int64_t size = 0;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    timespec modified{};
    timespec changed{};
    bool alias = false;  // reached under a name other than its own: the kernel keeps no such name
};

// A pending file's bytes in the scratch folder, shared by its node and the
// handles open on it, so that a reader keeps them after a commit.
struct ScratchFile {
    ByteFile file;
    std::string name;  // its name in the scratch folder
};

// An open file.
struct Handle {
    Ino ino = 0;
    bool writes = false;
    std::shared_ptr<Snapshot> snapshot;  // reading an entry: the archive it was opened on
    std::int32_t offset = 0;
    std::int32_t size = 0;
    std::shared_ptr<ScratchFile> scratch;  // or a pending file
};

class ArchiveFolder {
public:
    using Log = std::function<void(const std::string& about, const std::string& text)>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{1000};

    // Reads the archive; the Notice of the core when it refuses it.
    static std::variant<std::unique_ptr<ArchiveFolder>, Notice> open(const std::string& archivePath,
                                                                     bool readOnly, Log log);
    ~ArchiveFolder();

    // ---- Asked by the mount; each returns 0 or an errno. ----
    int lookup(const std::string& name, Attributes& out);
    int attributes(Ino ino, Attributes& out);
    void forget(Ino ino, std::uint64_t count);
    // The folder itself.
    Attributes folderAttributes();
    // The folder's files in order.
    std::vector<std::pair<std::string, Attributes>> list();
    // The kernel took a file of a listing as looked up.
    void lookedUp(Ino ino);
    int openFile(Ino ino, int flags, std::unique_ptr<Handle>& out);
    int create(const std::string& name, int flags, Attributes& attributes, std::unique_ptr<Handle>& out);
    // Up to `count` bytes at `position` into `buffer`; the number read, or -errno.
    long read(Handle& handle, char* buffer, std::size_t count, std::int64_t position);
    long write(Handle& handle, const char* buffer, std::size_t count, std::int64_t position);
    int resize(Ino ino, std::int64_t size, Attributes& out);
    int unlink(const std::string& name);
    int rename(const std::string& from, const std::string& to, unsigned flags);
    int flush(Handle& handle);
    int fsync(Handle& handle);
    void release(std::unique_ptr<Handle> handle);
    struct Usage {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    Usage usage() const;

    // When the next commit is due (after a quiet second); nothing when none is.
    std::optional<Clock::time_point> commitDue() const;
    // Commits what is pending: when due, or at the end of the mount.
    void commitPending();
    // Looks at the archive on disk, as every lookup does: when another
    // program changed it, the folder shows it from now on.
    void watch() { refresh(); }
    // Names whose cached lookups the kernel must drop, gathered since the last call.
    std::vector<std::string> takeStaleNames();

private:
    struct Node {
        Ino ino = 0;
        std::string name;        // empty once unlinked
        std::string identifier;  // the identifier it has or would get (Windows-1252)
        std::shared_ptr<Snapshot> snapshot;
        int row = -1;                          // its bytes in that archive
        std::shared_ptr<ScratchFile> scratch;  // or in the scratch folder
        int origin = -1;                       // the row of the shown table it stands for; -1 a new file
        std::uint64_t created = 0;
        std::int64_t size = 0;
        timespec modified{};
        int writers = 0;
        int handles = 0;
        std::uint64_t lookups = 0;
        bool synced = false;      // fsync asked for its bytes: committed even while open
        bool held = false;        // left by a refused commit: not committed until written again
        bool ioErrorDue = false;  // its next fsync or close says EIO
        bool linked() const { return !name.empty(); }
    };

    ArchiveFolder(std::string archivePath, bool readOnly, Log log, std::shared_ptr<Snapshot> snapshot);

    Node* find(Ino ino);
    Node* byName(const std::string& name);
    Node* resolve(const std::string& name);
    Attributes attributesOf(const Node& node) const;
    Node& newNode(std::string name);
    void link(Node& node, const std::string& name, std::size_t at);
    void unlinkNode(Node& node);
    void namesGone(const Node& node, const std::string& used);
    void ungather(const std::string& folder) noexcept;
    void dropIfUnused(Node& node);
    bool wouldBeEntry(const Node& node) const;
    void account(const Node& node, int sign);
    void recount();
    void changed();
    void written(Node& node, std::int64_t size);
    int makeScratch(Node& node, bool keepBytes);
    std::string scratchNameFor(const Node& node);
    void adopt(std::shared_ptr<Snapshot> snapshot);
    void refresh();
    void rebase(std::shared_ptr<Snapshot> snapshot);
    bool commit();
    void refuse(const std::string& message, bool rebaseFromDisk, const ArchiveLock* lock = nullptr);
    int limitsFor(const Node& node, std::int64_t newSize) const;

    std::string archive_;
    bool readOnly_;
    Log log_;
    ScratchFolder scratch_;
    fs::Folder scratchFolder_;
    std::shared_ptr<Snapshot> base_;
    fs::FileId archiveId_;
    std::unordered_map<Ino, Node> nodes_;
    std::unordered_map<std::string, Ino> names_;
    std::vector<Ino> order_;
    Ino nextIno_ = kRootIno + 1;
    std::uint64_t nextCreated_ = 1;
    std::uint64_t nextScratch_ = 1;
    std::int64_t linkedCount_ = 0;    // files that would be entries
    std::int64_t linkedBytes_ = 0;    // and their bytes
    bool dirty_ = false;              // changes not committed yet
    bool failedSinceChange_ = false;  // and their commit was refused: no retry until the next change
    Clock::time_point lastChange_{};
    std::vector<std::string> staleNames_;
    std::vector<std::string> aliases_;  // names that reached a file by its identifier
};

}  // namespace vorlen::mount
