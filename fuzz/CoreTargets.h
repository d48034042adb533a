#pragma once

// The bodies of the core's fuzz targets. Header-only so that the normal test
// suite replays the corpus and every kept crash through the very same code
// (tests/archive/FuzzReplayTest.cpp). A broken rule calls VORLEN_FUZZ_FAIL:
// abort() under the fuzzer, an exception in the test suite.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveCheck.h"
#include "ArchiveCommands.h"
#include "ByteFile.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "Failure.h"
#include "TextLines.h"

#ifndef VORLEN_FUZZ_FAIL
#define VORLEN_FUZZ_FAIL(what)                             \
    do {                                                   \
        std::fprintf(stderr, "broken rule: %s\n", (what)); \
        std::abort();                                      \
    } while (false)
#endif

namespace vorlen::fuzz {

inline void require(bool holds, const char* what) {
    if (!holds) VORLEN_FUZZ_FAIL(what);
}

inline std::string slurp(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
        std::fclose(f);
    }
    return bytes;
}

inline void spill(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "the work folder takes files");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A private folder for the files a run writes, in memory where there is one.
// Kept for the whole run (never destroyed), so the exit handler can empty it.
inline const std::string& workFolder() {
    static const std::string* folder = [] {
        struct stat st {};
        const char* tmp = std::getenv("TMPDIR");
        std::string base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
        auto* made = new std::string(base + "/vorlen-fuzz-XXXXXX");
        require(::mkdtemp(made->data()) != nullptr, "a work folder can be made");
        std::atexit([] {
            const std::string& f = workFolder();
            for (const char* name : {"a.dat", "a.inc", "b.dat", "b.inc", "added.bin", "x.bin", "r.dat"})
                ::unlink((f + "/" + name).c_str());
            ::rmdir(f.c_str());
        });
        return made;
    }();
    return *folder;
}

// Everything a table holds, to show that a refused Open changed nothing.
inline std::vector<std::string> tableState(const EntryTable& t) {
    std::vector<std::string> out;
    for (const RowList* list :
         {&t.ListDAT(), &t.ListTipo(), &t.ListTamanho(), &t.ListNomes(), &t.ListLido(), &t.ListLidoTamanho()})
        for (const auto& row : list->rows()) out.push_back(row), out.back() += '\x01';
    for (int row : t.diskRows()) out.push_back(std::to_string(row));
    out.push_back(t.ArquivoAtual());
    out.push_back(t.SemNome() ? "unnamed" : "named");
    return out;
}

// Input: two bytes giving the archive's length (little-endian), the archive's
// bytes, then the listing's bytes. Open must refuse without changing the
// table, or take an archive whose entries all lie inside it; an opened
// archive extracts its entries and saves to one that opens the same.
inline int archiveTarget(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t claimed = data[0] | (std::size_t{data[1]} << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view archiveBytes = rest.substr(0, std::min(claimed, rest.size()));
    const std::string_view listingBytes = rest.substr(archiveBytes.size());

    const std::string dir = workFolder();
    const std::string archive = dir + "/a.dat", copy = dir + "/b.dat", added = dir + "/added.bin";
    spill(archive, archiveBytes);
    spill(dir + "/a.inc", listingBytes);
    spill(added, "added");
    ::unlink(copy.c_str());
    ::unlink((dir + "/b.inc").c_str());

    EntryTable table;
    addFile(table, added);
    const auto before = tableState(table);
    Notice notice;
    bool failed = false;
    try {
        notice = openArchive(table, archive);
    } catch (const Failure&) {
        failed = true;
    }

    bool structural = false, inLayout = false;
    try {
        for (const auto& p : checkArchive(archive, true).problems) {
            using K = CheckProblem::Kind;
            const bool layout = p.kind == K::BadMagic || p.kind == K::EndsInHeader ||
                                p.kind == K::EndsInTable || p.kind == K::TooLarge ||
                                p.kind == K::OffsetDescends || p.kind == K::OffsetOutside;
            inLayout = inLayout || layout;
            if (layout || p.kind == K::LineCount || p.kind == K::ListingMissing ||
                p.kind == K::ListingUnreadable)
                structural = true;
            (void)problemText(p);
        }
    } catch (const Failure&) {
        structural = inLayout = true;
    }
    require(structural == (failed || static_cast<bool>(notice)),
            "check finds a fault exactly when Open refuses");

    // Relist takes exactly the archives whose layout Open takes, and what it writes opens.
    bool relistRefused = false;
    try {
        relistRefused = static_cast<bool>(relistArchive(archive, true).notice);
    } catch (const Failure&) {
        relistRefused = true;
    }
    require(relistRefused == inLayout, "relist refuses exactly the layouts Open refuses");
    if (!relistRefused) {
        EntryTable relisted;
        require(!openArchive(relisted, archive), "a relisted archive opens");
        for (const auto& p : checkArchive(archive, true).problems)
            require(p.kind != CheckProblem::Kind::NotCIdentifier &&
                        p.kind != CheckProblem::Kind::RepeatedIdentifier &&
                        p.kind != CheckProblem::Kind::CKeyword && p.kind != CheckProblem::Kind::CHeaderName,
                    "relisted names are distinct C identifiers that C leaves free");
    }
    spill(dir + "/a.inc", listingBytes);

    if (failed || notice) {
        require(tableState(table) == before, "a refused Open leaves the table as it was");
        return 0;
    }

    const int n = table.count();
    require(table.ListTipo().count() == n && table.ListTamanho().count() == n &&
                table.ListNomes().count() == n && table.ListLido().count() == n &&
                table.ListLidoTamanho().count() == n && static_cast<int>(table.diskRows().size()) == n,
            "an opened table is level");
    require(n == dat::readU16(archiveBytes.data() + 12), "one entry per row of the archive's table");
    require(table.ListLido().rows() == table.ListDAT().rows(), "the read lists describe what was opened");
    require(!table.SemNome() && table.ArquivoAtual() == archive, "the opened archive is the document");
    std::int64_t total = dat::headerSize(n);
    const auto described = openDescribedArchive(table, archive);
    require(described.has_value(), "an archive just opened is the one the table describes");
    const dat::Header& header = described->header;
    for (int k = 0; k < n; ++k) {
        const EntryRange range = locateEntry(table, k, header).value();
        require(
            range.length >= 0 && range.offset >= 0 &&
                std::int64_t{range.offset} + range.length <= static_cast<std::int64_t>(archiveBytes.size()),
            "every entry lies inside the archive");
        total += range.length;
    }
    if (n > 0) {
        // Extract the first and the last entry: exactly their bytes.
        for (const int k : {0, n - 1}) {
            const EntryRange range = locateEntry(table, k, header).value();
            require(Extract(table, k, dir + "/x.bin") == Notice::information(msg::kExtracted),
                    "extract succeeds");
            require(slurp(dir + "/x.bin") == archiveBytes.substr(static_cast<std::size_t>(range.offset),
                                                                 static_cast<std::size_t>(range.length)),
                    "extract copies exactly the entry's bytes");
        }
    }

    // Save As and open again: the same entries, codes and bytes.
    const auto ids = table.ListDAT().rows();
    const auto types = table.ListTipo().rows();
    const auto sizes = table.ListTamanho().rows();
    std::vector<std::string> entryBytes;
    for (int k = 0; k < n; ++k) {
        const EntryRange range = locateEntry(table, k, header).value();
        entryBytes.emplace_back(archiveBytes.substr(static_cast<std::size_t>(range.offset),
                                                    static_cast<std::size_t>(range.length)));
    }
    require(!SalvaArquivo(table, archive, copy), "a table just opened saves");
    require(slurp(archive) == archiveBytes, "Save As leaves its source alone");
    const std::string saved = slurp(copy);
    require(static_cast<std::int64_t>(saved.size()) == total, "the saved archive holds each entry once");
    require(slurp(dir + "/b.inc") == joinLinesCrLf(ids), "the saved listing names every entry");
    EntryTable again;
    require(!openArchive(again, copy), "a saved archive opens");
    require(again.ListDAT().rows() == ids && again.ListTipo().rows() == types &&
                again.ListTamanho().rows() == sizes,
            "a saved archive opens as the table it was saved from");
    const auto savedArchive = openDescribedArchive(again, copy);
    require(savedArchive.has_value(), "a saved archive is the one its table describes");
    for (int k = 0; k < n; ++k) {
        const EntryRange range = locateEntry(again, k, savedArchive->header).value();
        require(
            saved.substr(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.length)) ==
                entryBytes[static_cast<std::size_t>(k)],
            "each entry keeps its bytes through a save");
        require(
            saved[static_cast<std::size_t>(14 + 5 * k)] == archiveBytes[static_cast<std::size_t>(14 + 5 * k)],
            "each entry keeps its type code through a save");
    }
    return 0;
}

