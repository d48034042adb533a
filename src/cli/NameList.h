#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "DatFormat.h"

namespace vorlen::cli {

// A list is read whole before the archive is locked, so it must end:
// /dev/zero or "yes ''" would otherwise be read forever. No archive takes
// more names than it has entries, and no file has a longer name. Empty names
// count, or an endless run of them would pass every bound.
struct NameListLimits {
    std::size_t names = dat::kMaxEntries;
    std::size_t nameBytes = PATH_MAX;
    std::size_t listBytes = names * nameBytes;
};

// The file names of a -T list, in order. Names end at LF, or at NUL when
// `nulSeparated`. A line's final CR is dropped, for lists written on Windows;
// empty names are skipped. A NUL list keeps every other byte, so it carries
// any name. Read through the core's file layer, whose failures name `path`
// ("-": standard input).
struct NameList {
    std::vector<std::string> names;
    // Why the list was refused, when it was: past one of the limits, or a
    // NUL in a list of lines (a "find -print0" list without --null would
    // otherwise become one name).
    std::string refusal;
};
NameList readNameList(const std::string& path, bool nulSeparated, const NameListLimits& limits = {});

}  // namespace vorlen::cli
