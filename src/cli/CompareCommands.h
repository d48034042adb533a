#pragma once

#include "Arguments.h"
#include "Reporter.h"

namespace vorlen::cli {

// diff A B: 0 when the two archives hold the same entries, 1 when they
// differ, 2 when they could not be compared, as diff(1) answers.
int diffCommand(const Arguments& args, Reporter& out);

// textconv DAT: one line per entry, for version control to compare.
int textconvCommand(const Arguments& args, Reporter& out);

}  // namespace vorlen::cli
