/*
 * Turns manifest entries into lines of text and back. Writing goes entry by entry through
 * putField, which escapes what a line cannot carry; reading cuts the text into lines, readLine
 * cuts a line at its tabs, and readField undoes the escapes. The two field routines must stay each
 * other's inverse, or an unpacked folder would not pack to the same names. A problem travels up as
 * a pointer to one of the constant messages, and parseManifest adds the line number to it. No
 * state is kept between calls.
 */
#include "Manifest.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Cp1252.h"
#include "DatFormat.h"
#include "Notice.h"

namespace vorlen {

namespace {

// Each line opens with "#", so parseManifest skips the heading when it reads the text back.
constexpr std::string_view kHeading =
    "# vorlen-dat: manifesto de um arquivo DAT (vorlen-dat pack PASTA ARQUIVO.DAT)\n"
    "# Uma linha por entrada, na ordem do arquivo: identificador, tipo e arquivo,\n"
    "# separados por tabulações. Tipos: 0 ---, 1 PCX, 2 BMP, 3 MID, 4 WAV (outros\n"
    "# números são mantidos). \\\\ é uma barra invertida e \\xNN o byte NN.\n";

// Added when some entry was converted: what its three more fields mean.
constexpr std::string_view kConvertedHeading =
    "# Entradas convertidas (unpack --convert) têm mais três campos: o arquivo oculto\n"
    "# com os bytes originais, a marca do arquivo convertido e a variante original.\n"
    "# Refaça o DAT com vorlen-dat pack --convert.\n";

constexpr const char* kFields =
    "Erro! A linha deve ter identificador, tipo e arquivo, separados por tabulações!";
constexpr const char* kConvertedFields =
    "Erro! A linha de uma entrada convertida deve ter identificador, tipo, arquivo, original, marca e "
    "variante, separados por tabulações!";
constexpr const char* kEscape = "Erro! Depois de \\ só vem \\ ou xNN (dois dígitos hexadecimais)!";
constexpr const char* kCode = "Erro! O tipo deve ser um número de 0 a 255!";
constexpr const char* kNotUtf8 = "Erro! A linha não está em UTF-8!";
constexpr const char* kNotCp1252 = "Erro! O identificador tem caracteres que o Windows-1252 não tem!";

// How a field's bytes relate to the text: an Identifier is converted between Windows-1252 and
// UTF-8, a File is copied byte for byte. The original's name, the stamp and the variant are
// handled as File too.
enum class Field { Identifier, File };

// Judges a Windows-1252 byte, before it becomes UTF-8. The range below 0x20 takes in tab and LF,
// so an identifier can add neither a field nor a line.
bool hiddenByte(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D ||
           c == 0xA0 || c == 0xAD;
}

// Two digits are written whatever the value: 0xA0 gives 10 and 0, hence "\xA0". The byte must come
// unsigned, since a negative one would index before kHex.
void putEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The identifier's bytes in UTF-8, or the file name's as they are, escaped.
void putField(std::string& out, std::string_view bytes, Field field) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool atEdge = i == 0 || i + 1 == bytes.size();
        if (c == '\\') {
            out += "\\\\";
        } else if ((c == ' ' && atEdge) || (c == '#' && i == 0 && field == Field::Identifier)) {
            // A "#" needs this in the identifier alone, the field that opens the line; unescaped,
            // the whole entry would be skipped as a comment.
            putEscaped(out, c);
        } else if (field == Field::Identifier) {
            if (hiddenByte(c))
                putEscaped(out, c);
            else
                out += cp1252ToUtf8(bytes.substr(i, 1));
        } else {
            char32_t cp = 0;
            // A length of 0 means no valid UTF-8 starts here; that one byte is escaped and the
            // loop tries the next. A no-break space, C2 A0, has its first byte escaped for its
            // code point and its second as a stray one, giving "\xC2\xA0".
            const std::size_t length = utf8SequenceAt(bytes, i, cp);
            if (length == 0 || c < 0x20 || c == 0x7F || cp == 0xA0 || cp == 0xAD) {
                putEscaped(out, c);
            } else {
                out.append(bytes.substr(i, length));
                // The loop's own ++i adds the last step over the sequence.
                i += length - 1;
            }
        }
    }
}

