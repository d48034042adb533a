#define FUSE_USE_VERSION 34
#include "Mount.h"

#include <fuse_lowlevel.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "ArchiveFolder.h"
#include "ArchiveLock.h"
#include "DatFormat.h"
#include "Failure.h"
#include "Paths.h"
#include "ScratchFolder.h"

namespace vorlen::mount {

namespace {

// How long the kernel may trust a name or an attribute before it asks
// again. The mount looks at the archive on disk every second and tells the
// kernel which names went stale when another program changed it, so the
// kernel may trust them long: each lookup costs a trip through this
// process, and a folder read file by file pays it for every file.
constexpr double kCacheSeconds = 60.0;
constexpr auto kWatchEvery = std::chrono::milliseconds(1000);
// How often an fsync's commit tries the lock while another program holds it.
constexpr auto kSyncTurnEvery = std::chrono::milliseconds(20);

constexpr const char* kInsideMount = "Erro! O arquivo DAT está dentro da pasta onde seria montado!";
constexpr const char* kNotFolder = "Erro! A pasta onde montar não existe!";
constexpr const char* kNoArchiveName = "Erro! Falta o nome do arquivo DAT!";
constexpr const char* kNoFolderName = "Erro! Falta o nome da pasta onde montar!";
constexpr const char* kFileNotFolder = "Erro! O caminho onde montar é um arquivo, não uma pasta!";
constexpr const char* kReadOnlyFileSystem =
    "Erro! O arquivo DAT está num sistema de arquivos só de leitura! Monte com -o ro!";
constexpr const char* kScratchInsideMount =
    "Erro! A pasta dos arquivos temporários (TMPDIR) está dentro da pasta onde seria montado!";
constexpr const char* kCannotMount = "Erro! Não foi possível montar o arquivo DAT nesta pasta!";

// Tells the kernel to drop names it may still hold for files that went.
// The kernel takes the folder's lock to do it, which a request still waiting
// for the loop may hold: so it is done on a thread of its own, never on the
// loop's.
class Invalidator {
public:
    explicit Invalidator(fuse_session* session) : session_(session), thread_([this] { run(); }) {}
    ~Invalidator() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void push(std::vector<std::string> names) {
        if (names.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (auto& name : names) names_.push_back(std::move(name));
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !names_.empty(); });
            if (stop_) return;
            const std::string name = std::move(names_.front());
            names_.pop_front();
            lock.unlock();
            // A name the kernel does not hold is no failure.
            fuse_lowlevel_notify_inval_entry(session_, kRootIno, name.c_str(), name.size());
            lock.lock();
        }
    }

    fuse_session* session_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> names_;
    bool stop_ = false;
    std::thread thread_;
};

// An fsync waiting for its commit: of a file (`handle`) or of the folder.
struct Parked {
    fuse_req_t req;
    Handle* handle;
};

// A listing is taken whole when the folder is opened, so that reading it in
// parts never skips or repeats a file that comes or goes meanwhile.
using Listing = std::vector<std::pair<std::string, Attributes>>;

// What the requests share. The loop thread alone touches all of it: it
// reads each request and answers it (serve), and commits between them; the
// session is single-threaded (fuse_session_receive_buf on this thread, never
// fuse_session_loop_mt). The invalidator's thread sees none of it.
struct Mounted {
    std::thread::id loop = std::this_thread::get_id();  // the thread that owns it
    ArchiveFolder* folder = nullptr;
    std::vector<char> buffer;
    // What the kernel holds: a session that ends with files still open (a
    // lazy unmount, a signal) never releases them.
    std::unordered_map<Handle*, std::unique_ptr<Handle>> handles;
    std::unordered_map<Listing*, std::unique_ptr<Listing>> listings;
    std::vector<Parked> parked;
    ArchiveFolder::Clock::time_point deadline{};  // when they stop waiting for another program
};

Mounted& mountedOf(fuse_req_t req) {
    auto& mounted = *static_cast<Mounted*>(fuse_req_userdata(req));
    assert(std::this_thread::get_id() == mounted.loop);
    return mounted;
}

