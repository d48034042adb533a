#pragma once

#include <stdexcept>
#include <string>

namespace vorlen {

// The one failure type of the program. It carries the text the user reads in
// the error box; every layer that meets a failed operation turns it into this
// at once, and only the fronts (the window's handler guard, the command line)
// catch it.
class Failure : public std::runtime_error {
public:
    // Codes follow the run-time library the product's messages come from:
    // 2 file not found, 3 invalid filename, 4 too many open files,
    // 5 access denied, 100 read past the end, 101 disk full, others "I/O error".
    enum class Kind { InOut, ListIndex, ListInsert, Device };

    Failure(Kind kind, int code, std::string message, std::string path = {});

    Kind kind() const noexcept { return kind_; }
    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    // The file the failed operation was about, as its caller named it;
    // empty where there is none (a list row).
    const std::string& path() const noexcept { return path_; }

private:
    Kind kind_;
    int code_;
    std::string message_;
    std::string path_;
};

namespace io {
inline constexpr int kFileNotFound = 2;
inline constexpr int kInvalidFilename = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
}  // namespace io

// A failure of a file operation on `path` with one of the codes above.
[[nodiscard]] Failure ioFailure(int code, const std::string& path = {});

// The failure for a POSIX errno: the product's code where it has one, else
// "I/O error N". `path` is the file the call was about: a missing file whose
// folder is missing too is an invalid filename.
[[nodiscard]] Failure ioFailureFromErrno(int err, const std::string& path = {});

// "List index out of bounds (%d)"
[[nodiscard]] Failure listIndexFailure(long long index);
// "Unable to insert a line"
[[nodiscard]] Failure listInsertFailure();
// A media device that could not be opened or driven; the text names the cause.
[[nodiscard]] Failure deviceFailure(std::string message);

// The error box adds a full stop when the message's last character comes
// after "." in character code: "File not found." but "... bounds (3)".
[[nodiscard]] std::string errorBoxText(const std::string& message);

}  // namespace vorlen
