#pragma once

#include <string_view>

namespace vorlen::cli {

// The texts of "--help": the program's, and each command's usage line and
// explanation.
struct CommandHelp {
    const char* command;
    const char* usage;
    const char* text;
};

const char* programHelp();
// Nothing for a command that has no help (that is, no such command).
const CommandHelp* helpFor(std::string_view command);

}  // namespace vorlen::cli
