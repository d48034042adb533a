/*
 * Turns text into lines and lines back into text. One scanner, forEachLine, applies the line rule
 * and hands out views into the caller's text; splitLines copies them and countLines only counts
 * them, so the two agree on what a line is. readTextLines loads a file and passes its bytes to
 * splitLines.
 */
#include "TextLines.h"

#include "ByteFile.h"

namespace vorlen {

namespace {

// Calls `line` with each line of the text by the line rule.
template <class OnLine>
void forEachLine(std::string_view text, OnLine&& line) {
    if (const auto eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, cr - start));
        start = cr + 1;
        // The bound is tested first because a CR may be the last byte. The text a CR LF b CR gives
        // "a" and "b": start then equals the size and the loop ends.
        if (start < text.size() && text[start] == '\n') ++start;
    }
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    lines.reserve(countLines(text));
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::size_t countLines(std::string_view text) {
    std::size_t lines = 0;
    forEachLine(text, [&](std::string_view) { ++lines; });
    return lines;
}

std::string joinLinesCrLf(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> readTextLines(const std::string& path) {
    ByteFile file = ByteFile::openExisting(path);
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    // Cuts off the zero bytes left over when fewer were read than size() gave; they would
    // otherwise end up in the last line.
    text.resize(file.readSome(text.data(), text.size()));
    file.close();
    return splitLines(text);
}

}  // namespace vorlen