ArchiveFolder& folderOf(fuse_req_t req) {
    return *mountedOf(req).folder;
}

// The kernel holds `handle` from now on, until it releases it.
void keep(Mounted& mounted, std::unique_ptr<Handle> handle) {
    Handle* held = handle.get();
    mounted.handles.emplace(held, std::move(handle));
}

Handle& handleOf(fuse_file_info* fi) {
    return *reinterpret_cast<Handle*>(fi->fh);
}

struct stat statOf(const Attributes& a) {
    struct stat st {};
    st.st_ino = a.ino;
    st.st_mode = a.mode;
    st.st_nlink = a.folder ? 2 : 1;
    st.st_uid = a.owner;
    st.st_gid = a.group;
    st.st_size = a.size;
    st.st_blksize = 4096;
    st.st_blocks = (a.size + 511) / 512;
    st.st_atim = a.modified;
    st.st_mtim = a.modified;
    st.st_ctim = a.changed;
    return st;
}

fuse_entry_param entryOf(const Attributes& a) {
    fuse_entry_param e{};
    e.ino = a.ino;
    e.attr = statOf(a);
    e.attr_timeout = kCacheSeconds;
    // An alias (logo.bmp for LOGO.bmp) is asked again at every use: the
    // kernel could not know when its entry goes.
    e.entry_timeout = a.alias ? 0.0 : kCacheSeconds;
    return e;
}

void init(void*, fuse_conn_info* conn) {
    // An open with O_TRUNC comes as one request, so that truncating an
    // entry never copies its bytes first.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    Attributes a;
    const int err = parent == kRootIno ? folderOf(req).lookup(name, a) : ENOENT;
    if (err) {
        fuse_reply_err(req, err);
        return;
    }
    const fuse_entry_param e = entryOf(a);
    ArchiveFolder& folder = folderOf(req);  // the request is gone once answered
    if (fuse_reply_entry(req, &e) != 0) folder.forget(a.ino, 1);
}

void forget(fuse_req_t req, fuse_ino_t ino, uint64_t count) {
    folderOf(req).forget(ino, count);
    fuse_reply_none(req);
}

void forgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; ++i) folderOf(req).forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void replyAttributes(fuse_req_t req, int err, const Attributes& a) {
    if (err) {
        fuse_reply_err(req, err);
        return;
    }
    const struct stat st = statOf(a);
    fuse_reply_attr(req, &st, kCacheSeconds);
}

void getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    Attributes a;
    if (ino == kRootIno) {
        a = folderOf(req).folderAttributes();
        replyAttributes(req, 0, a);
    } else {
        replyAttributes(req, folderOf(req).attributes(ino, a), a);
    }
}

// Only the size changes: permissions, owner and times are the archive's, and
// a request to change them is taken and forgotten, so that cp -p, rsync -a
// and tar x work.
void setattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int toSet, fuse_file_info* fi) {
    Attributes a;
    int err = 0;
    if (ino == kRootIno)
        a = folderOf(req).folderAttributes();
    else if (toSet & FUSE_SET_ATTR_SIZE)
        err = folderOf(req).resize(ino, attr->st_size, a, fi ? &handleOf(fi) : nullptr);
    else
        err = folderOf(req).attributes(ino, a);
    replyAttributes(req, err, a);
}

void refuse(fuse_req_t req, fuse_ino_t, const char*, mode_t) {
    fuse_reply_err(req, EPERM);
}
// A regular file made by mknod is a file created and closed at once;
// devices and pipes are refused.
void mknod(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, dev_t) {
    if (parent != kRootIno || !S_ISREG(mode)) {
        fuse_reply_err(req, EPERM);
        return;
    }
    std::unique_ptr<Handle> handle;
    Attributes a;
    if (const int err = folderOf(req).create(name, O_WRONLY | O_CREAT | O_EXCL, a, handle)) {
        fuse_reply_err(req, err);
        return;
    }
    folderOf(req).release(std::move(handle));
    const fuse_entry_param e = entryOf(a);
    ArchiveFolder& folder = folderOf(req);  // the request is gone once answered
    if (fuse_reply_entry(req, &e) != 0) folder.forget(a.ino, 1);
}
void refuseSymlink(fuse_req_t req, const char*, fuse_ino_t, const char*) {
    fuse_reply_err(req, EPERM);
}
void refuseLink(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) {
    fuse_reply_err(req, EPERM);
}
void rmdir(fuse_req_t req, fuse_ino_t, const char*) {
    fuse_reply_err(req, ENOTDIR);
}

void unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    fuse_reply_err(req, parent == kRootIno ? folderOf(req).unlink(name) : ENOENT);
}

void rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newParent, const char* newName,
            unsigned int flags) {
    if (parent != kRootIno || newParent != kRootIno) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_reply_err(req, folderOf(req).rename(name, newName, flags));
}

void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    std::unique_ptr<Handle> handle;
    if (const int err = folderOf(req).openFile(ino, fi->flags, handle)) {
        fuse_reply_err(req, err);
        return;
    }
    // An entry of another archive is another inode: the kernel keeps what
    // it cached of this one unless a write through the mount changed it.
    fi->keep_cache = handle->keepCache;
    // A reader has nothing to hear at close: only what a handle wrote
    // reports a refused commit there. One request less per file read.
    fi->noflush = !handle->writes && !handle->wrote;
    fi->fh = reinterpret_cast<uint64_t>(handle.get());
    // The request is gone once answered.
    Mounted& mounted = mountedOf(req);
    if (fuse_reply_open(req, fi) == 0)
        keep(mounted, std::move(handle));
    else
        mounted.folder->release(std::move(handle));
}

void create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
    if (parent != kRootIno || !S_ISREG(mode)) {
        fuse_reply_err(req, EPERM);
        return;
    }
    std::unique_ptr<Handle> handle;
    Attributes a;
    if (const int err = folderOf(req).create(name, fi->flags, a, handle)) {
        fuse_reply_err(req, err);
        return;
    }
    fi->keep_cache = handle->keepCache;
    fi->fh = reinterpret_cast<uint64_t>(handle.get());
    const fuse_entry_param e = entryOf(a);
    Mounted& mounted = mountedOf(req);
    if (fuse_reply_create(req, &e, fi) == 0) {
        keep(mounted, std::move(handle));
    } else {
        mounted.folder->release(std::move(handle));
        mounted.folder->forget(a.ino, 1);
    }
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    auto& buffer = static_cast<Mounted*>(fuse_req_userdata(req))->buffer;
    if (buffer.size() < size) buffer.resize(size);
    const Transfer got = folderOf(req).read(handleOf(fi), buffer.data(), size, offset);
    if (got.error != 0)
        fuse_reply_err(req, got.error);
    else
        fuse_reply_buf(req, buffer.data(), got.bytes);
}

void write(fuse_req_t req, fuse_ino_t, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
    const Transfer put = folderOf(req).write(handleOf(fi), data, size, offset);
    if (put.error != 0)
        fuse_reply_err(req, put.error);
    else
        fuse_reply_write(req, put.bytes);
}

void flush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    fuse_reply_err(req, folderOf(req).flush(handleOf(fi)));
}

// An fsync that needs a commit waits for it without holding up the other
// requests: the loop takes the commit's turns between them.
void answerOrPark(fuse_req_t req, int answer, Handle* handle) {
    if (answer != ArchiveFolder::kLater) {
        fuse_reply_err(req, answer);
        return;
    }
    auto& mounted = *static_cast<Mounted*>(fuse_req_userdata(req));
    if (mounted.parked.empty()) mounted.deadline = mounted.folder->steadyNow() + ArchiveLock::kPatience;
    mounted.parked.push_back({req, handle});
}

void fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi) {
    answerOrPark(req, folderOf(req).fsync(handleOf(fi)), &handleOf(fi));
}

