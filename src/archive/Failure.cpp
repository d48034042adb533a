/*
 * Builds the program's exceptions with the texts users read. ioFailure words a product code, while
 * ioFailureFromErrno first maps an errno to such a code and keeps the bare number when there is
 * none. List and device failures carry code 0 and no path, so their kind and message tell them
 * apart.
 */
#include "Failure.h"

#include <cerrno>
#include <optional>

#include "Paths.h"

namespace vorlen {

// The base class is initialised first and copies the message, before message_ takes the string by
// move.
Failure::Failure(Kind kind, int code, std::string message, std::string path)
    : std::runtime_error(message),
      kind_(kind),
      code_(code),
      message_(std::move(message)),
      path_(std::move(path)) {}

Failure ioFailure(int code, const std::string& path) {
    std::string text;
    switch (code) {
        case io::kFileNotFound:
            text = "File not found";
            break;
        case io::kInvalidFilename:
            text = "Invalid filename";
            break;
        case io::kTooManyOpenFiles:
            text = "Too many open files";
            break;
        case io::kAccessDenied:
            text = "File access denied";
            break;
        case io::kReadBeyondEnd:
            text = "Read beyond end of file";
            break;
        case io::kDiskFull:
            text = "Disk full";
            break;
        default:
            text = "I/O error " + std::to_string(code);
            break;
    }
    return Failure(Failure::Kind::InOut, code, std::move(text), path);
}

namespace {

bool folderOfPathExists(const std::string& path) {
    if (path.find('/') == std::string::npos) return true;  // relative to the working folder
    return fs::isFolder(fs::folderOf(path));
}

// The product's code for an errno, or nothing for an errno it has no code for.
std::optional<int> productCodeFor(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            // Only ENOENT needs a look at the disk: for a missing "a/b", code 2 results if folder
            // "a" exists, and code 3 if it does not.
            return folderOfPathExists(path) ? io::kFileNotFound : io::kInvalidFilename;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return io::kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return io::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:
            return io::kAccessDenied;
        // An exceeded quota and a file grown past the size limit are reported as a full disk too.
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return io::kDiskFull;
        default:
            return std::nullopt;
    }
}

}  // namespace

Failure ioFailureFromErrno(int err, const std::string& path) {
    if (const auto code = productCodeFor(err, path)) return ioFailure(*code, path);
    // Not through ioFailure: an errno may share its number with one of the
    // product's codes (EIO is 5) and is still an "I/O error N".
    return Failure(Failure::Kind::InOut, err, "I/O error " + std::to_string(err), path);
}

Failure listIndexFailure(long long index) {
    return Failure(Failure::Kind::ListIndex, 0, "List index out of bounds (" + std::to_string(index) + ")");
}

Failure listInsertFailure() {
    return Failure(Failure::Kind::ListInsert, 0, "Unable to insert a line");
}

Failure deviceFailure(std::string message) {
    return Failure(Failure::Kind::Device, 0, std::move(message));
}

std::string errorBoxText(const std::string& message) {
    // The emptiness test guards back(), which needs a character. The cast makes bytes above 127
    // count as large where char is signed, so a message ending in an accented letter also gets its
    // stop. "I/O error 5" gains one because "5" sorts after ".", and a message already ending in
    // "." stays as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace vorlen
