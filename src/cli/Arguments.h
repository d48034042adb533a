#pragma once

#include <string>
#include <variant>
#include <vector>

namespace vorlen::cli {

// The options a command may take.
enum Option : unsigned {
    kJson = 1,
    kForce = 2,
    kFirst = 4,
    kOutput = 8,
    kFilesFrom = 16,
    kNull = 32,
    kStrict = 64,
    kIds = 128,
    kAt = 256,
    kForeground = 512,     // mount -f
    kMountOptions = 1024,  // mount -o OPTIONS
    kConvert = 2048,       // entries converted on the way out or in
    kDither = 4096,        // with --convert: error diffusion into a palette
    kLike = 8192,          // add --convert --like ID
    kBackground = 16384,   // --background COLOUR, for transparent pixels
    kSoundFont = 32768,    // --soundfont FILE, for rendering MIDI
};

// A "-T LIST" of the command line: the names it holds go where it stands
// among the operands.
struct FileList {
    std::size_t position;  // how many operands stood before it
    std::string path;      // "-": standard input
};

// What a command line asks for, the command's name taken off.
struct Arguments {
    std::vector<std::string> operands;
    unsigned given = 0;
    std::string output;               // with kOutput
    std::string at;                   // with kAt: a position, as typed
    std::string mountOptions;         // with kMountOptions
    std::string like;                 // with kLike: an identifier
    std::string background;           // with kBackground: a colour, as typed
    std::string soundFont;            // with kSoundFont
    std::vector<FileList> fileLists;  // with kFilesFrom, in order
    bool helpAsked = false;
    bool has(Option option) const { return (given & option) != 0; }
};

// What a command accepts. A -T stands for the last, repeating operand, so
// that "create DAT -T LIST" has all it needs.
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
// operand. An option's value may follow it or be joined to it: "-o FILE",
// "-oFILE", "--output FILE" and "--output=FILE" are the same; "-T" and
// "--files-from" likewise; "--at K" and "--at=K" too.
std::variant<Arguments, UsageError> parseArguments(const Grammar& grammar, int argc, char** argv, int first);

}  // namespace vorlen::cli