// Without it the kernel takes the folder's fsync as done with nothing written.
void fsyncdir(fuse_req_t req, fuse_ino_t, int, fuse_file_info*) {
    answerOrPark(req, folderOf(req).fsyncFolder(), nullptr);
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    Mounted& mounted = mountedOf(req);
    if (auto node = mounted.handles.extract(&handleOf(fi))) mounted.folder->release(std::move(node.mapped()));
    fuse_reply_err(req, 0);
}

void opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (ino != kRootIno) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    auto listing = std::make_unique<Listing>(folderOf(req).list());
    fi->fh = reinterpret_cast<uint64_t>(listing.get());
    Mounted& mounted = mountedOf(req);
    if (fuse_reply_open(req, fi) == 0) {
        Listing* held = listing.get();
        mounted.listings.emplace(held, std::move(listing));
    }
}

void readdirAny(fuse_req_t req, size_t size, off_t offset, fuse_file_info* fi, bool plus) {
    const auto& listing = *reinterpret_cast<Listing*>(fi->fh);
    std::vector<char> buffer(size);
    size_t used = 0;
    for (auto k = static_cast<size_t>(offset); k < listing.size(); ++k) {
        const auto& [name, a] = listing[k];
        const auto next = static_cast<off_t>(k + 1);
        size_t wanted;
        if (plus) {
            const fuse_entry_param e = entryOf(a);
            wanted = fuse_add_direntry_plus(req, buffer.data() + used, size - used, name.c_str(), &e, next);
        } else {
            const struct stat st = statOf(a);
            wanted = fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &st, next);
        }
        if (wanted > size - used) break;
        used += wanted;
        // The kernel counts each file of a full listing as looked up.
        if (plus) folderOf(req).lookedUp(a.ino);
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void readdir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    readdirAny(req, size, offset, fi, false);
}
void readdirplus(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    readdirAny(req, size, offset, fi, true);
}

void releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    mountedOf(req).listings.erase(reinterpret_cast<Listing*>(fi->fh));
    fuse_reply_err(req, 0);
}

void statfs(fuse_req_t req, fuse_ino_t) {
    const auto used = folderOf(req).usage();
    struct statvfs st {};
    st.f_bsize = st.f_frsize = 4096;
    st.f_blocks = static_cast<fsblkcnt_t>(dat::kMaxArchiveSize / 4096);
    st.f_bfree = st.f_bavail = static_cast<fsblkcnt_t>((dat::kMaxArchiveSize - used.bytes) / 4096);
    st.f_files = static_cast<fsfilcnt_t>(dat::kMaxEntries);
    st.f_ffree = st.f_favail =
        static_cast<fsfilcnt_t>(dat::kMaxEntries - std::min<std::int64_t>(used.files, dat::kMaxEntries));
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.forget = forget;
    ops.forget_multi = forgetMulti;
    ops.getattr = getattr;
    ops.setattr = setattr;
    ops.mknod = mknod;
    ops.mkdir = refuse;
    ops.symlink = refuseSymlink;
    ops.link = refuseLink;
    ops.unlink = unlink;
    ops.rmdir = rmdir;
    ops.rename = rename;
    ops.open = open;
    ops.create = create;
    ops.read = read;
    ops.write = write;
    ops.flush = flush;
    ops.fsync = fsync;
    ops.release = release;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.readdirplus = readdirplus;
    ops.releasedir = releasedir;
    ops.fsyncdir = fsyncdir;
    ops.statfs = statfs;
    return ops;
}

void answerParked(Mounted& mounted, ArchiveFolder::Turn turn) {
    for (const Parked& parked : std::exchange(mounted.parked, {}))
        fuse_reply_err(parked.req, mounted.folder->syncAnswer(turn, parked.handle));
}

