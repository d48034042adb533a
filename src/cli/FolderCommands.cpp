#include "FolderCommands.h"

#include <sys/stat.h>

#include "ArchiveLock.h"
#include "Commands.h"
#include "DatFormat.h"
#include "FolderPack.h"

namespace vorlen::cli {

namespace {

constexpr const char* kExists = "Erro! O arquivo já existe! Use --force para substituí-lo.";

bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Why a file of the folder was not written.
void sayOutcome(EntryFolder::Outcome outcome, const std::string& file, Reporter& out) {
    switch (outcome) {
        case EntryFolder::Outcome::Written:
            break;
        case EntryFolder::Outcome::Kept:
            out.say(file, kExists);
            break;
        case EntryFolder::Outcome::NotRegular:
            out.say(file, "não é um arquivo comum (é um link, uma pasta...); não foi alterado.");
            break;
        case EntryFolder::Outcome::IsArchive:
            out.say(file, msg::kDestinationIsArchive);
            break;
        case EntryFolder::Outcome::IsListing:
            out.say(file, msg::kDestinationIsListing);
            break;
    }
}

}  // namespace

int unpackCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const Unpacking unpacking = unpackArchive(archive, args.operands[1], args.has(kForce), out.progress());
    out.finishProgress();
    if (out.refused(archive, unpacking.notice)) return kFailure;
    sayOutcome(unpacking.outcome, unpacking.file, out);
    return unpacking.done() ? kSuccess : kFailure;
}

int packCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[1];
    auto lock = ArchiveLock::acquire(archive);
    if (!lock) {
        out.refused(archive, Notice::warning(msg::kArchiveBusy));
        return kFailure;
    }
    if (!args.has(kForce)) {
        for (const auto& path : {archive, dat::listingPathFor(archive)}) {
            if (somethingAt(path)) {
                out.say(path, kExists);
                return kFailure;
            }
        }
    }
    const Packing packing = packFolder(args.operands[0], archive, out.progress(), &*lock);
    out.finishProgress();
    return out.refused(packing.about, packing.notice) ? kFailure : kSuccess;
}

}  // namespace vorlen::cli
