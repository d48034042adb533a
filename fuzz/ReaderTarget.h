#pragma once

// The games' reader (src/reader/vorlen_dat.h) beside the core on the same
// bytes: both take or both refuse, and a taken archive has the same entries
// with the same type codes, sizes and bytes, opened from a file, from memory
// and through an io. Header-only like CoreTargets.h, so the test suite replays
// the corpus through it.

#include <cstdint>
#include <string>
#include <string_view>

#include "CoreTargets.h"
#include "vorlen_dat.h"

namespace vorlen::fuzz {

enum class Verdict { Accepted, EndsEarly, Invalid };

inline Verdict readerVerdict(int result) {
    if (result == VORLEN_DAT_OK) return Verdict::Accepted;
    if (result == VORLEN_DAT_ERROR_TRUNCATED) return Verdict::EndsEarly;
    require(result == VORLEN_DAT_ERROR_NOT_ARCHIVE || result == VORLEN_DAT_ERROR_LAYOUT ||
                result == VORLEN_DAT_ERROR_TOO_LARGE,
            "the reader refuses a layout for what it is, never for a failed read");
    return Verdict::Invalid;
}

inline int stringReadAt(void* context, std::uint64_t offset, void* buffer, size_t length, size_t* got) {
    const auto* bytes = static_cast<const std::string_view*>(context);
    const std::string_view rest = offset < bytes->size() ? bytes->substr(offset) : std::string_view();
    *got = rest.copy(static_cast<char*>(buffer), length);
    return 0;
}

// One open of the reader against the core's header of the same bytes.
inline void compareWithCore(int result, const vorlen_dat* dat, Verdict core, const dat::Header& header,
                            std::string_view bytes) {
    require(readerVerdict(result) == core, "the reader takes exactly the layouts Open takes");
    if (core != Verdict::Accepted) {
        require(dat == nullptr, "a refused open gives no archive");
        return;
    }
    require(vorlen_dat_count(dat) == header.count, "the same entry count");
    require(vorlen_dat_size(dat) == bytes.size(), "the same archive size");
    const auto sizes = dat::sizesFromOffsets(header.rows, header.fileSize());
    std::string buffer;
    for (std::uint32_t k = 0; k < header.count; ++k) {
        vorlen_dat_entry entry{};
        require(vorlen_dat_entry_info(dat, k, &entry) == VORLEN_DAT_OK, "every entry has its info");
        require(entry.type_code == header.rows[k].code, "the same type code");
        require(entry.offset == static_cast<std::uint64_t>(header.rows[k].offset), "the same offset");
        require(entry.size == static_cast<std::uint64_t>(sizes[k]), "the same size");
        const std::string_view expected = bytes.substr(entry.offset, entry.size);

        buffer.assign(entry.size + 1, '\0');
        size_t got = 0;
        require(vorlen_dat_read(dat, k, 0, buffer.data(), buffer.size(), &got) == VORLEN_DAT_OK &&
                    std::string_view(buffer.data(), got) == expected,
                "a whole entry reads as its bytes and no more");
        const std::uint64_t from = entry.size / 2;
        require(vorlen_dat_read(dat, k, from, buffer.data(), 3, &got) == VORLEN_DAT_OK &&
                    std::string_view(buffer.data(), got) == expected.substr(from, 3),
                "a range of an entry reads as those bytes");
        require(vorlen_dat_read(dat, k, entry.size + 1, buffer.data(), 1, &got) == VORLEN_DAT_ERROR_RANGE,
                "a read past the entry's end is refused");
    }
    vorlen_dat_entry entry{};
    require(vorlen_dat_entry_info(dat, header.count, &entry) == VORLEN_DAT_ERROR_INDEX,
            "no entry past the last");
}

// Input: an archive's bytes.
inline int readerTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = workFolder() + "/r.dat";
    spill(path, bytes);

    dat::Header header;
    Verdict core = Verdict::Accepted;
    {
        ByteFile file = ByteFile::openExisting(path);
        header = dat::readHeader(file);
    }
    try {
        if (layoutRefusal(header, path)) core = Verdict::Invalid;
    } catch (const Failure&) {
        core = Verdict::EndsEarly;
    }

    vorlen_dat* dat = nullptr;
    int result = vorlen_dat_open(path.c_str(), &dat);
    compareWithCore(result, dat, core, header, bytes);
    vorlen_dat_close(dat);

    // Memory: the fuzzer's own block, so that a read past it is caught.
    result = vorlen_dat_open_memory(data, size, &dat);
    compareWithCore(result, dat, core, header, bytes);
    vorlen_dat_close(dat);

    std::string_view context = bytes;
    const vorlen_dat_io io{&context, size, stringReadAt};
    result = vorlen_dat_open_io(&io, &dat);
    compareWithCore(result, dat, core, header, bytes);
    vorlen_dat_close(dat);
    return 0;
}

}  // namespace vorlen::fuzz
