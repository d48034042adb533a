/*
 * Turns entry identifiers into file names and writes entries' bytes as files of one folder, each
 * complete or absent. fileNameFor proposes a name or none, entryNameForRow supplies a fallback
 * from the row number, and NameBook::claim makes either one unique before it reaches
 * EntryFolder::write. EntryFolder opens its folder once and works relative to that descriptor, so
 * moving the folder later doesn't redirect the writes. write puts the bytes under a temporary name
 * and renames at the end. sync belongs after a run of writes, because write flushes a file's data
 * but not the folder's list of names.
 */
#include "EntryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "Cp1252.h"
#include "DatFormat.h"
#include "Failure.h"

namespace vorlen::cli {

namespace {

// Leaves room for "~N" and stays well inside NAME_MAX.
constexpr std::size_t kLongestName = 200;
// Sets both the most memory a copy needs and how often progress is told: an entry of 2.5 MiB goes
// in chunks of 1, 1 and 0.5 MiB, with three progress calls.
constexpr std::size_t kCopyBuffer = 1 << 20;

bool unusableByte(unsigned char c) {
    // C0 controls, DEL, and the Windows-1252 holes that map to C1 controls.
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D ||
           c == '/' || c == '\\';
}

[[noreturn]] void fail(int err, const std::string& path) {
    throw ioFailureFromErrno(err, path);
}

}  // namespace

// The identifier comes as Windows-1252 bytes and leaves as UTF-8. LOGO_BMP of type BMP gives the
// stem LOGO and the extension .bmp; LOGO_BMP of type WAV keeps its whole text as the stem, with no
// extension. Nothing is returned for a name that can't be one plain file of the folder, and the
// caller then needs another, such as entryNameForRow's.
std::optional<EntryName> fileNameFor(std::string_view identifier, std::string_view typeText) {
    if (identifier.empty() || identifier == "." || identifier == "..") return std::nullopt;
    for (const char c : identifier)
        if (unusableByte(static_cast<unsigned char>(c))) return std::nullopt;

    EntryName name;
    std::string suffix(1, '_');
    suffix.append(typeText);
    // Only a suffix that agrees with the entry's own type turns into an extension, and a type of
    // code 0 never does. The size test comes first because the subtraction below would wrap around
    // on a shorter identifier.
    if (dat::typeCodeForText(typeText) != 0 && identifier.size() >= suffix.size() &&
        identifier.substr(identifier.size() - suffix.size()) == suffix) {
        identifier.remove_suffix(suffix.size());
        name.extension.assign(1, '.').append(typeText);
        // Lowers ASCII letters by hand, so the result doesn't depend on the locale.
        for (char& c : name.extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    name.stem = cp1252ToUtf8(identifier);
    // Measured after the conversion, since one Windows-1252 byte can take up to three in UTF-8:
    // 100 euro signs are 100 bytes in the listing and 300 in the file name.
    if (name.full().size() > kLongestName) return std::nullopt;
    return name;
}

// Row 7 gives entry-7. An identifier may spell the same name, so this one goes through
// NameBook::claim too.
EntryName entryNameForRow(std::int64_t row) {
    return {"entry-" + std::to_string(row), ""};
}

std::string NameBook::claim(const EntryName& name) {
    std::string candidate = name.full();
    for (int repeat = 2; !taken_.insert(candidate).second; ++repeat)
        candidate = name.stem + "~" + std::to_string(repeat) + name.extension;
    return candidate;
}

// An existing folder is accepted, and a link to one is followed. EEXIST also arises when the path
// is a plain file, which O_DIRECTORY then refuses. The guard file is identified by device and
// inode here, once, so write recognizes it under other names as well.
EntryFolder::EntryFolder(const std::string& path, const std::string& guard)
    : path_(path), guard_(fs::identify(guard)) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(errno, path);
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) fail(errno, path);
}

EntryFolder::~EntryFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// Copies `length` bytes of `source` from `offset` into the file `name`. What already stands under
// the name decides the Outcome, while input and output errors are thrown. A length of 0 makes an
// empty file and never calls progress.
EntryFolder::Outcome EntryFolder::write(const std::string& name, ByteFile& source, std::int64_t offset,
                                        std::int64_t length, bool replace, const Progress& progress) {
    struct stat st {};
    // Looks at the name itself without following a link, so a link counts as NotRegular even with
    // `replace`. The guard test precedes the `replace` test: the guarded file is refused in both
    // cases.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) return Outcome::NotRegular;
        if (guard_ && guard_->device == st.st_dev && guard_->inode == st.st_ino) return Outcome::IsArchive;
        if (!replace) return Outcome::Kept;
    } else if (errno != ENOENT) {
        fail(errno, path_ + "/" + name);
    }

