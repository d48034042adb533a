#pragma once

// An archive seen as a flat folder, the model behind `vorlen-dat mount`. It
// knows nothing of FUSE: the mount asks it by inode and name and passes its
// errno answers on.
//
// Every entry is a file named as extract-all names it, in table order. The
// files written or made since the last commit live in the run's scratch
// folder; a commit compares the folder's names with the table and puts the
// differences into one rewrite of the pair through the core's edits.
//
// Not thread-safe, and needs not be: the mount's loop thread alone calls it,
// for requests and commits alike.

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

// A pending file's bytes in the scratch folder.
struct ScratchFile {
    ByteFile file;
    std::string name;  // its name in the scratch folder
};

// Where the folder reads the time: the steady clock schedules its commits
// and the lock's patience, the wall clock stamps its files. The real ones,
// unless a test drives them.
struct Clocks {
    std::function<std::chrono::steady_clock::time_point()> steady;
    std::function<timespec()> wall;
    static Clocks real();
};

// A file of the folder as a commit sees it.
struct PlanFile {
    Ino ino = 0;
    std::string name;
    int origin = -1;       // the entry of the archive shown it stands for; -1 a new file
    int row = -1;          // the entry whose bytes it holds unchanged; -1 bytes of its own
    bool waiting = false;  // open for writing and not fsynced, or held by a refusal
    std::uint64_t created = 0;
};

// What a commit does with an entry of the archive shown, or with a new file.
struct CommitStep {
    enum class Kind { Keep, Replace, Rename, Remove, Frozen, Add };
    Kind kind = Kind::Remove;
    Ino ino = 0;         // the file that stands for it; none when it goes
    bool bytes = false;  // the file's bytes go in
};

struct CommitPlan {
    std::vector<CommitStep> rows;   // one per entry of the archive shown, in its order
    std::vector<CommitStep> added;  // new files, in the order they were made
    // Whether carrying it out would change the archive.
    bool changes() const;
    // The steps that leave an entry in the new archive, in its order.
    std::vector<const CommitStep*> produced() const;
};

// The commit of `files` (the folder's files in its order) onto an archive
// whose entries have `shownNames`. An entry whose name is still there keeps
// its place, and what stands under the name gives its bytes; an entry whose
// name is gone was renamed when its file stands under a name no entry has,
// and otherwise goes. Scratch names never become entries; a file still
// waiting for its writer holds its entry as it is.
CommitPlan planCommit(const std::vector<std::string>& shownNames, const std::vector<PlanFile>& files);

// What a read or a write moved: the bytes, or an errno (then none).
struct Transfer {
    int error = 0;
    std::size_t bytes = 0;
};

// An open file. It reads what its file holds now, never a copy of its own:
// every open file of one inode shares the kernel's cache of it.
struct Handle {
    Ino ino = 0;
    bool writes = false;
    bool keepCache = false;    // the file's bytes are those the kernel cached at its last open
    std::uint64_t opened = 0;  // the folder's rebase count when it was opened
    bool wrote = false;        // it wrote or truncated the file
};

class ArchiveFolder {
public:
    using Log = std::function<void(const std::string& about, const std::string& text)>;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{1000};

    // Reads the archive; the Notice of the core when it refuses it.
    static std::variant<std::unique_ptr<ArchiveFolder>, Notice> open(const std::string& archivePath,
                                                                     bool readOnly, Log log,
                                                                     Clocks clocks = Clocks::real());
    ~ArchiveFolder();

    // ---- Asked by the mount. ----
    // One errno convention: every call answers 0 or a positive errno (read
    // and write in Transfer::error, beside the count), and the internal steps
    // they take answer the same way. Only the FUSE layer (Mount.cpp) hands an
    // errno to the kernel. fsync's kLater is the one answer that is no errno.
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
    // Up to `count` bytes at `position` into `buffer`.
    Transfer read(Handle& handle, char* buffer, std::size_t count, std::int64_t position);
    Transfer write(Handle& handle, const char* buffer, std::size_t count, std::int64_t position);
    // `by`: the handle of an ftruncate, none for a truncate by name.
    int resize(Ino ino, std::int64_t size, Attributes& out, Handle* by = nullptr);
    int unlink(const std::string& name);
    int rename(const std::string& from, const std::string& to, unsigned flags);
    int flush(Handle& handle);
    // An fsync of the file, or of the folder (its names): 0 or EIO at once,
    // or kLater when a commit must go in first. The request then waits for
    // commitTurn, off the loop's other requests, and is answered by
    // syncAnswer.
    static constexpr int kLater = -1;
    int fsync(Handle& handle);
    int fsyncFolder();
    enum class Turn { Done, Refused, Waiting };
    // One try at the commit fsyncs wait for: Waiting while another program
    // holds the lock, up to `deadline`; then it is refused.
    Turn commitTurn(Clock::time_point deadline);
    // The answer to an fsync that waited for `turn`: of a file (`handle`) or
    // of the folder (none).
    int syncAnswer(Turn turn, Handle* handle);
    void release(std::unique_ptr<Handle> handle);
    struct Usage {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    Usage usage() const;

