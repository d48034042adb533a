#pragma once

#include <string>
#include <string_view>

namespace vorlen::cli {

// UTF-8 text made safe for a terminal: control characters (C0, DEL, C1) and
// bytes that are no valid UTF-8 are written as \xNN or \uNNNN, so an
// identifier read from a listing cannot move the cursor or retitle a window.
std::string terminalText(std::string_view utf8);

// A JSON string literal, quotes included. Bytes that are no valid UTF-8
// become U+FFFD, so the output always parses.
std::string jsonString(std::string_view utf8);

}  // namespace vorlen::cli
