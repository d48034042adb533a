/*
 * Checks an archive and its listing against each other and gathers what is wrong as a list of
 * problems, without changing either file. checkArchive takes the shared lock, looks for traces of
 * a broken save, reads the header, then hands the rows to checkTable and the listing to
 * checkListing. Each check appends to the same report, and a fault ends the run only where what
 * follows would mean nothing. Problems hold plain numbers and raw text; problemText turns one into
 * a Portuguese sentence afterwards.
 */
#include "ArchiveCheck.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ByteFile.h"
#include "CNames.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "Failure.h"
#include "Notice.h"
#include "SaveIntent.h"
#include "TextLines.h"

namespace vorlen {

namespace {

using Kind = CheckProblem::Kind;

// The meaning of value and limit depends on the kind, and problemText must read them the same way:
// usually what was found, then what it is measured against. Both are plain integers, so swapping
// them compiles without complaint. An entry of -1 means that the problem belongs to no single
// entry.
CheckProblem problem(Kind kind, std::int64_t entry = -1, std::int64_t value = 0, std::int64_t limit = 0) {
    CheckProblem p;
    p.kind = kind;
    p.entry = entry;
    p.value = value;
    p.limit = limit;
    return p;
}

// The type code is tested apart from the offset, so one row can give two problems, but the offset
// chain reports at most one a row. Equal offsets pass, as does one equal to fileSize: both
// describe empty entries.
void checkTable(const std::vector<dat::TableRow>& rows, std::int64_t count, std::int64_t fileSize,
                std::vector<CheckProblem>& problems) {
    // Taken from the count the header claims, not from rows.size(), which is smaller when the file
    // ends inside the table.
    const std::int64_t tableEnd = dat::headerSize(count);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto entry = static_cast<std::int64_t>(k);
        const std::int64_t offset = rows[k].offset;
        if (rows[k].code > 4) problems.push_back(problem(Kind::UnknownTypeCode, entry, rows[k].code));
        // Tested first, so an offset outside the file is not reported again as a wrong start or a
        // descent. The next row is still compared with it: with a table ending at 100 and a file
        // of 500 bytes, offsets 100, 9999, 200 give OffsetOutside for entry 1 and OffsetDescends
        // for entry 2.
        if (offset < 0 || offset > fileSize) {
            problems.push_back(problem(Kind::OffsetOutside, entry, offset, fileSize));
        } else if (k == 0 && offset != tableEnd) {
            problems.push_back(problem(Kind::FirstOffset, entry, offset, tableEnd));
        } else if (k > 0 && offset < rows[k - 1].offset) {
            problems.push_back(problem(Kind::OffsetDescends, entry, offset, rows[k - 1].offset));
        }
    }
}

// [A-Za-z_][A-Za-z0-9_]*, byte by byte: an accented letter is no letter to C.
bool isCIdentifier(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The empty test must come first, since text[0] needs a character to read.
    if (text.empty() || !letter(text[0])) return false;
    for (const char c : text)
        if (!letter(c) && !digit(c)) return false;
    return true;
}

// What keeps a line from being a name in the game's sources, if anything.
std::optional<Kind> nameFault(std::string_view line) {
    // Going before the lookup, this leaves only ASCII names for the two kinds below, which is why
    // problemText prints those without converting them from CP1252.
    if (!isCIdentifier(line)) return Kind::NotCIdentifier;
    if (const CName* taken = findCName(line))
        return taken->header.empty() ? Kind::CKeyword : Kind::CHeaderName;
    return std::nullopt;
}

// Works line by line, so a bad name that stands on three lines gives three problems. The detail
// keeps the line's own bytes.
void checkNames(const std::vector<std::string>& lines, std::vector<CheckProblem>& problems) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto fault = nameFault(lines[k]);
        if (!fault) continue;
        CheckProblem p = problem(*fault, static_cast<std::int64_t>(k));
        p.detail = lines[k];
        problems.push_back(std::move(p));
    }
}

