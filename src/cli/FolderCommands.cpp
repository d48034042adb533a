/*
 * Runs unpack and pack: arguments become one call of unpackArchive or packFolder, and its result
 * becomes messages and an exit code. With --convert, a converter is built first and lent by
 * pointer for the length of that call; without it, the pointer is null. pack takes the archive
 * lock itself and hands it on, while unpack passes none.
 */
#include "FolderCommands.h"

#include <optional>

#include "ArchiveLock.h"
#include "Commands.h"
#include "Conversion.h"
#include "FolderPack.h"

namespace vorlen::cli {

int unpackCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    std::optional<EntryConverter> converter;
    if (args.has(kConvert)) {
        const auto request = conversionRequest(args, out);
        if (!request) return kUsage;
        converter = entryConverter(*request);
    }
    const Unpacking unpacking = unpackArchive(archive, args.operands[1], args.has(kForce), out.progress(),
                                              converter ? &*converter : nullptr);
    // The progress display ends before a message is said, so the two don't mix.
    out.finishProgress();
    if (out.refused(unpacking.about, unpacking.notice)) return kFailure;
    reportOutcome(unpacking.outcome, unpacking.file, out);
    return unpacking.done() ? kSuccess : kFailure;
}

int packCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[1];
    // Locked before looking for an existing pair, so that no other holder of the lock can create
    // one between the check and the writing. The lock lives until the function returns.
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    if (!args.has(kForce) && pairExists(archive, out)) return kFailure;
    std::optional<EntryConverter> converter;
    if (args.has(kConvert)) {
        // Settled before packFolder runs, so a wrong option value ends the command with nothing
        // packed.
        const auto request = conversionRequest(args, out);
        if (!request) return kUsage;
        converter = entryConverter(*request);
    }
    const Packing packing =
        packFolder(args.operands[0], archive, out.progress(), &*lock, converter ? &*converter : nullptr);
    out.finishProgress();
    return out.refused(packing.about, packing.notice) ? kFailure : kSuccess;
}

}  // namespace vorlen::cli
