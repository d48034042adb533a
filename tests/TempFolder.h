#pragma once

// A test's own folder for real files: made empty under TMPDIR (or in memory,
// in /dev/shm, for tests that make many files), and removed with everything
// in it, a folder the test made unwritable too.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorlen::test {

class TempFolder {
public:
    enum class Where { TempDirectory, Memory };

    explicit TempFolder(Where where = Where::TempDirectory) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const bool memory = where == Where::Memory && fs::is_directory("/dev/shm", ignored);
        std::string pattern =
            ((memory ? fs::path("/dev/shm") : fs::temp_directory_path()) / "vorlen-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = std::move(pattern);
    }
    ~TempFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vorlen::test
