#pragma once

// Real files in a temporary folder for the core's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../TempFolder.h"
#include "DatLayoutCases.h"
#include "Failure.h"

namespace vorlen::test {

// TMPDIR set to a folder for as long as it lives, so that the runs of a test
// make their folders there and see no one else's.
class TmpdirAs {
public:
    explicit TmpdirAs(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpdirAs() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// The files in a folder, to show that nothing was left behind.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the failure `operation` throws, or "no failure".
inline std::string failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& f) {
        return f.message();
    }
    return "no failure";
}

// A small tmpfs mounted for one test (root only), to fill up or make read-only.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& options) {
        if (::geteuid() != 0) {
            why_ = "mounting a tmpfs needs root";
            return;
        }
        const std::string command =
            "mount -t tmpfs -o " + options + " vorlen-test " + folder_.path() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            why_ = "mount refused here";
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs() {
        if (!mounted_) return;
        // A mount left behind goes with the next reboot; nothing more to do here.
        [[maybe_unused]] const int unmounted = std::system(("umount " + folder_.path()).c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }
    std::string operator/(const std::string& name) const { return folder_ / name; }
    bool remountReadOnly() { return std::system(("mount -o remount,ro " + folder_.path()).c_str()) == 0; }

private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace vorlen::test