    // When the next commit is due (after a quiet second); nothing when none is.
    std::optional<Clock::time_point> commitDue() const;
    // Commits what is pending when due: never waits for another program's
    // lock, and tries again a second later when it would.
    void commitPending();
    // Commits every written file, open or not, at the end of the mount;
    // false when that was refused.
    bool commitAll();
    // A change was refused and left out of the archive during this mount.
    bool lostChanges() const { return lost_; }
    // Looks at the archive on disk, as every lookup does: when another
    // program changed it, the folder shows it from now on.
    void watch() { refresh(); }
    // Names whose cached lookups the kernel must drop, gathered since the last call.
    std::vector<std::string> takeStaleNames();
    // What a commit now would do, decided from the folder alone.
    CommitPlan plan() const;
    // The steady clock the folder schedules by.
    Clock::time_point steadyNow() const { return clocks_.steady(); }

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
        timespec modified{};  // when its bytes last changed as far as the mount saw
        timespec changed{};   // when its name did
        int writers = 0;
        int handles = 0;
        std::uint64_t lookups = 0;
        bool synced = false;              // fsync asked for its bytes: committed even while open
        bool held = false;                // left by a refused commit: not committed until written again
        std::uint64_t heldSince = 0;      // the rebase that held it
        bool dropped = false;             // another program's archive took its place: it takes no writes
        std::uint64_t version = 0;        // counts the changes of its bytes through the mount
        std::uint64_t cachedVersion = 0;  // its version when the kernel last opened it
        bool linked() const { return !name.empty(); }
    };

    ArchiveFolder(std::string archivePath, bool readOnly, Log log, Clocks clocks,
                  std::shared_ptr<Snapshot> snapshot);

    Node* find(Ino ino);
    int openNode(Ino ino, int flags, std::unique_ptr<Handle>& out);
    Node* byName(const std::string& name);
    Node* resolve(const std::string& name);
    Attributes attributesOf(const Node& node) const;
    Node& newNode(const std::string& name);
    void link(Node& node, const std::string& name, std::size_t at);
    void unlinkNode(Node& node);
    void namesGone(const Node& node, const std::string& used);
    void dropIfUnused(Node& node);
    bool wouldBeEntry(const Node& node) const;
    void account(const Node& node, int sign);
    void recount();
    void changed();
    void written(Node& node, std::int64_t size, Handle* by);
    int makeScratch(Node& node, bool keepBytes);
    bool intact(Snapshot& snapshot) const;
    std::string scratchNameFor(const Node& node);
    // The wall clock's time, for the files' times.
    timespec now() const { return clocks_.wall(); }
    void refresh();
    void rebase(std::shared_ptr<Snapshot> snapshot);
    std::vector<std::pair<timespec, timespec>> timesIn(const Snapshot& snapshot) const;
    std::optional<Unavailable> confirmBase(const ArchiveLock* held);
    bool pendingChange() const;
    enum class Wait { Never, Patiently };
    bool commit(Wait wait);
    std::optional<ArchiveLock> commitLock(Wait wait);
    bool stillShown(const ArchiveLock& lock, EntryTable& table);
    bool carryOut(const CommitPlan& plan, EntryTable& table, const ArchiveLock& lock);
    bool refusedBy(const Notice& notice);
    std::string bytesOf(Node& node);
    bool adopt(const CommitPlan& plan, const ArchiveLock& lock);
    void mirror(Node& node, const std::shared_ptr<Snapshot>& snapshot, int row);
    void refuse(const std::string& message, std::shared_ptr<Snapshot> shown = nullptr);
    std::shared_ptr<Snapshot> readShown(const ArchiveLock& lock);
    int limitsFor(const Node& node, std::int64_t newSize) const;

    std::string archive_;
    bool readOnly_;
    Log log_;
    Clocks clocks_;
    ScratchFolder scratch_;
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
    bool lockBusy_ = false;           // the last commit found another program's lock and waited not
    bool lost_ = false;               // a refusal left changes out
    std::uint64_t rebases_ = 0;       // the folder's rebases so far
    Clock::time_point lastChange_{};
    std::vector<std::string> staleNames_;
    std::vector<std::string> aliases_;  // names that reached a file by its identifier
};

}  // namespace vorlen::mount
