/*
 * Converts between single-byte text and UTF-8 through one table, read by index towards UTF-8 and
 * searched by value on the way back. Decoding cuts one sequence at a time, checks it strictly and
 * then looks for its byte. Both functions that produce Windows-1252 run the same loop and differ
 * only in whether a character without a byte is replaced or ends the conversion.
 */
#include "Cp1252.h"

#include <array>
#include <cstdint>

namespace vorlen {

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest map to themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t codePointOf(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte;
}

// Three bytes are the longest form needed, because the largest code point codePointOf yields is
// 0x2122. For example, byte 0x80 is 0x20AC and comes out as E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code points 0x80 to 0x9F are left to the table search: 0x81 sits at index 1 and keeps its value,
// while 0x80 is in no row and gives -1.
int byteFor(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) appendUtf8(out, codePointOf(static_cast<unsigned char>(c)));
    return out;
}

// `pos` must lie inside the text, since the lead byte is read before any length is checked.
std::size_t utf8SequenceAt(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // The continuation check alone would let C0 80 through as 0; `min` is 0x80 for two bytes, so
    // it is refused here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

namespace {

// Converts; a character Windows-1252 lacks, or a byte that is no valid
// UTF-8, becomes "?", or stops the conversion (false) when `exactly`.
bool convertUtf8(std::string_view utf8, std::string& out, bool exactly) {
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8SequenceAt(utf8, i, cp);
        const int byte = len ? byteFor(cp) : -1;
        if (byte < 0) {
            if (exactly) return false;
            out += '?';
            // An invalid byte is skipped alone, so decoding resumes at the very next one; a valid
            // character is skipped whole and leaves a single "?".
            i += len ? len : 1;
            continue;
        }
        out += static_cast<char>(byte);
        i += len;
    }
    return true;
}

}  // namespace

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    convertUtf8(utf8, out, false);
    return out;
}

std::optional<std::string> utf8ToCp1252Exactly(std::string_view utf8) {
    std::string out;
    if (!convertUtf8(utf8, out, true)) return std::nullopt;
    return out;
}

}  // namespace vorlen
