/*
 * Runs one command line from its first word to an exit status. dispatch answers help and version
 * requests itself, looks other names up in the command table, parses the rest by that command's
 * grammar and calls its function. Bad usage found here ends in a message and a hint, while a
 * Failure or exhausted memory thrown on the way is reported by run.
 */
#include "Cli.h"

#include <new>

#include "Commands.h"
#include "Help.h"
#include "Product.h"
#include "Reporter.h"

namespace vorlen::cli {

namespace {

constexpr const char* kProgram = "vorlen-dat";

int usageError(Reporter& out, const std::string& text, const char* command) {
    out.say({}, text);
    // A null command means that none was recognised, so the hint leads to the program's own help.
    const std::string hint =
        command ? std::string(kProgram) + " " + command + " --help" : std::string(kProgram) + " --help";
    out.say({}, "use \"" + hint + "\" para ajuda");
    return kUsage;
}

int commandHelp(Reporter& out, const CommandHelp& help) {
    out.print("Uso: " + std::string(kProgram) + " " + help.usage + "\n\n" + help.text);
    return kSuccess;
}

int dispatch(Reporter& out, int argc, char** argv) {
    if (argc < 2) return usageError(out, "falta o comando", nullptr);
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        // "help add" shows the help of add, while "help" alone and "--help add" both go on to the
        // program's.
        if (first == "help" && argc > 2) {
            if (const CommandHelp* help = helpFor(argv[2])) return commandHelp(out, *help);
            return usageError(out, "comando desconhecido: " + std::string(argv[2]), nullptr);
        }
        out.print(programHelp());
        return kSuccess;
    }
    if (first == "--version") {
        out.print(std::string(kProgram) + " " + product::kVersion + "\n");
        return kSuccess;
    }
    const Command* command = findCommand(first);
    if (!command) return usageError(out, "comando desconhecido: " + first, nullptr);
    auto parsed = parseArguments(command->grammar, argc, argv, 2);
    if (auto* error = std::get_if<UsageError>(&parsed))
        return usageError(out, error->text, command->grammar.command);
    const Arguments& args = std::get<Arguments>(parsed);
    // The result is dereferenced directly, so a command that findCommand knows must have a help
    // text too.
    if (args.helpAsked) return commandHelp(out, *helpFor(first));
    return command->run(args, out);
}

}  // namespace

int run(int argc, char** argv) {
    // Stands outside the try block so that the handlers can still report through it.
    Reporter out;
    try {
        return dispatch(out, argc, argv);
    } catch (const Failure& failure) {
        out.failed(failure);
        return kFailure;
    } catch (const std::bad_alloc&) {
        out.say({}, "Out of memory");
        return kFailure;
    }
}

}  // namespace vorlen::cli
