#pragma once

#include <string>

#include "Arguments.h"
#include "Reporter.h"

namespace vorlen::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// One command of vorlen-dat: what it accepts and what it does. A command
// returns its exit status; a Failure of the core that it does not handle
// itself is reported by the caller and ends it with kFailure.
struct Command {
    Grammar grammar;
    int (*run)(const Arguments& args, Reporter& out);
};

// Nothing for a name that is no command.
const Command* findCommand(const std::string& name);

}  // namespace vorlen::cli
