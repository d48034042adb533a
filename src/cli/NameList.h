#pragma once

#include <string>
#include <vector>

namespace vorlen::cli {

// The file names of a -T list, in order. Names end at LF, or at NUL when
// `nulSeparated`. A line's final CR is dropped, for lists written on Windows;
// empty names are skipped. A NUL list keeps every other byte, so it carries
// any name. Read through the core's file layer, whose failures name `path`
// ("-": standard input).
struct NameList {
    std::vector<std::string> names;
    // Why the list was refused, when it was: more names than an archive
    // holds, or a NUL in a list of lines (a "find -print0" list without
    // --null would otherwise become one name).
    std::string refusal;
};
NameList readNameList(const std::string& path, bool nulSeparated);

}  // namespace vorlen::cli
