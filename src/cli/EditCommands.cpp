#include "EditCommands.h"

#include <charconv>
#include <limits>
#include <optional>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "Commands.h"
#include "Conversion.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "EntrySelection.h"
#include "Paths.h"
#include "ScratchFolder.h"

namespace vorlen::cli {

namespace {

constexpr const char* kIdRepeated =
    "Erro! Há várias entradas com este identificador! Use --first ou --at POSIÇÃO.";
constexpr const char* kNotAtPosition = "Erro! A entrada nesta posição não tem este identificador!";

int usage(const char* command, const std::string& text, Reporter& out) {
    out.say({}, text);
    out.say({}, "use \"vorlen-dat " + std::string(command) + " --help\" para ajuda");
    return kUsage;
}

// A position as typed: decimal digits only. One beyond any table is kept as
// the largest int, which no table reaches, so that the core refuses it.
std::optional<int> positionFrom(const std::string& typed) {
    if (typed.empty() || typed.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
    if (error == std::errc::result_out_of_range || value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (error != std::errc() || end != typed.data() + typed.size()) return std::nullopt;
    return static_cast<int>(value);
}

// The entry a command works on: its identifier as typed, and of its repeats
// the one --first or --at names; nothing when none is (and said why).
std::optional<int> pickEntry(const EntryTable& table, const Arguments& args, int at, Reporter& out) {
    const std::string& typed = args.operands[1];
    const std::vector<std::string> identifiers = table.ListDAT().rows();
    EntrySelection selection(identifiers);
    const EntrySelection::Outcome outcome =
        args.has(kAt) ? selection.pickAt(typed, at)
                      : selection.pick(typed, args.has(kFirst) ? Naming::First : Naming::Only);
    switch (outcome) {
        case EntrySelection::Outcome::Picked:
            return static_cast<int>(selection.entries().front());
        case EntrySelection::Outcome::Ambiguous:
            out.say(typed, kIdRepeated);
            return std::nullopt;
        case EntrySelection::Outcome::NotFound:
            out.say(typed, args.has(kAt) ? kNotAtPosition : kIdNotFound);
            return std::nullopt;
    }
    return std::nullopt;
}

// What every one of these commands does around its edit: the lock, the
// table, the entry, the edit (a core command, given the entry), and the
// save onto the archive.
template <typename Edit>
int editEntry(const char* command, const Arguments& args, Reporter& out, Edit edit) {
    int at = -1;
    if (args.has(kAt)) {
        if (args.has(kFirst)) return usage(command, "use --first ou --at, não os dois", out);
        const auto position = positionFrom(args.at);
        if (!position) return usage(command, "posição inválida: " + args.at, out);
        at = *position;
    }
    const std::string& archive = args.operands[0];
    const auto lock = lockArchive(archive, out);
    if (!lock) return kFailure;
    EntryTable table;
    if (out.refused(archive, openArchive(table, archive, &*lock))) return kFailure;
    const auto entry = pickEntry(table, args, at, out);
    if (!entry) return kFailure;
    if (!edit(table, *entry, *lock)) return kFailure;
    const Outcome saved = SalvaArquivo(table, archive, archive, out.progress(), &*lock);
    out.finishProgress();
    return out.refused(archive, saved) ? kFailure : kSuccess;
}

// replace --convert: FILE converted into the entry's variant, through a
// scratch file the save reads; the entry keeps its type.
int replaceConverted(const Arguments& args, Reporter& out) {
    const std::string& file = args.operands[2];
    const auto request = conversionRequest(args, out);
    if (!request) return kUsage;
    const auto fileBytes = readConvertible(file, out);
    if (!fileBytes) return kFailure;
    ScratchFolder scratch;
    return editEntry("replace", args, out, [&](EntryTable& table, int entry, const ArchiveLock& lock) {
        auto content = entryContent(table, entry, &lock);
        if (auto* refusal = std::get_if<Outcome>(&content)) return !out.refused(args.operands[0], *refusal);
        const std::uint8_t code = dat::typeCodeForText(table.ListTipo().at(entry));
        const ConversionResult converted =
            convertLike(code, *fileBytes, std::get<std::vector<std::uint8_t>>(content), *request);
        if (!converted.error.empty()) {
            out.say(file, "não foi convertido: " + converted.error);
            return false;
        }
        const std::string path = writeScratch(scratch, "replace", converted.bytes);
        return !out.refused(file, replaceEntryFileAs(table, entry, path, code, &lock));
    });
}

}  // namespace

int replaceCommand(const Arguments& args, Reporter& out) {
    const std::string& file = args.operands[2];
    if (args.has(kConvert)) return replaceConverted(args, out);
    return editEntry("replace", args, out, [&](EntryTable& table, int entry, const ArchiveLock& lock) {
        // An absolute path, as Add keeps one: the save reads it again.
        const std::string absolute = fs::absolutePath(file);
        Outcome notice;
        try {
            notice = replaceEntryFile(table, entry, absolute, &lock);
        } catch (const Failure& failure) {
            // The file named as the user typed it.
            if (failure.path() != absolute) throw;
            throw Failure(failure.kind(), failure.code(), failure.message(), file);
        }
        return !out.refused(file, notice);
    });
}

int renameCommand(const Arguments& args, Reporter& out) {
    const std::string& typed = args.operands[2];
    return editEntry("rename", args, out, [&](EntryTable& table, int entry, const ArchiveLock&) {
        return !out.refused(typed, renameEntryTo(table, entry, typed, args.has(kForce)));
    });
}

int moveCommand(const Arguments& args, Reporter& out) {
    const std::string& typed = args.operands[2];
    const auto position = positionFrom(typed);
    if (!position) return usage("move", "posição inválida: " + typed, out);
    return editEntry("move", args, out, [&](EntryTable& table, int entry, const ArchiveLock&) {
        return !out.refused(typed, moveEntryTo(table, entry, *position));
    });
}

}  // namespace vorlen::cli
