#pragma once

#include <string>
#include <variant>
#include <vector>

namespace vorlen::cli {

// The options a command may take.
enum Option : unsigned { kJson = 1, kForce = 2, kFirst = 4, kOutput = 8 };

// What a command line asks for, the command's name taken off.
struct Arguments {
    std::vector<std::string> operands;
    unsigned given = 0;
    std::string output;  // with kOutput
    bool helpAsked = false;
    bool has(Option option) const { return (given & option) != 0; }
};

// What a command accepts.
struct Grammar {
    const char* command;
    std::size_t minOperands;
    std::size_t maxOperands;  // 0: no limit
    unsigned options;
};

// A command line that breaks the grammar: the message for the user.
struct UsageError {
    std::string text;
};

// Reads argv[first..argc) by the grammar. "--" ends the options, "-" is an
// operand, "-o FILE", "-oFILE" and "--output=FILE" are the same.
std::variant<Arguments, UsageError> parseArguments(const Grammar& grammar, int argc, char** argv, int first);

}  // namespace vorlen::cli
