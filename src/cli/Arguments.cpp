#include "Arguments.h"

namespace vorlen::cli {

namespace {

struct Flag {
    const char* name;
    Option option;
};
constexpr Flag kFlags[] = {{"--json", kJson}, {"--force", kForce}, {"--first", kFirst}};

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
            args.helpAsked = true;
            return args;
        }
        unsigned option = 0;
        for (const auto& flag : kFlags)
            if (arg == flag.name) option = flag.option;
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc) return UsageError{"falta o arquivo depois de " + arg};
            option = kOutput;
            args.output = argv[++i];
        } else if (arg.starts_with("--output=") || (arg.starts_with("-o") && arg.size() > 2)) {
            option = kOutput;
            args.output = arg.substr(arg[1] == 'o' ? 2 : 9);
        }
        if (option == 0) return UsageError{"opção desconhecida: " + arg};
        if ((option & grammar.options) == 0)
            return UsageError{"opção que " + std::string(grammar.command) + " não aceita: " + arg};
        args.given |= option;
    }
    if (args.has(kOutput) && args.output.empty()) return UsageError{"falta o arquivo depois de -o"};
    const std::size_t n = args.operands.size();
    if (n < grammar.minOperands) return UsageError{"faltam argumentos"};
    if (grammar.maxOperands && n > grammar.maxOperands) return UsageError{"argumentos demais"};
    return args;
}

}  // namespace vorlen::cli
