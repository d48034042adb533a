#pragma once

// Archives laid out by hand, and the table of layouts that Open and the
// games' reader (tests/reader/) must both take or both refuse, with the same
// sizes. Plain bytes, independent of the code under test on purpose, and of
// the core, so that the reader's tests use it too.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorlen::test {

// The worked example: LOGO_BMP (A1 A2 A3) and TEMA_MID (B1 B2).
inline const std::string kExampleArchive = std::string("QuimbelDAT\x00\x00\x02\x00", 14) +
                                           std::string("\x02\x18\x00\x00\x00\x03\x1B\x00\x00\x00", 10) +
                                           "\xA1\xA2\xA3\xB1\xB2";
inline const std::string kExampleListing = "LOGO_BMP\r\nTEMA_MID\r\n";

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

// What Open makes of a layout: the archive's entries, a failure "Read beyond
// end of file" (the file ends before its header or table does), or the
// warning "Erro! Arquivo Inválido!".
enum class Layout { Accepted, EndsEarly, Invalid };

struct LayoutCase {
    const char* what;
    std::string bytes;
    Layout outcome;
    std::vector<unsigned char> codes{};   // when accepted, one per entry
    std::vector<std::int32_t> sizes{};    // when accepted
    std::vector<std::string> contents{};  // when accepted and the file is `bytes` alone
    std::int64_t fileSize = -1;           // when larger: `bytes`, then zeros up to it
};

inline std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

inline std::vector<LayoutCase> layoutCases() {
    using L = Layout;
    const std::string two = handArchive({{2, "abc"}, {3, "de"}});
    const std::string one = handArchive({{2, "abc"}});
    const std::string header = std::string("QuimbelDAT\0\0", 12);
    return {
        {"the worked example", kExampleArchive, L::Accepted, {2, 3}, {3, 2}, {"\xA1\xA2\xA3", "\xB1\xB2"}},
        {"no entries", handArchive({}), L::Accepted, {}, {}, {}},
        {"no entries, bytes after the header", header + std::string("\0\0junk", 6), L::Accepted, {}, {}, {}},
        {"empty entries, the last at the end",
         handArchive({{0, ""}, {2, "abc"}, {3, ""}}),
         L::Accepted,
         {0, 2, 3},
         {0, 3, 0},
         {"", "abc", ""}},
        {"unknown type codes",
         handArchive({{7, "x"}, {255, "yz"}}),
         L::Accepted,
         {7, 255},
         {1, 2},
         {"x", "yz"}},
        {"reserved field not zero", withByte(two, 10, 'x'), L::Accepted, {2, 3}, {3, 2}, {"abc", "de"}},
        // The first offset is not tested: here the entry is the whole file.
        {"an offset into the header", withByte(one, 15, 0), L::Accepted, {2}, {22}, {withByte(one, 15, 0)}},
        {"the largest archive", one, L::Accepted, {2}, {2147483647 - 19}, {}, std::int64_t{2147483647}},

        {"an empty file", "", L::EndsEarly},
        {"shorter than the magic", "Quimb", L::EndsEarly},
        {"shorter than the magic, other bytes", "hello", L::EndsEarly},
        {"the magic only", "QuimbelDAT", L::EndsEarly},
        {"ends inside the count", header + std::string("\x01", 1), L::EndsEarly},
        {"table cut short", two.substr(0, 20), L::EndsEarly},
        {"claims 65,535 entries", withByte(withByte(one, 12, '\xFF'), 13, '\xFF'), L::EndsEarly},

        {"the magic in other letter case", std::string("QUIMBELDAT\0\0\0\0", 14), L::Invalid},
        {"a text file", "hello world, this is text", L::Invalid},
        {"descending offsets", withByte(two, 20, '\x10'), L::Invalid},
        {"offset past the end", withByte(two, 21, '\x01'), L::Invalid},
        {"last offset one past the end", withByte(one, 15, 23), L::Invalid},
        {"negative offset", withByte(one, 18, '\x80'), L::Invalid},
        {"larger than 2,147,483,647 bytes", one, L::Invalid, {}, {}, {}, std::int64_t{2147483648}},
    };
}

// The case's file at `path`; the zeros of a large one take no disk space.
inline void writeLayoutCase(const std::string& path, const LayoutCase& c) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    if (c.fileSize > static_cast<std::int64_t>(c.bytes.size()))
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.fileSize));
}

}  // namespace vorlen::test
