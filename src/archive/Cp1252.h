#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlen {

// Identifiers and listing lines are single-byte Windows-1252 text, kept byte
// for byte. These convert for display and for names the system gives in UTF-8.

// The length of the valid UTF-8 sequence at `pos` of `utf8`, with its code
// point in `cp`; 0 when the bytes there are no valid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8SequenceAt(std::string_view utf8, std::size_t pos, char32_t& cp);

// Every byte maps to one code point; the five bytes Windows-1252 leaves
// undefined map to the control code points of the same value, so a round
// trip keeps every byte.
std::string cp1252ToUtf8(std::string_view bytes);

// Characters Windows-1252 lacks, and bytes that are no valid UTF-8, become "?".
std::string utf8ToCp1252(std::string_view utf8);
// The same text, or nothing when Windows-1252 cannot hold it exactly: a
// typed identifier must name exactly what it says.
std::optional<std::string> utf8ToCp1252Exactly(std::string_view utf8);

}  // namespace vorlen