// The listing line rule: lines carry no CR and no Ctrl-Z, counting agrees
// with splitting, and writing the lines back reads as the same lines.
inline int linesTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = splitLines(text);
    require(countLines(text) == lines.size(), "counting agrees with splitting");
    std::size_t bytes = 0;
    for (const auto& line : lines) {
        require(line.find('\r') == std::string::npos && line.find('\x1A') == std::string::npos,
                "a line holds no CR and no Ctrl-Z");
        bytes += line.size();
    }
    require(bytes <= text.size(), "lines hold no more than the text");
    require(splitLines(joinLinesCrLf(lines)) == lines, "written lines read back the same");
    return 0;
}

// The rules that turn file names into identifiers, type texts and listing
// paths, and the Windows-1252 conversions.
inline int namesTarget(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);

    const std::string id = dat::identifierFor(path);
    for (const char c : id)
        require(c != '\r' && c != '\n' && c != '\x1A' && c != '.' && !(c >= 'a' && c <= 'z'),
                "an identifier is one listing line of upper-case letters without dots");
    require(id.size() <= dat::baseName(path).size(), "an identifier is no longer than its file name");
    require(splitLines(joinLinesCrLf({id})) == std::vector<std::string>{id},
            "an identifier survives the listing");

    const std::string type = dat::typeTextFor(path);
    require(type == "---" || type == "PCX" || type == "BMP" || type == "MID" || type == "WAV",
            "one of five type texts");
    require(dat::typeTextForCode(dat::typeCodeForText(type)) == type, "type text and code agree");

    const std::string listing = dat::listingPathFor(path);
    require(listing.size() >= 3 && listing.compare(listing.size() - 3, 3, "inc") == 0,
            "a listing path ends in inc");
    require(dat::listingPathFor(listing) == listing, "the listing rule is idempotent");
    require(
        listing.compare(0, listing.size() - 3, path, 0, listing.size() - 3) == 0 || listing == path + ".inc",
        "a listing path keeps the archive path up to its last dot");

    require(utf8ToCp1252(cp1252ToUtf8(path)) == path, "every byte survives a round trip through UTF-8");
    require(utf8ToCp1252(path).size() <= path.size(), "Windows-1252 text is no longer than its UTF-8");

    try {
        const int value = toInt32(path);
        require(toInt32(std::to_string(value)) == value, "a converted integer converts back");
    } catch (const Failure& f) {
        require(f.kind() == Failure::Kind::Conversion, "bad integer text is a conversion failure");
    }
    return 0;
}

}  // namespace vorlen::fuzz
