#pragma once

// Names that C already gives a meaning to. A game includes the listing in
// its sources beside the standard headers, so a line that holds one of them
// breaks its build even though it is a well-formed identifier.

#include <string_view>

namespace vorlen {

struct CName {
    std::string_view name;
    std::string_view header;  // the standard header that defines it ("stdio.h"); empty for a keyword
};

// The table's row for `identifier` (letter case counts, as in C), or null
// when C leaves the name free.
const CName* findCName(std::string_view identifier);

}  // namespace vorlen