    // A private name that nobody can have planted: O_EXCL refuses anything
    // already there, links included.
    std::string temporary;
    int out = -1;
    // The serial number grows with each try, so a name left behind by an earlier process with the
    // same id is passed over and the next one tried.
    for (;;) {
        temporary = ".vorlen-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++) + ".tmp";
        out = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out >= 0) break;
        if (errno != EEXIST) fail(errno, path_ + "/" + temporary);
    }
    // Closes and removes the temporary file on every way out, exceptions included, until `kept`
    // says its name is gone. It refers to `temporary`, which must therefore be declared before it
    // and stay unchanged.
    struct Pending {
        int folder;
        int fd;
        const std::string& name;
        bool kept = false;
        ~Pending() {
            if (fd >= 0) ::close(fd);
            if (!kept) ::unlinkat(folder, name.c_str(), 0);
        }
    } pending{fd_, out, temporary};

    // The extra byte keeps the buffer from being empty when the length is 0.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyBuffer)) + 1);
    for (std::int64_t done = 0; done < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, kCopyBuffer));
        // `want` never exceeds what the entry still owes, so fewer bytes mean that the source
        // ended early; the partial file goes with `pending`.
        if (source.readSomeAt(buffer.data(), want, offset + done) != want)
            throw ioFailure(io::kReadBeyondEnd);
        // write() may take only part of a chunk, so the rest is offered again from where it
        // stopped.
        for (std::size_t put = 0; put < want;) {
            const ssize_t n = ::write(out, buffer.data() + put, want - put);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(errno, path_ + "/" + name);
            if (n == 0) throw ioFailure(io::kDiskFull);
            put += static_cast<std::size_t>(n);
        }
        done += static_cast<std::int64_t>(want);
        if (progress) progress(done, length);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an empty or partial file.
    if (::fsync(out) != 0) fail(errno, path_ + "/" + name);
    // The descriptor is taken from `pending` before closing, because Linux frees the number even
    // when close() fails, and a second close could hit a file opened since. EINTR is no loss here,
    // as fsync has already succeeded.
    const int closing = pending.fd;
    pending.fd = -1;
    if (::close(closing) != 0 && errno != EINTR) fail(errno, path_ + "/" + name);

    // rename() replaces a link itself, never what it points to.
    if (replace) {
        if (::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) fail(errno, path_ + "/" + name);
        pending.kept = true;
        return Outcome::Written;
    }
    // The earlier look at the name may be out of date by now. With this flag the kernel checks and
    // renames in one step, so a file created in between is kept.
    if (::renameat2(fd_, temporary.c_str(), fd_, name.c_str(), RENAME_NOREPLACE) == 0) {
        pending.kept = true;
        return Outcome::Written;
    }
    if (errno == EEXIST) return Outcome::Kept;  // someone made it meanwhile
    // EINVAL and ENOSYS mean that the flag or the call isn't supported, which the hard link below
    // can stand in for; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) fail(errno, path_ + "/" + name);
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (::linkat(fd_, temporary.c_str(), fd_, name.c_str(), 0) != 0) {
        if (errno == EEXIST) return Outcome::Kept;
        fail(errno, path_ + "/" + name);
    }
    return Outcome::Written;  // the temporary name goes with `pending`
}

// Flushes the folder itself, where the new names are recorded, so that they survive a power loss.
// EINVAL is passed over because some file systems can't sync a folder.
void EntryFolder::sync() {
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno, path_);
}

}  // namespace vorlen::cli
