/*
 * Turns a command line into operands, option bits and option values, checked against one command's
 * grammar. parseArguments walks the arguments from left to right and gives those that look like
 * options to parseOption, which finds them in two tables and may take the next argument as a
 * value. parseOption also recognises options the command does not take, so that parseArguments can
 * refuse them with a message of their own. Operands are counted last, once it is known whether a
 * -T stands for some of them.
 */
#include "Arguments.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace vorlen::cli {

namespace {

struct Flag {
    const char* name;
    Option option;
};
constexpr Flag kFlags[] = {
    {"--json", kJson},       {"--force", kForce},   {"--first", kFirst}, {"--null", kNull},
    {"--strict", kStrict},   {"--ids", kIds},       {"-f", kForeground}, {"--foreground", kForeground},
    {"--convert", kConvert}, {"--dither", kDither},
};

// Options that take a value: a file, or a position.
struct ValueOption {
    const char* shortName;  // nullptr: none
    const char* longName;
    Option option;
    const char* missing;  // the usage error when the value is missing
};
constexpr ValueOption kValueOptions[] = {
    {"-o", "--output", kOutput, "falta o arquivo depois de "},
    {"-T", "--files-from", kFilesFrom, "falta o arquivo depois de "},
    {nullptr, "--at", kAt, "falta a posição depois de "},
    // A short name may mean one thing to one command and another to the
    // next: mount's "-o" takes mount options, as mount(8)'s does.
    {"-o", "--options", kMountOptions, "faltam as opções depois de "},
    {nullptr, "--like", kLike, "falta o identificador depois de "},
    {nullptr, "--background", kBackground, "falta a cor depois de "},
    {nullptr, "--soundfont", kSoundFont, "falta o arquivo depois de "},
};

// One option of the command line, with its value; the index moves past a
// value given as the next argument.
struct ParsedOption {
    unsigned option = 0;
    std::string value;
};

std::variant<ParsedOption, UsageError> parseOption(const std::string& arg, int& i, int argc, char** argv,
                                                   unsigned accepted) {
    for (const auto& flag : kFlags)
        if (arg == flag.name) return ParsedOption{flag.option, {}};
    for (const auto& valued : kValueOptions) {
        const bool another =
            valued.shortName &&
            std::any_of(std::begin(kValueOptions), std::end(kValueOptions), [&](const auto& o) {
                return &o != &valued && o.shortName && std::string_view(o.shortName) == valued.shortName &&
                       (o.option & accepted);
            });
        // mount accepts kMountOptions but not kOutput, so its "-o ro" skips the "--output" row and
        // reaches "--options". The whole row is skipped, which makes "--output" an unknown option
        // there. A command that accepts neither stops at the first "-o" row, and parseArguments
        // then refuses the option.
        if (another && !(valued.option & accepted)) continue;
        const std::string shortName = valued.shortName ? valued.shortName : valued.longName;
        const std::string joined = std::string(valued.longName) + "=";
        std::optional<std::string> value;
        if (arg == shortName || arg == valued.longName) {
            if (i + 1 >= argc) return UsageError{valued.missing + arg};
            // The next argument is taken whatever it looks like: "-o --json" gives the value
            // "--json". Advancing i keeps the caller from reading it again as an argument of its
            // own.
            value = argv[++i];
        } else if (arg.starts_with(joined)) {
            value = arg.substr(joined.size());
        } else if (valued.shortName && arg.starts_with(shortName) && arg.size() > shortName.size()) {
            // "-oX.DAT" gives "X.DAT". Rows without a short name cannot get here, so "--at5" is an
            // unknown option.
            value = arg.substr(shortName.size());
        }
        if (!value) continue;
        // Catches "--at=" as well as an empty argument after the option, so a value that
        // parseOption returns for these rows is not empty.
        if (value->empty()) return UsageError{valued.missing + shortName};
        return ParsedOption{valued.option, std::move(*value)};
    }
    return UsageError{"opção desconhecida: " + arg};
}

}  // namespace

std::variant<Arguments, UsageError> parseArguments(const Grammar& grammar, int argc, char** argv, int first) {
    Arguments args;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            args.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // What follows is not looked at and the operands are not counted, so "add --help"
            // needs no archive. An error to the left of it has already been returned.
            args.helpAsked = true;
            return args;
        }
        auto parsed = parseOption(arg, i, argc, argv, grammar.options);
        if (auto* error = std::get_if<UsageError>(&parsed)) return std::move(*error);
        auto& [option, value] = std::get<ParsedOption>(parsed);
        if ((option & grammar.options) == 0)
            return UsageError{"opção que " + std::string(grammar.command) + " não aceita: " + arg};
        // An option given twice keeps its last value, except -T, whose lists add up. The position
        // stored with a list counts the archive's name too: in "add DAT a -T LIST" it is 2.
        args.given |= option;
        if (option == kOutput)
            args.output = std::move(value);
        else if (option == kAt)
            args.at = std::move(value);
        else if (option == kMountOptions)
            args.mountOptions = std::move(value);
        else if (option == kLike)
            args.like = std::move(value);
        else if (option == kBackground)
            args.background = std::move(value);
        else if (option == kSoundFont)
            args.soundFont = std::move(value);
        else if (option == kFilesFrom)
            args.fileLists.push_back({args.operands.size(), std::move(value)});
    }
    const std::size_t n = args.operands.size();
    // A -T stands for the repeating operand only, never for one before it.
    const std::size_t counted = n + (args.fileLists.empty() ? 0 : 1);
    // With minOperands 2, "create DAT -T LIST" has n = 1 and counted = 2 and passes, while "create
    // -T LIST" reaches only 1 and fails. Several lists still add just one.
    if (n + 1 < grammar.minOperands || counted < grammar.minOperands) return UsageError{"faltam argumentos"};
    if (grammar.maxOperands && n > grammar.maxOperands) return UsageError{"argumentos demais"};
    return args;
}

}  // namespace vorlen::cli