// Takes both cases, though putEscaped writes capitals, because the manifest may be edited by hand;
// -1 marks no digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A field's bytes with its escapes undone; the identifier's text is turned
// into Windows-1252 on the way. Nothing, with `problem` set, when it cannot be.
std::optional<std::string> readField(std::string_view text, Field field, const char*& problem) {
    std::string out;
    // No increment here: each branch moves i past what it consumed, one byte or a whole escape or
    // sequence.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                out += '\\';
                i += 2;
                continue;
            }
            // The bound guarantees both digits before either is read. For "\x41", i is 0 and 3 <
            // 4, so high is 4, low is 1 and the byte is 65; a line ending in "\x4" fails the bound
            // and is refused.
            const int high = i + 3 < text.size() && text[i + 1] == 'x' ? hexValue(text[i + 2]) : -1;
            const int low = high >= 0 ? hexValue(text[i + 3]) : -1;
            if (low < 0) {
                problem = kEscape;
                return std::nullopt;
            }
            // The byte goes in unconverted, so in an identifier "\x80" is the Windows-1252 byte
            // 80, not a code point.
            out += static_cast<char>(high * 16 + low);
            i += 4;
            continue;
        }
        if (field == Field::File) {
            out += text[i++];
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = utf8SequenceAt(text, i, cp);
        if (length == 0) {
            problem = kNotUtf8;
            return std::nullopt;
        }
        // The whole sequence is converted at once; a character without an exact Windows-1252 byte
        // is refused rather than replaced by a similar one.
        const auto byte = utf8ToCp1252Exactly(text.substr(i, length));
        if (!byte) {
            problem = kNotCp1252;
            return std::nullopt;
        }
        out += *byte;
        i += length;
    }
    return out;
}

std::optional<std::uint8_t> readCode(std::string_view text) {
    // Three digits at most keep value within 999, so it cannot overflow. "007" reads as 7, while
    // "0007", "256", a sign or a space is refused.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// One entry line, or why it is none.
std::variant<ManifestEntry, const char*> readLine(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        // Without a further tab the rest of the line is the field. A tab at the end of the line
        // therefore adds an empty field and changes the count.
        fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    if (fields.size() != 3 && fields.size() != 6) return fields.size() > 6 ? kConvertedFields : kFields;
    ManifestEntry entry;
    const char* problem = nullptr;
    auto identifier = readField(fields[0], Field::Identifier, problem);
    if (!identifier) return problem;
    // Checked after the escapes are undone, so that a line break written as "\x0A" is caught as
    // well.
    if (dat::breaksListing(*identifier)) return msg::kIdentifierNotStorable;
    const auto code = readCode(fields[1]);
    if (!code) return kCode;
    auto file = readField(fields[2], Field::File, problem);
    if (!file) return problem;
    entry.identifier = std::move(*identifier);
    entry.code = *code;
    entry.file = std::move(*file);
    if (fields.size() == 6) {
        auto original = readField(fields[3], Field::File, problem);
        if (!original) return problem;
        // An empty original would make converted() false, and the entry would silently pass for an
        // unconverted one.
        if (original->empty()) return kConvertedFields;
        auto stamp = readField(fields[4], Field::File, problem);
        if (!stamp) return problem;
        auto variant = readField(fields[5], Field::File, problem);
        if (!variant) return problem;
        // The variant may stay empty, as it is there for the reader; the stamp may not.
        if (stamp->empty()) return kConvertedFields;
        entry.original = std::move(*original);
        entry.stamp = std::move(*stamp);
        entry.variant = std::move(*variant);
    }
    return entry;
}

}  // namespace

std::string formatManifest(const std::vector<ManifestEntry>& entries) {
    std::string out(kHeading);
    if (std::any_of(entries.begin(), entries.end(), [](const ManifestEntry& e) { return e.converted(); }))
        out += kConvertedHeading;
    for (const auto& entry : entries) {
        putField(out, entry.identifier, Field::Identifier);
        out += '\t';
        // The code is promoted to int here, so 2 is written as the digit "2" and not as a control
        // character.
        out += std::to_string(entry.code);
        out += '\t';
        putField(out, entry.file, Field::File);
        if (entry.converted()) {
            out += '\t';
            putField(out, entry.original, Field::File);
            // Stamp and variant are escaped as file names are, so that any
            // text a hand-edited line gave them reads back the same.
            for (const std::string* field : {&entry.stamp, &entry.variant}) {
                out += '\t';
                putField(out, *field, Field::File);
            }
        }
        out += '\n';
    }
    return out;
}

std::variant<std::vector<ManifestEntry>, ManifestProblem> parseManifest(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<ManifestEntry> entries;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Skipped lines count too, so the number matches what an editor shows.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Tested on the raw line: an identifier written "\x23A" is still read as an entry named
        // "#A".
        if (line.empty() || line.front() == '#') continue;
        auto read = readLine(line);
        if (auto* problem = std::get_if<const char*>(&read)) return ManifestProblem{lineNumber, *problem};
        entries.push_back(std::move(std::get<ManifestEntry>(read)));
        entries.back().line = lineNumber;
    }
    return entries;
}

}  // namespace vorlen
