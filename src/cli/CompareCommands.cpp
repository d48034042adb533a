/*
 * Reports how two archives differ, entry by entry, and lists a hash for each entry of a single
 * archive. In both jobs compareArchives or hashArchive does the reading and hands back a plain
 * result; the code here checks the notice in it first, then builds the whole output as one string
 * and prints it once. Differences come out as Portuguese text or as JSON, built from the same
 * records. The exit status is part of the answer: for a diff, 1 means "they differ" and 2 means
 * trouble, while the hash listing fails with 1.
 */
#include "CompareCommands.h"

#include <cinttypes>
#include <cstdio>
#include <new>

#include "ArchiveDiff.h"
#include "Commands.h"
#include "Cp1252.h"
#include "OutputText.h"

namespace vorlen::cli {

namespace {

// Same number as kFailure, so a diff that could not be made must not end with kFailure: a script
// would take it for a difference.
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string shownId(const EntryDifference& d) {
    std::string text = "\"";
    text += cp1252ToUtf8(d.identifier);
    text += '"';
    // Two entries may bear the same identifier, and the ordinal tells them apart. The first goes
    // unmarked; the second reads "LOGO_BMP", 2ª.
    if (d.occurrence > 1) text += ", " + number(d.occurrence) + "ª";
    return text;
}

// "alterada: "LOGO_BMP" (entrada 0 -> 2): movida; tipo BMP -> ---; ..."
std::string changeLine(const EntryDifference& d) {
    // A removed entry is described from side a and an added one from side b. Both cases must
    // return before the code below, which dereferences both sides.
    if (d.removed())
        return "removida: " + shownId(d) + " (entrada " + number(d.a->position) + ": " +
               typeLabel(d.a->code) + ", " + number(d.a->size) + " bytes)";
    if (d.added())
        return "acrescentada: " + shownId(d) + " (entrada " + number(d.b->position) + ": " +
               typeLabel(d.b->code) + ", " + number(d.b->size) + " bytes)";
    std::string where = number(d.a->position);
    // Positions and "movida" are separate facts: the arrow appears when the numbers differ, the
    // word when d.moved is set.
    if (d.b->position != d.a->position) where += " -> " + number(d.b->position);
    std::vector<std::string> what;
    if (d.moved) what.emplace_back("movida");
    if (d.typeChanged) what.push_back("tipo " + typeLabel(d.a->code) + " -> " + typeLabel(d.b->code));
    // A new size already implies other bytes, so "bytes diferentes" is said only when the sizes
    // agree: 100 and 120 give just "tamanho 100 -> 120 bytes". The JSON form keeps the bytes flag
    // either way.
    if (d.a->size != d.b->size) {
        what.push_back("tamanho " + number(d.a->size) + " -> " + number(d.b->size) + " bytes");
    } else if (d.bytesChanged) {
        what.emplace_back("bytes diferentes");
    }
    std::string line = "alterada: " + shownId(d) + " (entrada " + where + "): ";
    for (std::size_t k = 0; k < what.size(); ++k) line += (k ? "; " : "") + what[k];
    return line;
}

std::string jsonSide(const std::optional<DiffSide>& side) {
    // A missing side is written as null, so the keys a and b are present in every record.
    if (!side) return "null";
    return "{\"position\": " + number(side->position) + ", \"type\": " + jsonString(typeLabel(side->code)) +
           ", \"code\": " + number(side->code) + ", \"size\": " + number(side->size) + "}";
}

std::string jsonChange(const EntryDifference& d) {
    const char* change = d.added() ? "added" : d.removed() ? "removed" : "changed";
    std::string text = "{\"change\": \"" + std::string(change) +
                       "\", \"id\": " + jsonString(cp1252ToUtf8(d.identifier)) +
                       ", \"occurrence\": " + number(d.occurrence) + ", \"a\": " + jsonSide(d.a) +
                       ", \"b\": " + jsonSide(d.b);
    // The three flags compare two sides, so a reader of the JSON must expect them only where
    // change is "changed".
    if (!d.added() && !d.removed()) {
        const auto flag = [](bool value) { return value ? "true" : "false"; };
        text += std::string(", \"moved\": ") + flag(d.moved) + ", \"type\": " + flag(d.typeChanged) +
                ", \"bytes\": " + flag(d.bytesChanged);
    }
    return text + "}";
}

std::string diffText(const std::vector<EntryDifference>& differences, bool json) {
    std::string text;
    if (json) {
        // With no differences this gives {"same": true, "entries": []} on one line, whereas the
        // text form gives an empty string.
        text = std::string("{\"same\": ") + (differences.empty() ? "true" : "false") + ", \"entries\": [";
        for (std::size_t k = 0; k < differences.size(); ++k)
            text += (k ? ",\n  " : "\n  ") + jsonChange(differences[k]);
        return text + (differences.empty() ? "]}\n" : "\n]}\n");
    }
    for (const auto& d : differences) text += terminalText(changeLine(d)) + "\n";
    return text;
}

// Does the diff without catching anything; diffCommand turns what is thrown here into kTrouble.
int compare(const Arguments& args, Reporter& out) {
    const ArchiveComparison comparison = compareArchives(args.operands[0], args.operands[1]);
    if (out.refused(comparison.about, comparison.notice)) return kTrouble;
    out.print(diffText(comparison.differences, args.has(kJson)));
    return comparison.differences.empty() ? kSuccess : kDiffer;
}

std::string hexHash(std::uint64_t hash) {
    // Sixteen digits and the closing zero. Padding keeps the width fixed: 255 becomes
    // 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// "K<TAB>TYPE<TAB>SIZE<TAB>HASH", then "<TAB>ID" when the entry is named.
std::string hashLine(std::size_t k, const HashedEntry& entry, const std::string* identifier) {
    std::string line = number(static_cast<std::int64_t>(k)) + '\t' + typeLabel(entry.code) + '\t' +
                       number(entry.size) + '\t' + hexHash(entry.hash);
    if (identifier) line += '\t' + terminalText(cp1252ToUtf8(*identifier));
    return line + '\n';
}

}  // namespace

int diffCommand(const Arguments& args, Reporter& out) {
    // Trouble is 2 here, not the 1 of every other command: 1 says "differ".
    try {
        return compare(args, out);
    } catch (const Failure& failure) {
        out.failed(failure);
    } catch (const std::bad_alloc&) {
        out.say({}, "Out of memory");
    }
    return kTrouble;
}

int textconvCommand(const Arguments& args, Reporter& out) {
    const std::string& archive = args.operands[0];
    const ArchiveHashes hashes = hashArchive(archive, args.has(kIds));
    if (out.refused(archive, hashes.notice)) return kFailure;
    // One line for a file Open refuses: git goes on to the next file.
    if (const auto& whole = hashes.refused) {
        // Size and hash of the whole file take the place of the entry lines, so a change in its
        // bytes can still show up in a comparison.
        out.print(std::string(whole->damaged ? "arquivo DAT danificado" : "não é um arquivo DAT") + ": " +
                  number(whole->size) + " bytes, XXH3-64 " + hexHash(whole->hash) + "\n");
        return kSuccess;
    }
    std::string text;
    // Forty bytes a line is only an estimate; longer lines make the string grow again.
    text.reserve(hashes.entries.size() * 40);
    // Identifiers are looked up by the entry's index, so a list that is not empty must cover every
    // entry.
    const bool named = !hashes.identifiers.empty();
    for (std::size_t k = 0; k < hashes.entries.size(); ++k)
        text += hashLine(k, hashes.entries[k], named ? &hashes.identifiers[k] : nullptr);
    out.print(text);
    return kSuccess;
}

}  // namespace vorlen::cli
