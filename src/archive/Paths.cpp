/*
 * Answers what stands at a path through stat, lstat and the other POSIX calls, and turns errno
 * into failures. Most lookups go through statusAt, which has three outcomes: a status, nothing
 * there, or a throw; isFolder makes its own call because it may not throw. Identity and stamps are
 * taken through links, while somethingAt and followLinks look at the link itself. Nothing is
 * cached, so an answer holds only for the moment of its call.
 */
#include "Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Failure.h"
#include "FileFaults.h"

namespace vorlen::fs {

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    // Widened before multiplying, so that the product is 64-bit whatever the width of time_t: 2 s
    // and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The answers of a status call that only say nothing stands there.
bool nothingThere(int err) {
    return err == ENOENT || err == ENOTDIR;
}

// What stands at `path`, the link itself unless `followLink`; nothing when
// nothing does. Any other failure is reported: a path that cannot be looked
// at is no free path.
std::optional<struct stat> statusAt(const std::string& path, bool followLink) {
    struct stat st {};
    if (!faults::injected(faults::Op::Status, path) &&
        (followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0)
        return st;
    // errno must still be that of the failed call, so nothing that could change it may come
    // between the two.
    if (nothingThere(errno)) return std::nullopt;
    throw ioFailureFromErrno(errno, path);
}

}  // namespace

FileStamp stampOf(const struct ::stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

FileId fileIdOf(const struct ::stat& st) {
    FileId id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    // Keeps the permission, set-id and sticky bits; the file type is dropped here and told by the
    // two flags below.
    id.mode = st.st_mode & 07777;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.regular = S_ISREG(st.st_mode);
    // Can be true only for a status taken with lstat; identify follows links, so its result has
    // this false.
    id.link = S_ISLNK(st.st_mode);
    return id;
}

bool isFile(const FileStamp& stamp, const std::optional<FileId>& id) {
    // Size and times are left out, so a file rewritten in place still matches; a missing id does
    // not.
    return id && id->device == stamp.device && id->inode == stamp.inode;
}

std::optional<FileId> identify(const std::string& path) {
    const auto st = statusAt(path, true);
    if (!st) return std::nullopt;
    return fileIdOf(*st);
}

std::optional<FileStamp> stampAt(const std::string& path) {
    const auto st = statusAt(path, true);
    if (!st) return std::nullopt;
    return stampOf(*st);
}

bool somethingAt(const std::string& path) {
    // A link to nothing counts, since the link itself is looked at; identify finds nothing for the
    // same path.
    return statusAt(path, false).has_value();
}

bool isFolder(const std::string& path) noexcept {
    struct stat st {};
    return !faults::injected(faults::Op::Status, path) && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
    const auto ia = identify(a);
    const auto ib = identify(b);
    // Two missing paths are not the same file. The comparison is by device and inode only, so a
    // mode or owner changed between the two calls does not matter.
    return ia && ib && *ia == *ib;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/a" gives "/", while "a/b" gives "a".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Reported against "." because the working folder is what could not be read, not the path
    // given.
    if (error) throw ioFailureFromErrno(error.value(), ".");
    return absolute.string();
}

namespace {

// The kernel's rule for links (fs.protected_symlinks): in a sticky folder
// that everyone may write, only links of the folder's owner or of the user
// are followed.
bool mayFollow(const std::string& link, const struct stat& linkStat) {
    const auto folder = statusAt(folderOf(link), true);
    if (!folder) return true;  // the open that follows will say
    const bool shared = (folder->st_mode & S_ISVTX) && (folder->st_mode & S_IWOTH);
    return !shared || linkStat.st_uid == folder->st_uid || linkStat.st_uid == ::geteuid();
}

}  // namespace

std::string followLinks(const std::string& path) {
    std::string current = path;
    // The bound ends both a loop and an overlong chain: 40 paths are looked at, so a chain of 39
    // links still reaches its file.
    for (int hops = 0; hops < 40; ++hops) {
        const auto st = statusAt(current, false);
        // A name with nothing behind it is returned too, so a link to a missing file gives the
        // place where that file would be made.
        if (!st || !S_ISLNK(st->st_mode)) return current;
        if (!mayFollow(current, *st)) throw ioFailure(io::kAccessDenied, path);
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t len = faults::injected(faults::Op::Status, current)
                                ? -1
                                : ::readlink(current.c_str(), target.data(), target.size());
        if (len < 0) {
            // Replaced or gone meanwhile: what stands there now is no link.
            if (errno == EINVAL || nothingThere(errno)) return current;
            throw ioFailureFromErrno(errno, path);
        }
        // readlink writes no terminating null, so its length alone tells where the target ends.
        target.resize(static_cast<std::size_t>(len));
        // A relative target counts from the folder of its link, not from the working folder:
        // "a/link" pointing to "../x" becomes "a/../x". A link given as a bare name needs no
        // prefix.
        if (!target.empty() && target.front() != '/') {
            const auto slash = current.find_last_of('/');
            if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    throw ioFailure(io::kInvalidFilename, path);  // a loop of links
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    // The handle closes the folder on each way out, a throw included; unique_ptr does not call its
    // deleter on null.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        faults::injected(faults::Op::List, folder) ? nullptr : ::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        if (nothingThere(errno)) return names;
        throw ioFailureFromErrno(errno, folder);
    }
    for (;;) {
        // readdir returns null both at the end and on a failure, and leaves errno alone at the
        // end. Clearing it before each call lets the test after the loop tell them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) break;
        // Copied at once, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) throw ioFailureFromErrno(errno, folder);
    return names;
}

void requireWritableIfExists(const std::string& path) {
    const auto st = statusAt(path, true);
    if (!st) return;
    // Folders, devices and pipes are refused before the open. O_NONBLOCK below keeps the open from
    // waiting should a pipe take the file's place in between.
    if (!S_ISREG(st->st_mode)) throw ioFailure(io::kAccessDenied, path);
    // Opening for writing without O_TRUNC asks the kernel without changing a byte.
    const int fd = faults::injected(faults::Op::Open, path)
                       ? -1
                       : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ioFailureFromErrno(errno, path);
    ::close(fd);
}

void makeFolder(const std::string& path) {
    // Only the last component is made, so a missing parent is a failure. EEXIST passes whatever
    // stands there, even a plain file.
    if ((faults::injected(faults::Op::MakeFolder, path) || ::mkdir(path.c_str(), 0777) != 0) &&
        errno != EEXIST)
        throw ioFailureFromErrno(errno, path);
}

std::string makeUniqueFolder(std::string pattern) {
    // mkdtemp writes the chosen name into the string, which is why the pattern is taken by value.
    if (faults::injected(faults::Op::MakeFolder, pattern) || !::mkdtemp(pattern.data()))
        throw ioFailureFromErrno(errno, pattern);
    return pattern;
}

bool removeEmptyFolder(const std::string& path) noexcept {
    // rmdir refuses a folder that still holds something, so no content can be lost here.
    return !faults::injected(faults::Op::Remove, path) && ::rmdir(path.c_str()) == 0;
}

}  // namespace vorlen::fs