// A missing or unreadable listing ends the check with that one problem, while a wrong line count
// lets the later checks go on. When countKnown is false, count is a mere placeholder and is not
// compared.
void checkListing(const std::string& archivePath, bool countKnown, std::int64_t count, bool strict,
                  CheckReport& report) {
    const std::string wanted = dat::listingPathFor(archivePath);
    const auto listing = listingToRead(archivePath);
    report.listingPath = listing.value_or(wanted);
    if (!listing) {
        CheckProblem p = problem(Kind::ListingMissing);
        p.detail = wanted;
        report.problems.push_back(std::move(p));
        return;
    }
    // Reads report.listingPath when called, so that must be set beforehand.
    auto unreadable = [&](const std::string& why) {
        CheckProblem p = problem(Kind::ListingUnreadable);
        p.detail = report.listingPath;
        p.failure = why;
        report.problems.push_back(std::move(p));
    };
    std::optional<std::string> text;
    try {
        text = readListingText(report.listingPath);
    } catch (const Failure& failure) {
        unreadable(errorBoxText(failure.message()));
        return;
    }
    // An empty optional means the listing is too large; other read failures arrive as a Failure
    // above.
    if (!text) {
        unreadable(msg::kListingTooLarge);
        return;
    }
    const auto lineCount = static_cast<std::int64_t>(countLines(*text));
    if (countKnown && lineCount != count)
        report.problems.push_back(problem(Kind::LineCount, -1, lineCount, count));
    // More lines than any archive has entries: naming repeats would only cost memory.
    if (lineCount > dat::kMaxEntries) return;
    // Must outlive firstSeen and stay unchanged while it is in use, because the map's keys are
    // views into these strings.
    const std::vector<std::string> lines = splitLines(*text);
    // An LF that ends no line stays in the line's text: explain the count.
    if (std::ranges::any_of(lines, [](const std::string& line) { return line.find('\n') != line.npos; })) {
        CheckProblem p = problem(Kind::LfLineEnds);
        p.detail = report.listingPath;
        report.problems.push_back(std::move(p));
    }

    // Repeats, in the order of their first line.
    std::unordered_map<std::string_view, std::size_t> firstSeen;
    // One candidate for each distinct line, with the indexes where it stands. Lines A, B, A give A
    // with entries 0 and 2 and B with entry 1; only A is then reported.
    std::vector<CheckProblem> repeats;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The stored number is the place the candidate is about to take in repeats. An index stays
        // valid when push_back moves the vector's elements, where a pointer would not.
        const auto [it, fresh] = firstSeen.try_emplace(lines[k], repeats.size());
        if (fresh) {
            CheckProblem p = problem(Kind::RepeatedIdentifier, static_cast<std::int64_t>(k));
            p.detail = lines[k];
            p.entries.push_back(static_cast<std::int64_t>(k));
            repeats.push_back(std::move(p));
        } else {
            repeats[it->second].entries.push_back(static_cast<std::int64_t>(k));
        }
    }
    for (auto& p : repeats)
        if (p.entries.size() > 1) report.problems.push_back(std::move(p));
    if (strict) checkNames(lines, report.problems);
}

// While the readers' lock is held no writer of the pair is at work, so a
// record or a temporary file of one is what a dead writer left.
void reportInterruptedSave(const std::string& path, std::vector<CheckProblem>& problems) {
    const auto interrupted = findInterruptedSave(path);
    if (interrupted) {
        // The value is a yes or no here: problemText picks the sentence on how the save will end
        // by it.
        CheckProblem p = problem(Kind::InterruptedSave, -1, interrupted->finishes ? 1 : 0);
        p.detail = interrupted->recordPath;
        problems.push_back(std::move(p));
    }
    for (const std::string& leftover : leftoverTemporaries(path)) {
        // The save's own files are part of it, and go with it.
        if (interrupted && std::find(interrupted->temporaries.begin(), interrupted->temporaries.end(),
                                     leftover) != interrupted->temporaries.end())
            continue;
        CheckProblem p =
            problem(Kind::LeftoverTemporary, -1, fs::stampAt(leftover).value_or(fs::FileStamp{}).size);
        p.detail = leftover;
        problems.push_back(std::move(p));
    }
}

}  // namespace

// A busy report has no problems in it, so a caller must look at busy before taking an empty list
// for a sound archive. The lock lives until the return and so covers the reading of the listing
// too.
CheckReport checkArchive(const std::string& path, bool strict) {
    CheckReport report;
    // The header and the listing are read as one, under the readers' lock.
    // An interrupted save is reported, not finished: check writes nothing.
    auto lock =
        ArchiveLock::acquireShared(path, nullptr, ArchiveLock::kPatience, ArchiveLock::Interrupted::Leave);
    if (!lock) {
        report.busy = true;
        return report;
    }
    // Done before the header is judged, so that a broken save is reported even if the magic is
    // wrong.
    reportInterruptedSave(path, report.problems);
    const dat::Header header = dat::readHeader(lock->archive());
    const std::int64_t fileSize = header.fileSize();

    // A file too short for the magic whose bytes agree with it so far ends
    // early rather than being something else.
    if (!header.magicSoFar) {
        report.problems.push_back(problem(Kind::BadMagic));
        return report;  // no archive of ours: nothing else means anything
    }
    if (fileSize > dat::kMaxArchiveSize) report.problems.push_back(problem(Kind::TooLarge, -1, fileSize));
    if (!header.headerComplete()) {
        report.problems.push_back(problem(Kind::EndsInHeader, -1, fileSize, dat::kFixedHeaderSize));
        // The listing is still checked for its own faults, only without a count to hold it to.
        checkListing(path, false, 0, strict, report);
        return report;
    }

    const auto count = static_cast<std::int64_t>(header.count);
    report.entries = count;
    if (!header.tableComplete())
        report.problems.push_back(problem(Kind::EndsInTable, -1, fileSize, dat::headerSize(count)));
    // The rows that are there whole are still worth checking.
    checkTable(header.rows, count, fileSize, report.problems);
    checkListing(path, true, count, strict, report);
    return report;
}

