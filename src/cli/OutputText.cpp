#include "OutputText.h"

#include <cstdio>

namespace vorlen::cli {

namespace {

// The length of the valid UTF-8 sequence at `pos` and its code point, or 0.
std::size_t sequenceAt(std::string_view s, std::size_t pos, char32_t& cp) {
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
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

std::string hex(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string terminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = sequenceAt(utf8, pos, cp);
        if (length == 0) {
            out += hex("\\x%02X", static_cast<unsigned char>(utf8[pos]));
            ++pos;
            continue;
        }
        if (cp < 0x80 && isControl(cp)) {
            out += hex("\\x%02X", static_cast<unsigned>(cp));
        } else if (isControl(cp)) {
            out += hex("\\u%04X", static_cast<unsigned>(cp));
        } else {
            out.append(utf8.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = sequenceAt(utf8, pos, cp);
        if (length == 0) {
            out += "\\ufffd";
            ++pos;
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (isControl(cp))
                    out += hex("\\u%04x", static_cast<unsigned>(cp));
                else
                    out.append(utf8.substr(pos, length));
        }
        pos += length;
    }
    return out + "\"";
}

}  // namespace vorlen::cli
