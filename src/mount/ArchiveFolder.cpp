#include "ArchiveFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <unordered_set>

#include "ArchiveSave.h"
#include "CopyRange.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "EntryFiles.h"
#include "Failure.h"
#include "PairRecord.h"
#include "Paths.h"

namespace vorlen::mount {

namespace {

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

timespec timeOf(std::int64_t ns) {
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

timespec later(const timespec& a, const timespec& b) {
    return std::tie(a.tv_sec, a.tv_nsec) < std::tie(b.tv_sec, b.tv_nsec) ? b : a;
}

constexpr const char* kReadOnlyFileSystem = "Erro! O arquivo DAT está num sistema de arquivos só de leitura!";

// True when the file system that holds `path` takes no writes (remounted
// read-only since the mount began).
bool onReadOnlyFileSystem(const std::string& path) {
    struct statvfs info {};
    return ::statvfs(fs::folderOf(path).c_str(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

// The errno a failed file operation of the scratch folder comes to.
int errnoOf(const Failure& failure) {
    return failure.code() == io::kDiskFull ? ENOSPC : EIO;
}

// The archive at `path` as read under the readers' lock (none when the
// caller holds the writers' lock), with extract-all's names.
std::variant<std::shared_ptr<Snapshot>, Notice> readSnapshot(const std::string& path,
                                                             const ArchiveLock* held = nullptr) {
    auto result = LeArquivo(path, held);
    if (auto* refusal = std::get_if<Outcome>(&result)) return refusal->notice();
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->image = std::move(std::get<ArchiveImage>(result));
    snapshot->names = entryFileNames(snapshot->image.identifiers, snapshot->image.codes);
    return snapshot;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    return name.starts_with('.') || endsWith(name, "~") || endsWith(name, ".swp") || endsWith(name, ".swx") ||
           (name.size() >= 2 && name.starts_with('#') && name.ends_with('#')) || name == "4913";
}

int nameRefusal(const std::string& name) {
    if (name.size() > 255) return ENAMETOOLONG;
    if (isTemporaryName(name)) return 0;
    const auto converted = utf8ToCp1252Exactly(name);
    return converted && !dat::breaksListing(*converted) ? 0 : EINVAL;
}

Clocks Clocks::real() {
    return {[] { return std::chrono::steady_clock::now(); },
            [] {
                timespec t{};
                ::clock_gettime(CLOCK_REALTIME, &t);
                return t;
            }};
}

std::variant<std::unique_ptr<ArchiveFolder>, Notice> ArchiveFolder::open(const std::string& archivePath,
                                                                         bool readOnly, Log log,
                                                                         Clocks clocks) {
    auto snapshot = readSnapshot(archivePath);
    if (auto* refusal = std::get_if<Notice>(&snapshot)) return *refusal;
    return std::unique_ptr<ArchiveFolder>(
        new ArchiveFolder(archivePath, readOnly, std::move(log), std::move(clocks),
                          std::get<std::shared_ptr<Snapshot>>(std::move(snapshot))));
}

ArchiveFolder::ArchiveFolder(std::string archivePath, bool readOnly, Log log, Clocks clocks,
                             std::shared_ptr<Snapshot> snapshot)
    : archive_(std::move(archivePath)),
      readOnly_(readOnly),
      log_(std::move(log)),
      clocks_(std::move(clocks)) {
    rebase(std::move(snapshot));
    staleNames_.clear();
}

ArchiveFolder::~ArchiveFolder() = default;

// ---- nodes and names ----

ArchiveFolder::Node* ArchiveFolder::find(Ino ino) {
    const auto it = nodes_.find(ino);
    return it == nodes_.end() ? nullptr : &it->second;
}

ArchiveFolder::Node* ArchiveFolder::byName(const std::string& name) {
    const auto it = names_.find(name);
    return it == names_.end() ? nullptr : find(it->second);
}

// The file a name stands for: its own, or the first whose identifier Add
// would give that name too ("foo.bmp" reaches FOO.bmp). Scratch names never
// stand for another file.
ArchiveFolder::Node* ArchiveFolder::resolve(const std::string& name) {
    if (Node* node = byName(name)) return node;
    // A name that is no identifier of its own reaches nothing ("日本.txt" is
    // not "??.TXT").
    if (isTemporaryName(name) || nameRefusal(name)) return nullptr;
    const std::string identifier = dat::identifierFor(name);
    for (const Ino ino : order_) {
        Node& node = nodes_.at(ino);
        if (node.identifier == identifier && !isTemporaryName(node.name)) {
            // The kernel may keep this name too: it goes stale with the file.
            if (std::find(aliases_.begin(), aliases_.end(), name) == aliases_.end()) aliases_.push_back(name);
            return &node;
        }
    }
    return nullptr;
}

ArchiveFolder::Node& ArchiveFolder::newNode(const std::string& name) {
    const Ino ino = nextIno_++;
    Node& node = nodes_[ino];
    node.ino = ino;
    node.identifier = isTemporaryName(name) ? std::string() : dat::identifierFor(name);
    return node;
}

// A file that the next commit would make an entry of: any but a scratch
// name, and an entry of the archive under its own name whatever it is (an
// entry may well be called 4913).
bool ArchiveFolder::wouldBeEntry(const Node& node) const {
    if (!node.linked()) return false;
    if (!isTemporaryName(node.name)) return true;
    return base_ && node.origin >= 0 && static_cast<std::size_t>(node.origin) < base_->names.size() &&
           base_->names[static_cast<std::size_t>(node.origin)] == node.name;
}

void ArchiveFolder::recount() {
    linkedCount_ = linkedBytes_ = 0;
    for (const Ino ino : order_) account(nodes_.at(ino), +1);
}

void ArchiveFolder::account(const Node& node, int sign) {
    if (!wouldBeEntry(node)) return;
    linkedCount_ += sign;
    linkedBytes_ += sign * node.size;
}

void ArchiveFolder::link(Node& node, const std::string& name, std::size_t at) {
    node.name = name;
    names_[name] = node.ino;
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(std::min(at, order_.size())), node.ino);
    account(node, +1);
}

void ArchiveFolder::unlinkNode(Node& node) {
    if (!node.linked()) return;
    account(node, -1);
    names_.erase(node.name);
    order_.erase(std::find(order_.begin(), order_.end(), node.ino));
    node.name.clear();
    dropIfUnused(node);
}

// `node` goes or changes its name through `used`: the kernel drops every
// other name it may keep for it (its own, when `used` was an alias, and the
// aliases that reached it), or the next cp under one of them would write to
// a file that is gone.
void ArchiveFolder::namesGone(const Node& node, const std::string& used) {
    if (node.name != used) staleNames_.push_back(node.name);
    std::erase_if(aliases_, [&](const std::string& alias) {
        if (alias == used || dat::identifierFor(alias) != node.identifier) return false;
        staleNames_.push_back(alias);
        return true;
    });
}

void ArchiveFolder::dropIfUnused(Node& node) {
    if (node.linked() || node.lookups > 0 || node.handles > 0) return;
    if (node.scratch) scratch_.folder().remove(node.scratch->name);
    nodes_.erase(node.ino);
}

void ArchiveFolder::changed() {
    dirty_ = true;
    failedSinceChange_ = false;
    lastChange_ = clocks_.steady();
}

// A file's bytes are now its scratch file's, `size` long: it no longer
// reads from the archive, and the next commit takes it. A file held by a
// refusal comes back only when a program writes it again: not through a
// handle that was open when it was refused, whose program hears the refusal.
void ArchiveFolder::written(Node& node, std::int64_t size, Handle* by) {
    account(node, -1);
    node.size = size;
    account(node, +1);
    node.snapshot.reset();
    node.row = -1;
    node.modified = now();
    ++node.version;
    if (by) by->wrote = true;
    if (!by || by->opened >= node.heldSince) node.held = false;
    changed();
}

Attributes ArchiveFolder::attributesOf(const Node& node) const {
    Attributes a;
    a.ino = node.ino;
    a.size = node.size;
    a.mode = S_IFREG | (archiveId_.mode & 0666);
    a.owner = archiveId_.owner;
    a.group = archiveId_.group;
    // Its own times, kept through commits: a file that did not change
    // looks unchanged to rsync -a.
    a.modified = node.modified;
    a.changed = later(node.modified, node.changed);
    return a;
}

// ---- the archive shown ----

// The folder shows `snapshot`: every file that stood for an entry of the
// archive before goes, and a file for each of its entries comes, with a new
// inode, so that the kernel never mixes the bytes of two archives under one.
// Pending files stay, held until written again (a commit of them would
// overwrite what another program wrote), and shadow an entry of their name;
// a pending copy that only mirrors its entry (committed while still open)
// has no write of its own and goes with the entry.
void ArchiveFolder::rebase(std::shared_ptr<Snapshot> snapshot) {
    ++rebases_;
    const auto times = timesIn(*snapshot);
    std::vector<Ino> kept;
    for (const Ino ino : std::vector<Ino>(order_)) {
        Node& node = nodes_.at(ino);
        if ((!node.scratch || node.snapshot) && wouldBeEntry(node)) {
            staleNames_.push_back(node.name);
            node.dropped = true;
            unlinkNode(node);
            continue;
        }
        if (node.scratch && wouldBeEntry(node)) {
            node.held = true;
            node.heldSince = rebases_;
        }
        node.origin = -1;
        node.synced = false;
        kept.push_back(ino);
    }
    order_.clear();
    staleNames_.insert(staleNames_.end(), aliases_.begin(), aliases_.end());
    aliases_.clear();
    const auto& image = snapshot->image;
    for (std::size_t k = 0; k < snapshot->names.size(); ++k) {
        const std::string& name = snapshot->names[k];
        if (names_.contains(name)) continue;
        Node& node = newNode(name);
        node.identifier = image.identifiers[k];
        node.snapshot = snapshot;
        node.row = node.origin = static_cast<int>(k);
        node.size = image.sizes[k];
        std::tie(node.modified, node.changed) = times[k];
        link(node, name, order_.size());
    }
    order_.insert(order_.end(), kept.begin(), kept.end());
    base_ = std::move(snapshot);
    recount();
    if (auto id = fs::identify(archive_)) archiveId_ = *id;
    dirty_ = false;
}

// The times of `snapshot`'s entries: the archive's, but an entry the folder
// already shows from that very archive keeps its own (a refused commit shows
// the same archive again).
std::vector<std::pair<timespec, timespec>> ArchiveFolder::timesIn(const Snapshot& snapshot) const {
    std::vector<std::pair<timespec, timespec>> times(
        snapshot.names.size(),
        {timeOf(snapshot.image.stamp.modifiedNs), timeOf(snapshot.image.stamp.changedNs)});
    for (const Ino ino : order_) {
        const Node& node = nodes_.at(ino);
        if (node.snapshot.get() == &snapshot && node.row >= 0 &&
            static_cast<std::size_t>(node.row) < times.size())
            times[static_cast<std::size_t>(node.row)] = {node.modified, node.changed};
    }
    return times;
}

// Looks at the archive on disk and shows it again when another program
// changed it; changes not yet committed then meet the refusal a commit would.
void ArchiveFolder::refresh() {
    try {
        const auto stamp = fs::stampAt(archive_);
        const auto listing = fs::stampAt(base_->image.listingPath);
        if (!stamp || (*stamp == base_->image.stamp && listing && *listing == base_->image.listingStamp))
            return;
        // A pair a writer keeps busy, or one that is no archive now, is
        // looked at again by the next lookup; the folder stays as it was.
        // No request waits here for another program.
        auto probe = ArchiveLock::acquireShared(archive_, nullptr, std::chrono::milliseconds(0));
        if (!probe || !confirmBase(&*probe)) return;
        auto snapshot = readSnapshot(archive_, &*probe);
        if (std::holds_alternative<Notice>(snapshot)) return;
        auto shown = std::get<std::shared_ptr<Snapshot>>(std::move(snapshot));
        if (pendingChange()) {
            refuse(msg::kArchiveChanged, std::move(shown));
            log_(archive_, "as alterações que ainda não tinham sido gravadas ficaram de fora.");
        } else {
            rebase(std::move(shown));
        }
    } catch (const Failure& failure) {
        log_(failure.path(), errorBoxText(failure.message()));
    }
}

// ---- asked by the mount ----

int ArchiveFolder::lookup(const std::string& name, Attributes& out) {
    refresh();
    Node* node = resolve(name);
    if (!node) return ENOENT;
    ++node->lookups;
    out = attributesOf(*node);
    out.alias = node->name != name;
    return 0;
}

int ArchiveFolder::attributes(Ino ino, Attributes& out) {
    const Node* node = find(ino);
    if (!node) return ENOENT;
    out = attributesOf(*node);
    return 0;
}

Attributes ArchiveFolder::folderAttributes() {
    refresh();
    Attributes a;
    a.ino = kRootIno;
    a.folder = true;
    const unsigned bits = archiveId_.mode & 0777;
    // Whoever may read the archive may list the folder.
    a.mode = S_IFDIR | bits | ((bits & 0444) >> 2);
    a.owner = archiveId_.owner;
    a.group = archiveId_.group;
    a.modified = timeOf(base_->image.stamp.modifiedNs);
    a.changed = timeOf(base_->image.stamp.changedNs);
    return a;
}

void ArchiveFolder::forget(Ino ino, std::uint64_t count) {
    Node* node = find(ino);
    if (!node) return;
    node->lookups -= std::min(count, node->lookups);
    dropIfUnused(*node);
}

std::vector<std::pair<std::string, Attributes>> ArchiveFolder::list() {
    refresh();
    std::vector<std::pair<std::string, Attributes>> files;
    files.reserve(order_.size());
    for (const Ino ino : order_) {
        const Node& node = nodes_.at(ino);
        files.emplace_back(node.name, attributesOf(node));
    }
    return files;
}

void ArchiveFolder::lookedUp(Ino ino) {
    if (Node* node = find(ino)) ++node->lookups;
}

// Gives the node a pending file of its own, with its entry's bytes when
// `keepBytes`.
int ArchiveFolder::makeScratch(Node& node, bool keepBytes) {
    const std::string name = "n" + std::to_string(nextScratch_++);
    try {
        auto scratch = std::make_shared<ScratchFile>();
        scratch->file = ByteFile::createReadWriteAt(scratch_.folder(), name);
        scratch->name = name;
        try {
            if (keepBytes && node.snapshot) {
                auto& image = node.snapshot->image;
                copyRange(image.archive, image.offsets[static_cast<std::size_t>(node.row)], node.size,
                          scratch->file);
                // A copy of an archive rewritten in place would be a mix of two.
                if (!intact(*node.snapshot)) {
                    scratch_.folder().remove(name);
                    return EIO;
                }
            }
        } catch (const Failure&) {
            scratch_.folder().remove(name);
            throw;
        }
        if (!keepBytes) {
            account(node, -1);
            node.size = 0;
            account(node, +1);
            ++node.version;
        }
        node.scratch = std::move(scratch);
        // With the entry's bytes the file still mirrors the entry, until it
        // is written: a file opened for writing and closed unwritten
        // changes nothing.
        if (!keepBytes) {
            node.snapshot.reset();
            node.row = -1;
        }
        node.modified = now();
        return 0;
    } catch (const Failure& failure) {
        log_(failure.path(), errorBoxText(failure.message()));
        return errnoOf(failure);
    }
}

// A file opened for writing gets its pending copy at its first write or
// resize: until then it is the entry, and follows another program's change
// of it (touch writes nothing).
int ArchiveFolder::openFile(Ino ino, int flags, std::unique_ptr<Handle>& out) {
    // The kernel opens a name it holds without looking it up again: the
    // archive on disk is looked at here too.
    refresh();
    return openNode(ino, flags, out);
}

// Opens a file of the folder as it stands, the archive already looked at.
int ArchiveFolder::openNode(Ino ino, int flags, std::unique_ptr<Handle>& out) {
    Node* node = find(ino);
    if (!node) return ENOENT;
    // Another program's archive took its place: on ESTALE the kernel looks
    // the name up again and opens the file that stands there now.
    if (node->dropped) return ESTALE;
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    const bool truncate = (flags & O_TRUNC) != 0;
    if (writes || truncate) {
        if (readOnly_) return EROFS;
        if (truncate && !node->scratch) {
            if (const int err = makeScratch(*node, false)) return err;
            changed();
        } else if (truncate && node->size > 0) {
            Attributes ignored;
            if (const int err = resize(ino, 0, ignored)) return err;
        }
        if (truncate) node->held = false;
    }
    auto handle = std::make_unique<Handle>();
    handle->ino = ino;
    handle->writes = writes;
    handle->opened = rebases_;
    handle->wrote = truncate;
    // The kernel's cache of the file holds its bytes only while no write
    // through the mount changed them since it last opened it.
    handle->keepCache = node->version == node->cachedVersion;
    node->cachedVersion = node->version;
    ++node->handles;
    if (writes) ++node->writers;
    out = std::move(handle);
    return 0;
}

int ArchiveFolder::create(const std::string& name, int flags, Attributes& attributes,
                          std::unique_ptr<Handle>& out) {
    if (readOnly_) return EROFS;
    refresh();
    if (Node* existing = resolve(name)) {
        if (flags & O_EXCL) return EEXIST;
        if (const int err = openNode(existing->ino, flags, out)) return err;
        ++existing->lookups;
        attributes = attributesOf(*existing);
        attributes.alias = existing->name != name;
        return 0;
    }
    if (const int err = nameRefusal(name)) return err;
    if (!isTemporaryName(name) && linkedCount_ >= dat::kMaxEntries) return ENOSPC;
    Node& node = newNode(name);
    node.created = nextCreated_++;
    if (const int err = makeScratch(node, false)) {
        nodes_.erase(node.ino);
        return err;
    }
    link(node, name, order_.size());
    ++node.lookups;
    changed();
    attributes = attributesOf(node);
    return openNode(node.ino, flags & ~O_TRUNC, out);
}

// True while the archive `snapshot` reads from holds what was read: one
// rewritten in place since would give a mix of two archives. A status-change
// time that moved alone (chmod, a hard link, the file replaced by a rename)
// leaves it to the header and table.
bool ArchiveFolder::intact(Snapshot& snapshot) const {
    auto& image = snapshot.image;
    const fs::FileStamp now = image.archive.stamp();
    if (now == image.stamp) return true;
    if (!onlyStatusChanged(image.stamp, now)) return false;
    const dat::Header header = dat::readHeader(image.archive);
    if (!describesArchive(image.pair(), header)) return false;
    // The archive shown is restamped by refresh(), which takes its new
    // metadata with it.
    if (&snapshot != base_.get()) image.stamp = header.stamp;
    return true;
}

// What the file holds now: its pending copy, or its entry in the archive it
// shows, whichever handle asks.
Transfer ArchiveFolder::read(Handle& handle, char* buffer, std::size_t count, std::int64_t position) {
    Node* node = find(handle.ino);
    if (!node) return {EIO};
    try {
        if (node->scratch) return {0, node->scratch->file.readSomeAt(buffer, count, position)};
        auto& image = node->snapshot->image;
        if (!intact(*node->snapshot)) return {EIO};
        const auto row = static_cast<std::size_t>(node->row);
        const std::int64_t size = image.sizes[row];
        // Never past the entry's end: the next entry's bytes are no part of it.
        if (position >= size) return {};
        count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size - position));
        return {0, image.archive.readSomeAt(buffer, count, image.offsets[row] + position)};
    } catch (const Failure& failure) {
        log_(failure.path(), errorBoxText(failure.message()));
        return {EIO};
    }
}

// EFBIG when a file of `newSize` bytes could no longer go into the archive.
int ArchiveFolder::limitsFor(const Node& node, std::int64_t newSize) const {
    if (newSize > dat::kMaxArchiveSize - dat::headerSize(1)) return EFBIG;
    if (!wouldBeEntry(node)) return 0;
    const std::int64_t total = dat::headerSize(linkedCount_) + linkedBytes_ - node.size + newSize;
    return total > dat::kMaxArchiveSize ? EFBIG : 0;
}

Transfer ArchiveFolder::write(Handle& handle, const char* buffer, std::size_t count, std::int64_t position) {
    if (readOnly_) return {EROFS};
    Node* node = find(handle.ino);
    if (!node) return {EBADF};
    const std::int64_t end = position + static_cast<std::int64_t>(count);
    const std::int64_t newSize = std::max(node->size, end);
    if (const int err = limitsFor(*node, newSize)) return {err};
    // A file whose place another program's archive took: its bytes would go nowhere.
    if (node->dropped) return {EIO};
    if (!node->scratch)
        if (const int err = makeScratch(*node, true)) return {err};
    try {
        node->scratch->file.writeAt(buffer, count, position);
    } catch (const Failure& failure) {
        log_(failure.path(), errorBoxText(failure.message()));
        return {errnoOf(failure)};
    }
    written(*node, newSize, &handle);
    return {0, count};
}

int ArchiveFolder::resize(Ino ino, std::int64_t size, Attributes& out, Handle* by) {
    if (readOnly_) return EROFS;
    Node* node = find(ino);
    if (!node) return ENOENT;
    if (size != node->size) {
        if (const int err = limitsFor(*node, size)) return err;
        // By name, ESTALE has the kernel look the name up again.
        if (node->dropped) return by ? EIO : ESTALE;
        if (!node->scratch) {
            if (const int err = makeScratch(*node, size > 0)) return err;
        }
        try {
            node->scratch->file.resize(size);
        } catch (const Failure& failure) {
            log_(failure.path(), errorBoxText(failure.message()));
            return errnoOf(failure);
        }
        written(*node, size, by);
    }
    out = attributesOf(*node);
    return 0;
}

int ArchiveFolder::unlink(const std::string& name) {
    if (readOnly_) return EROFS;
    Node* node = resolve(name);
    if (!node) return ENOENT;
    namesGone(*node, name);
    unlinkNode(*node);
    changed();
    return 0;
}

int ArchiveFolder::rename(const std::string& from, const std::string& to, unsigned flags) {
    if (readOnly_) return EROFS;
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (flags & ~kNoReplace) return EINVAL;
    Node* source = resolve(from);
    if (!source) return ENOENT;
    Node* target = resolve(to);
    if (target == source) return 0;
    if (target && (flags & kNoReplace)) return EEXIST;
    if (!target)
        if (const int err = nameRefusal(to)) return err;
    // A file renamed onto another takes its place and its name: onto FOO.bmp
    // as foo.bmp, it is still FOO.bmp.
    const std::string name = target ? target->name : to;
    const bool before = wouldBeEntry(*source);
    const bool after =
        !isTemporaryName(name) ||
        (source->origin >= 0 && base_->names[static_cast<std::size_t>(source->origin)] == name);
    const bool targetCounted = target && wouldBeEntry(*target);
    if (after) {
        const std::int64_t count = linkedCount_ + (before ? 0 : 1) - (targetCounted ? 1 : 0);
        const std::int64_t bytes =
            linkedBytes_ + (before ? 0 : source->size) - (targetCounted ? target->size : 0);
        if (count > dat::kMaxEntries) return ENOSPC;
        if (dat::headerSize(count) + bytes > dat::kMaxArchiveSize) return EFBIG;
    }
    std::size_t at =
        static_cast<std::size_t>(std::find(order_.begin(), order_.end(), source->ino) - order_.begin());
    std::string identifier = isTemporaryName(name) ? std::string() : dat::identifierFor(name);
    namesGone(*source, from);
    if (target) {
        namesGone(*target, to);
        // The kernel keeps `to` for the source now: an alias when the
        // source takes the target's own name.
        if (target->name != to) aliases_.push_back(to);
        at = static_cast<std::size_t>(std::find(order_.begin(), order_.end(), target->ino) - order_.begin());
        identifier = target->identifier;
        const Ino sourceIno = source->ino;
        unlinkNode(*target);
        source = find(sourceIno);
        if (at >
            static_cast<std::size_t>(std::find(order_.begin(), order_.end(), sourceIno) - order_.begin()))
            --at;
    }
    const Ino ino = source->ino;
    account(*source, -1);
    names_.erase(source->name);
    order_.erase(std::find(order_.begin(), order_.end(), ino));
    source->name.clear();
    source->identifier = identifier;
    source->changed = now();
    link(*source, name, at);
    changed();
    return 0;
}

// EIO at each fsync and close of a handle whose written bytes a refused
// commit left out: they go in only when a program writes them again.
int ArchiveFolder::flush(Handle& handle) {
    const Node* node = find(handle.ino);
    const bool lost =
        node && node->held && !node->snapshot && handle.wrote && handle.opened < node->heldSince;
    return lost ? EIO : 0;
}

int ArchiveFolder::fsync(Handle& handle) {
    Node* node = find(handle.ino);
    if (!node) return 0;
    // An entry really named 4913 or FOO~ is an entry, not an editor's scratch file.
    if (wouldBeEntry(*node) && !readOnly_ && !node->held) {
        node->synced = true;
        if (pendingChange()) return kLater;
    }
    return flush(handle);
}

int ArchiveFolder::fsyncFolder() {
    return readOnly_ || !pendingChange() ? 0 : kLater;
}

ArchiveFolder::Turn ArchiveFolder::commitTurn(Clock::time_point deadline) {
    if (readOnly_ || !pendingChange()) return Turn::Done;
    if (commit(Wait::Never)) return Turn::Done;
    if (!lockBusy_) return Turn::Refused;
    if (clocks_.steady() < deadline) return Turn::Waiting;
    refuse(msg::kArchiveBusy);
    return Turn::Refused;
}

int ArchiveFolder::syncAnswer(Turn turn, Handle* handle) {
    if (handle) return flush(*handle);
    return turn == Turn::Refused ? EIO : 0;
}

void ArchiveFolder::release(std::unique_ptr<Handle> handle) {
    Node* node = find(handle->ino);
    if (!node) return;
    --node->handles;
    if (handle->writes && --node->writers == 0 && node->linked() && !node->held) changed();
    handle.reset();
    dropIfUnused(*node);
}

ArchiveFolder::Usage ArchiveFolder::usage() const {
    return {linkedCount_, dat::headerSize(linkedCount_) + linkedBytes_};
}

std::optional<ArchiveFolder::Clock::time_point> ArchiveFolder::commitDue() const {
    if (!dirty_ || failedSinceChange_) return std::nullopt;
    return lastChange_ + kQuiet;
}

void ArchiveFolder::commitPending() {
    if (!dirty_ || readOnly_) return;
    if (!pendingChange()) {
        dirty_ = false;
        return;
    }
    commit(Wait::Never);
}

bool ArchiveFolder::commitAll() {
    if (readOnly_) return true;
    // No close will come for a file still open now.
    for (auto& [ino, node] : nodes_)
        if (node.writers > 0) node.synced = true;
    if (!pendingChange()) return true;
    return commit(Wait::Patiently);
}

// Whether a commit now would change the archive: an entry of the archive
// shown removed, renamed or written, or a new file, none of them held.
bool ArchiveFolder::pendingChange() const {
    const auto& names = base_->names;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto it = names_.find(names[k]);
        if (it == names_.end()) return true;
        const Node& node = nodes_.at(it->second);
        if (!(node.snapshot == base_ && node.row == static_cast<int>(k)) && !node.held) return true;
    }
    for (const Ino ino : order_) {
        const Node& node = nodes_.at(ino);
        if (node.held || !wouldBeEntry(node)) continue;
        const bool entry = node.origin >= 0 && node.snapshot == base_ && node.row == node.origin &&
                           names[static_cast<std::size_t>(node.origin)] == node.name;
        if (!entry) return true;
    }
    return false;
}

// Restamps the archive shown when the pair on disk is still it, its
// metadata alone moved (chmod, chown, a hard link); otherwise why not.
std::optional<Unavailable> ArchiveFolder::confirmBase(const ArchiveLock* held) {
    auto confirmed = confirmPair(base_->image.pair(), archive_, held);
    if (const auto* why = std::get_if<Unavailable>(&confirmed)) return *why;
    const auto& record = std::get<PairRecord>(confirmed);
    base_->image.stamp = record.archive;
    base_->image.listingStamp = record.listing;
    if (auto id = fs::identify(archive_)) archiveId_ = *id;
    return std::nullopt;
}

std::vector<std::string> ArchiveFolder::takeStaleNames() {
    return std::exchange(staleNames_, {});
}

// ---- commits ----

// A commit refused: nothing was written, and none of what was pending is
// ever written unless a program does it again. The folder shows `shown` (the
// archive another program left), or the archive it showed: removed and
// renamed entries come back; written files stay readable, held, and the
// handles that wrote them say EIO at fsync and close.
void ArchiveFolder::refuse(const std::string& message, std::shared_ptr<Snapshot> shown) {
    log_(archive_, message);
    if (pendingChange()) lost_ = true;
    failedSinceChange_ = true;
    rebase(shown ? std::move(shown) : base_);
}

// The archive on disk as read under the writers' lock `lock`; none when it
// cannot be read.
std::shared_ptr<Snapshot> ArchiveFolder::readShown(const ArchiveLock& lock) {
    try {
        auto snapshot = readSnapshot(archive_, &lock);
        if (auto* ready = std::get_if<std::shared_ptr<Snapshot>>(&snapshot)) return std::move(*ready);
    } catch (const Failure& failure) {
        log_(failure.path(), errorBoxText(failure.message()));
    }
    return nullptr;
}

// Another program's writers' lock when a commit may not take it now.
std::optional<ArchiveLock> ArchiveFolder::commitLock(Wait wait) {
    lockBusy_ = false;
    auto lock = ArchiveLock::acquire(
        archive_, wait == Wait::Never ? std::chrono::milliseconds(0) : ArchiveLock::kPatience);
    if (lock) return lock;
    // Another program's turn: a quiet commit comes back a second later.
    if (wait == Wait::Never) {
        lastChange_ = clocks_.steady();
        lockBusy_ = true;
    } else {
        refuse(msg::kArchiveBusy);
    }
    return std::nullopt;
}

// Whether the pair on disk is still the archive shown, opened into `table`;
// otherwise the commit is refused.
bool ArchiveFolder::stillShown(const ArchiveLock& lock, EntryTable& table) {
    if (confirmBase(&lock)) {
        refuse(msg::kArchiveChanged, readShown(lock));
        return false;
    }
    if (const Notice notice = openArchive(table, archive_, &lock)) {
        refuse(notice.text, readShown(lock));
        return false;
    }
    return true;
}

bool ArchiveFolder::commit(Wait wait) {
    // Said as it is: any write there would only be "File access denied".
    if (onReadOnlyFileSystem(archive_)) {
        refuse(kReadOnlyFileSystem);
        return false;
    }
    auto lock = commitLock(wait);
    if (!lock) return false;
    try {
        EntryTable table;
        if (!stillShown(*lock, table)) return false;
        const CommitPlan steps = plan();
        if (!steps.changes()) {
            dirty_ = false;
            return true;
        }
        return carryOut(steps, table, *lock) && adopt(steps, *lock);
    } catch (const Failure& failure) {
        refuse(errorBoxText(failure.message()));
        return false;
    }
}

bool ArchiveFolder::refusedBy(const Notice& notice) {
    if (!notice) return false;
    refuse(notice.text);
    return true;
}

// The scratch file that holds `node`'s bytes, made when it has none.
std::string ArchiveFolder::bytesOf(Node& node) {
    if (!node.scratch) {
        if (const int err = makeScratch(node, true))
            throw ioFailure(err == ENOSPC ? io::kDiskFull : io::kAccessDenied, scratch_.path());
    }
    return scratch_.file(node.scratch->name);
}

// The plan's edits on `table`, saved as one rewrite of the pair.
bool ArchiveFolder::carryOut(const CommitPlan& plan, EntryTable& table, const ArchiveLock& lock) {
    const auto codeOf = [](const std::string& name) { return dat::typeCodeForText(dat::typeTextFor(name)); };
    const std::size_t n = plan.rows.size();
    for (std::size_t k = 0; k < n; ++k) {
        const CommitStep& step = plan.rows[k];
        const int row = static_cast<int>(k);
        Node* node = step.ino ? find(step.ino) : nullptr;
        if (step.kind == CommitStep::Kind::Rename &&
            refusedBy(renameEntryTo(table, row, cp1252ToUtf8(node->identifier), true)))
            return false;
        if (!step.bytes) continue;
        // Bytes under the entry's own name keep its type; under a new name
        // they take the type that name gives, as Replace gives a file's.
        const std::uint8_t code = step.kind == CommitStep::Kind::Replace ? 0 : codeOf(node->name);
        if (refusedBy(replaceEntryFileAs(table, row, bytesOf(*node), code, &lock))) return false;
    }
    for (std::size_t k = n; k-- > 0;)
        if (!plan.rows[k].ino && refusedBy(Remove(table, static_cast<int>(k)))) return false;
    for (const CommitStep& step : plan.added) {
        Node& node = nodes_.at(step.ino);
        if (refusedBy(addFileAs(table, bytesOf(node), dat::identifierFor(node.name), codeOf(node.name))))
            return false;
    }
    return !refusedBy(SalvaArquivo(table, archive_, archive_, {}, &lock));
}

// The archive the commit wrote is the one shown now: each file that went in
// reads from it, under the same inode, for its bytes are the same, and keeps
// its times.
bool ArchiveFolder::adopt(const CommitPlan& plan, const ArchiveLock& lock) {
    auto read = readSnapshot(archive_, &lock);
    if (auto* notice = std::get_if<Notice>(&read)) {
        log_(archive_, notice->text);
        return false;
    }
    auto snapshot = std::get<std::shared_ptr<Snapshot>>(std::move(read));
    const auto produced = plan.produced();
    if (produced.size() != snapshot->names.size()) {
        rebase(std::move(snapshot));
        return true;
    }
    for (auto& entry : nodes_) entry.second.origin = -1;
    std::vector<Ino> order;
    std::unordered_set<Ino> listed;
    for (std::size_t r = 0; r < produced.size(); ++r) {
        Node& node = nodes_.at(produced[r]->ino);
        node.origin = node.held ? -1 : static_cast<int>(r);
        if (listed.insert(node.ino).second) order.push_back(node.ino);
        if (produced[r]->kind != CommitStep::Kind::Frozen) mirror(node, snapshot, static_cast<int>(r));
    }
    for (const Ino ino : order_)
        if (listed.insert(ino).second) order.push_back(ino);
    order_ = std::move(order);
    base_ = std::move(snapshot);
    recount();
    if (auto id = fs::identify(archive_)) archiveId_ = *id;
    dirty_ = false;
    return true;
}

// `node` went in as entry `row` of `snapshot` and reads from there, under
// the name extract-all gives it.
void ArchiveFolder::mirror(Node& node, const std::shared_ptr<Snapshot>& snapshot, int row) {
    // A file still open for writing (an fsync committed it) keeps its
    // pending file, which now mirrors the entry.
    if (node.scratch && node.writers == 0) {
        scratch_.folder().remove(node.scratch->name);
        node.scratch.reset();
    }
    node.snapshot = snapshot;
    node.row = row;
    node.synced = false;
    node.identifier = snapshot->image.identifiers[static_cast<std::size_t>(row)];
    const std::string& name = snapshot->names[static_cast<std::size_t>(row)];
    if (node.name != name && !names_.contains(name)) {
        account(node, -1);
        names_.erase(node.name);
        staleNames_.push_back(node.name);
        node.name = name;
        names_[name] = node.ino;
        account(node, +1);
    }
}

// ---- the commit's plan ----

bool CommitPlan::changes() const {
    if (!added.empty()) return true;
    return std::any_of(rows.begin(), rows.end(), [](const CommitStep& step) {
        return step.kind != CommitStep::Kind::Keep && step.kind != CommitStep::Kind::Frozen;
    });
}

std::vector<const CommitStep*> CommitPlan::produced() const {
    std::vector<const CommitStep*> steps;
    for (const CommitStep& step : rows)
        if (step.ino) steps.push_back(&step);
    for (const CommitStep& step : added) steps.push_back(&step);
    return steps;
}

CommitPlan planCommit(const std::vector<std::string>& shownNames, const std::vector<PlanFile>& files) {
    using Kind = CommitStep::Kind;
    const std::size_t n = shownNames.size();
    std::unordered_map<std::string, const PlanFile*> byName;
    for (const PlanFile& file : files) byName.emplace(file.name, &file);
    CommitPlan plan;
    plan.rows.resize(n);
    std::unordered_set<Ino> placed;
    for (std::size_t k = 0; k < n; ++k) {
        const auto it = byName.find(shownNames[k]);
        if (it == byName.end()) continue;
        const PlanFile& file = *it->second;
        placed.insert(file.ino);
        if (file.row == static_cast<int>(k))
            plan.rows[k] = {Kind::Keep, file.ino};
        else if (file.waiting)
            plan.rows[k] = {Kind::Frozen, file.ino};
        else
            plan.rows[k] = {Kind::Replace, file.ino, true};
    }
    std::vector<const PlanFile*> fresh;
    for (const PlanFile& file : files) {
        if (placed.contains(file.ino) || isTemporaryName(file.name)) continue;
        const bool gone = file.origin >= 0 && static_cast<std::size_t>(file.origin) < n &&
                          !plan.rows[static_cast<std::size_t>(file.origin)].ino;
        if (gone) {
            plan.rows[static_cast<std::size_t>(file.origin)] =
                file.waiting ? CommitStep{Kind::Frozen, file.ino}
                             : CommitStep{Kind::Rename, file.ino, file.row != file.origin};
            placed.insert(file.ino);
        } else if (!file.waiting) {
            fresh.push_back(&file);
        }
    }
    std::sort(fresh.begin(), fresh.end(),
              [](const PlanFile* a, const PlanFile* b) { return a->created < b->created; });
    for (const PlanFile* file : fresh) plan.added.push_back({Kind::Add, file->ino, true});
    return plan;
}

CommitPlan ArchiveFolder::plan() const {
    std::vector<PlanFile> files;
    files.reserve(order_.size());
    for (const Ino ino : order_) {
        const Node& node = nodes_.at(ino);
        const bool shown = node.snapshot == base_;
        files.push_back({node.ino, node.name, node.origin, shown ? node.row : -1,
                         node.held || (node.writers > 0 && !node.synced), node.created});
    }
    return planCommit(base_->names, files);
}

}  // namespace vorlen::mount
