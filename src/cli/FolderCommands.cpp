#include "FolderCommands.h"

#include "ArchiveLock.h"
#include "Commands.h"
#include "FolderPack.h"

namespace vorlen::cli {

int unpackCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const Unpacking unpacking = unpackArchive(archive, args.operands[1], args.has(kForce), out.progress());
    out.finishProgress();
    if (out.refused(unpacking.about, unpacking.notice)) return kFailure;
    reportOutcome(unpacking.outcome, unpacking.file, out);
    return unpacking.done() ? kSuccess : kFailure;
}

int packCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[1];
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    if (!args.has(kForce) && pairExists(archive, out)) return kFailure;
    const Packing packing = packFolder(args.operands[0], archive, out.progress(), &*lock);
    out.finishProgress();
    return out.refused(packing.about, packing.notice) ? kFailure : kSuccess;
}

}  // namespace vorlen::cli
