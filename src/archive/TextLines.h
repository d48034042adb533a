#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlen {

// Splits text into lines the way listing and help files are read: a CR ends
// a line and an LF right after it belongs to that line end; a lone LF stays
// in the line's text; a 0x1A byte ends the text wherever it stands; a last
// line without a line end still counts, and a final line end adds no empty
// line after it.
std::vector<std::string> splitLines(std::string_view text);
// How many lines splitLines would give, without making them.
std::size_t countLines(std::string_view text);

// Each line followed by CR LF.
std::string joinLinesCrLf(const std::vector<std::string>& lines);

// Reads a whole text file by the rule above.
std::vector<std::string> readTextLines(const std::string& path);

}  // namespace vorlen
