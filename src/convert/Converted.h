#pragma once

// What a conversion gives back: the bytes of the converted file, or why there
// are none (English, for a front to wrap in its own words), and what the
// conversion had to change on the way, for a front that tells the user.

#include <cstdint>
#include <string>
#include <vector>

namespace vorlen::convert {

struct Converted {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when bytes hold the result
    // Set when the result is not an exact copy of the source's content:
    // colours mapped to a palette that lacked them, a sound resampled,
    // mixed or requantised.
    bool coloursMapped = false;
    bool soundResampled = false;
    explicit operator bool() const { return error.empty(); }
};

inline Converted conversionRefused(std::string why) {
    Converted c;
    c.error = std::move(why);
    return c;
}

}  // namespace vorlen::convert
