/*
 * Checks three values in turn; the first one given decides between a string literal and null.
 */
#include "WindowPlatform.h"

namespace {

bool given(const char* value) {
    // A variable set but empty counts as unset.
    return value && *value;
}

}  // namespace

const char* windowPlatform(const char* named, const char* display, const char* waylandDisplay) {
    if (given(named)) return nullptr;
    if (given(display)) return "xcb";
    if (given(waylandDisplay)) return "wayland";
    return nullptr;
}
