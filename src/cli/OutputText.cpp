/*
 * Turns UTF-8 text into a form fit for a terminal or for a JSON string. Both functions walk the
 * text one sequence at a time with utf8SequenceAt, where a length of 0 marks a byte that starts no
 * valid sequence; that byte is replaced alone and the walk resumes at the next one.
 */
#include "OutputText.h"

#include <cstdio>

#include "Cp1252.h"

namespace vorlen::cli {

namespace {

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
        const std::size_t length = utf8SequenceAt(utf8, pos, cp);
        if (length == 0) {
            // Without the cast a signed char such as 0xE9 would widen to FFFFFFE9, and the text
            // would be cut off in the buffer.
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
        const std::size_t length = utf8SequenceAt(utf8, pos, cp);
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
                // JSON demands escapes just below 0x20; DEL and C1 are escaped as well, which
                // parses to the same string.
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