// Serves requests until the folder is unmounted or a signal ends the
// session, committing after a quiet second between them.
void serve(fuse_session* session, Mounted& mounted, Invalidator& invalidator) {
    mounted.loop = std::this_thread::get_id();  // after fuse_daemonize's fork
    ArchiveFolder& folder = *mounted.folder;
    fuse_buf buffer{};
    pollfd watched{fuse_session_fd(session), POLLIN, 0};
    auto nextWatch = folder.steadyNow() + kWatchEvery;
    while (!fuse_session_exited(session)) {
        auto wake = nextWatch;
        if (const auto due = folder.commitDue()) wake = std::min(wake, *due);
        if (!mounted.parked.empty()) wake = std::min(wake, folder.steadyNow() + kSyncTurnEvery);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - folder.steadyNow());
        const int timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        const int ready = ::poll(&watched, 1, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const int got = fuse_session_receive_buf(session, &buffer);
            if (got == -EINTR || got == -EAGAIN) continue;
            if (got <= 0) break;
            fuse_session_process_buf(session, &buffer);
        }
        if (!mounted.parked.empty()) {
            if (const auto turn = folder.commitTurn(mounted.deadline); turn != ArchiveFolder::Turn::Waiting)
                answerParked(mounted, turn);
        } else if (const auto due = folder.commitDue(); due && *due <= folder.steadyNow()) {
            // Due even while requests keep coming: a reader never holds a commit back.
            folder.commitPending();
        }
        if (folder.steadyNow() >= nextWatch) {
            folder.watch();
            nextWatch = folder.steadyNow() + kWatchEvery;
        }
        invalidator.push(folder.takeStaleNames());
    }
    std::free(buffer.mem);
}

// The real path of `path`, links followed: of the part that exists, with
// the rest as given ($TMPDIR/a/b where only $TMPDIR is there yet).
std::string realPathOf(const std::string& path) {
    std::string rest;
    for (std::string part = path; !part.empty();) {
        if (char* real = ::realpath(part.c_str(), nullptr)) {
            std::string found = real;
            std::free(real);
            return rest.empty() || found != "/" ? found + rest : rest;
        }
        const auto slash = part.find_last_of('/');
        if (slash == std::string::npos) return {};
        rest.insert(0, part.substr(slash));
        part.resize(slash == 0 ? 1 : slash);
    }
    return {};
}

bool isWithin(const std::string& path, const std::string& folder) {
    return !path.empty() && !folder.empty() &&
           (path == folder || path.starts_with(folder == "/" ? folder : folder + "/"));
}

// Why the mount would wait for its own requests, or nothing: every path
// through the mounted folder is answered by this very process, so the
// archive, its listing (by their folders, or a link into the folder) and
// the scratch folder must all lie outside it.
const char* loopRefusal(const std::string& archive, const std::string& mountPoint) {
    const std::string folder = realPathOf(mountPoint);
    const std::string listing = dat::listingPathFor(archive);
    for (const std::string& path : {archive, listing}) {
        if (isWithin(realPathOf(fs::folderOf(path)), folder) || isWithin(realPathOf(path), folder))
            return kInsideMount;
    }
    if (isWithin(realPathOf(ScratchFolder::base()), folder)) return kScratchInsideMount;
    return nullptr;
}

// Removes what a save of the archive killed midway left beside it (a
// mount killed during a commit leaves a hidden copy as large as the
// archive), as any writer does when it takes the lock. Nothing waits: an
// archive another program holds is tidied by the next commit.
void tidyBeside(const std::string& archive) {
    try {
        ArchiveLock::acquire(archive, std::chrono::milliseconds(0));
    } catch (const Failure&) {
        // Opening the archive says what is wrong with it.
    }
}

// Why the mount cannot begin, said; false when it may.
bool refusedToStart(const MountRequest& request, const std::string& archive, const std::string& mountPoint,
                    const Say& say) {
    // No path at all is no file of the working folder.
    if (request.archive.empty()) {
        say({}, kNoArchiveName);
        return true;
    }
    if (request.folder.empty()) {
        say({}, kNoFolderName);
        return true;
    }
    if (!fs::isFolder(mountPoint)) {
        struct stat st {};
        say(request.folder, ::stat(mountPoint.c_str(), &st) == 0 ? kFileNotFolder : kNotFolder);
        return true;
    }
    // Every commit would fail: say so now, not at the first write.
    if (struct statvfs fsInfo{}; !request.readOnly &&
                                 ::statvfs(fs::folderOf(archive).c_str(), &fsInfo) == 0 &&
                                 (fsInfo.f_flag & ST_RDONLY)) {
        say(request.archive, kReadOnlyFileSystem);
        return true;
    }
    if (const char* refusal = loopRefusal(archive, mountPoint)) {
        say(refusal == kScratchInsideMount ? ScratchFolder::base() : request.archive, refusal);
        return true;
    }
    return false;
}

