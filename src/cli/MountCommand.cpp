/*
 * Turns the parsed arguments into a mount request and hands it to mountMain, whose result becomes
 * the exit status. Operands 0 and 1 are read unchecked, so the caller must have made sure of both.
 */
#include "MountCommand.h"

#include "Commands.h"
#include "Mount.h"

namespace vorlen::cli {

int mountCommand(const Arguments& args, Reporter& out) {
    mount::MountRequest request{args.operands[0], args.operands[1], args.has(kForeground), false};
    // "-o ro,rw": the last one counts, as with mount(8).
    std::string_view rest = args.mountOptions;
    // The condition just skips the loop when no options were given; the break after the last
    // comma-free piece ends it. An empty piece, as in "ro,", is refused as unknown.
    while (args.has(kMountOptions)) {
        const auto comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        if (option == "ro" || option == "rw") {
            request.readOnly = option == "ro";
        } else {
            out.say({}, "opção de montagem desconhecida: " + std::string(option));
            out.say({}, "use \"vorlen-dat mount --help\" para ajuda");
            return kUsage;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return mount::mountMain(
        request, [&out](const std::string& about, const std::string& text) { out.say(about, text); });
}

}  // namespace vorlen::cli
