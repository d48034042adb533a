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
#include <string>
#include <vector>

#include "Failure.h"

namespace vorlen::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlen-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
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

// The worked example: LOGO_BMP (A1 A2 A3) and TEMA_MID (B1 B2).
inline const std::string kExampleArchive = std::string("QuimbelDAT\x00\x00\x02\x00", 14) +
                                           std::string("\x02\x18\x00\x00\x00\x03\x1B\x00\x00\x00", 10) +
                                           "\xA1\xA2\xA3\xB1\xB2";
inline const std::string kExampleListing = "LOGO_BMP\r\nTEMA_MID\r\n";

// The message of the failure `operation` throws, or "no failure".
inline std::string failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& f) {
        return f.message();
    }
    return "no failure";
}

// An archive laid out by hand: the magic, 0, n, then code and offset per
// entry, then the bytes. Independent of the code under test on purpose.
struct HandEntry {
    unsigned char code;
    std::string bytes;
};
inline std::string handArchive(const std::vector<HandEntry>& entries) {
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    const auto n = static_cast<std::uint32_t>(entries.size());
    std::string out = "QuimbelDAT";
    out += std::string("\0\0", 2);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    std::uint32_t offset = 14 + 5 * n;
    std::string data;
    for (const auto& e : entries) {
        out += static_cast<char>(e.code);
        out += le32(offset);
        offset += static_cast<std::uint32_t>(e.bytes.size());
        data += e.bytes;
    }
    return out + data;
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