// Entry numbers are printed as stored, counting from 0.
std::string problemText(const CheckProblem& p) {
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    const std::string entry = "Entrada " + n(p.entry) + ": ";
    // There is no default case: a kind added without a sentence here falls through to the empty
    // string at the end.
    switch (p.kind) {
        case Kind::BadMagic:
            return "Os 10 primeiros bytes não são \"" + std::string(dat::kMagic) +
                   "\": não é um arquivo DAT.";
        case Kind::EndsInHeader:
            return "O arquivo termina no cabeçalho: tem " + n(p.value) + " bytes e o cabeçalho fixo tem " +
                   n(p.limit) + ".";
        case Kind::EndsInTable:
            return "O arquivo termina na tabela: tem " + n(p.value) +
                   " bytes e o cabeçalho com a tabela tem " + n(p.limit) + ".";
        case Kind::TooLarge:
            return "O arquivo tem " + n(p.value) + " bytes, mais que " + n(dat::kMaxArchiveSize) + ".";
        case Kind::FirstOffset:
            return entry + "começa no byte " + n(p.value) + ", mas a tabela termina no byte " + n(p.limit) +
                   ".";
        case Kind::OffsetDescends:
            return entry + "o deslocamento " + n(p.value) + " é menor que o da entrada anterior (" +
                   n(p.limit) + ").";
        case Kind::OffsetOutside:
            return entry + "o deslocamento " + n(p.value) + " fica fora do arquivo, que tem " + n(p.limit) +
                   " bytes.";
        case Kind::UnknownTypeCode:
            return entry + "código de tipo " + n(p.value) + " desconhecido (os códigos vão de 0 a 4).";
        case Kind::ListingMissing:
            return "A listagem \"" + p.detail + "\" não existe.";
        case Kind::ListingUnreadable:
            return "A listagem \"" + p.detail + "\" não pode ser lida: " + p.failure;
        case Kind::LineCount:
            return msg::listingLineCount(p.value, p.limit);
        case Kind::LfLineEnds: {
            const std::string listing = "\"" + p.detail + "\"";
            return "A listagem " + listing +
                   " tem linhas que terminam só em LF, como as deixa um checkout que converte os fins de "
                   "linha; sem o CR, essas linhas são lidas como uma só. Para voltar a CR LF: unix2dos " +
                   listing + " (ou sed -i 's/\\r*$/\\r/' " + listing +
                   "); para que o git não a converta mais, ponha \"*.inc -text\" no .gitattributes.";
        }
        case Kind::RepeatedIdentifier: {
            constexpr std::size_t kShown = 10;
            std::string text = "O identificador \"" + cp1252ToUtf8(p.detail) + "\" se repete nas entradas ";
            for (std::size_t i = 0; i < p.entries.size() && i < kShown; ++i) {
                // The " e " goes before the very last entry only. Entries 0, 4, 7 read "0, 4 e 7";
                // of twelve, ten are joined by commas and " e mais 2" follows.
                if (i > 0) text += i + 1 == p.entries.size() ? " e " : ", ";
                text += n(p.entries[i]);
            }
            if (p.entries.size() > kShown)
                text += " e mais " + n(static_cast<std::int64_t>(p.entries.size() - kShown));
            return text + ".";
        }
        case Kind::NotCIdentifier:
            return entry + "o identificador \"" + cp1252ToUtf8(p.detail) +
                   "\" não serve como nome em C (só letras sem acento, dígitos e \"_\", e sem dígito no "
                   "início).";
        case Kind::CKeyword:
            return entry + "o identificador \"" + p.detail + "\" é uma palavra-chave de C.";
        case Kind::InterruptedSave:
            return "Um salvamento deste arquivo foi interrompido antes de terminar (registro \"" + p.detail +
                   "\"): o arquivo e a listagem podem não combinar. " +
                   (p.value
                        ? "O próximo programa que abrir o arquivo conclui o salvamento (o par fica o novo); "
                          "para concluí-lo agora, basta abri-lo, por exemplo com vorlen-dat list."
                        : "Os arquivos novos desse salvamento já não estão lá; o próximo programa que abrir "
                          "o "
                          "arquivo descarta o registro e deixa o par como está.");
        case Kind::LeftoverTemporary:
            return "Arquivo temporário de um salvamento interrompido: \"" + p.detail + "\" (" + n(p.value) +
                   " bytes); o próximo comando que gravar o arquivo o remove.";
        case Kind::CHeaderName: {
            // The problem carries just the name, so the header is looked up again, with "?"
            // standing in if nothing is found.
            const CName* name = findCName(p.detail);
            return entry + "o identificador \"" + p.detail + "\" já é definido por <" +
                   std::string(name ? name->header : "?") + ">.";
        }
    }
    return {};
}

}  // namespace vorlen