// A session serving `mounted` on the mount point, with the signals' handlers
// in place; none when it cannot mount.
fuse_session* startSession(const std::string& archive, const std::string& mountPoint, bool readOnly,
                           const fuse_lowlevel_ops& ops, Mounted& mounted) {
    // Options are separated by commas, so the archive's name shows without them.
    std::string shownName = archive;
    std::replace(shownName.begin(), shownName.end(), ',', '_');
    std::string options = "fsname=" + shownName + ",subtype=vorlen-dat";
    if (readOnly) options += ",ro";
    std::vector<std::string> words{"vorlen-dat", "-o", options};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &mounted);
    fuse_opt_free_args(&args);
    if (!session) return nullptr;
    if (fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, mountPoint.c_str()) != 0) {
        fuse_remove_signal_handlers(session);
        fuse_session_destroy(session);
        return nullptr;
    }
    return session;
}

// Serves until the session ends, then commits every written file and lets
// go of what the kernel still held; false when the last commit was refused.
bool serveAndCommit(fuse_session* session, Mounted& mounted) {
    ArchiveFolder& folder = *mounted.folder;
    {
        // Stopped before the end: the kernel keeps no name of a folder it
        // no longer shows, and no thread but this one is left to the end.
        Invalidator invalidator(session);
        serve(session, mounted, invalidator);
    }
    // A signal ended the session with the folder still mounted; an unmount
    // has already taken it, maybe lazily with files still open whose close
    // will never come. Either way every written file goes in.
    const bool committed = folder.commitAll();
    answerParked(mounted, committed ? ArchiveFolder::Turn::Done : ArchiveFolder::Turn::Refused);
    for (auto& held : std::exchange(mounted.handles, {})) folder.release(std::move(held.second));
    fuse_session_unmount(session);
    return committed;
}

}  // namespace

int mountMain(const MountRequest& request, const Say& say) {
    const std::string archive = request.archive.empty() ? "" : fs::absolutePath(request.archive);
    const std::string mountPoint = request.folder.empty() ? "" : fs::absolutePath(request.folder);
    if (refusedToStart(request, archive, mountPoint, say)) return 1;

    if (!request.readOnly) tidyBeside(archive);

    bool background = false;
    ArchiveFolder::Log log = [&say, &background](const std::string& about, const std::string& text) {
        if (!background) {
            say(about, text);
            return;
        }
        const std::string line = about.empty() ? text : about + ": " + text;
        ::syslog(LOG_WARNING, "%s", line.c_str());
    };
    auto opened = ArchiveFolder::open(archive, request.readOnly, log);
    if (auto* refusal = std::get_if<Notice>(&opened)) {
        say(request.archive, refusal->text);
        return 1;
    }
    auto folder = std::get<std::unique_ptr<ArchiveFolder>>(std::move(opened));
    const fuse_lowlevel_ops ops = operations();
    Mounted mounted;
    mounted.folder = folder.get();
    fuse_session* session = startSession(archive, mountPoint, request.readOnly, ops, mounted);
    if (!session) {
        say(request.folder, kCannotMount);
        return 1;
    }
    if (!request.foreground) {
        ::openlog("vorlen-dat", LOG_PID, LOG_USER);
        background = true;
        fuse_daemonize(0);
    }
    const bool committed = serveAndCommit(session, mounted);
    fuse_remove_signal_handlers(session);
    fuse_session_destroy(session);
    return committed && !folder->lostChanges() ? 0 : 1;
}

}  // namespace vorlen::mount
