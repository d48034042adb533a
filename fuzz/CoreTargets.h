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
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveCheck.h"
#include "ArchiveCore_private.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "ByteFile.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "FolderPack.h"
#include "Manifest.h"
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
            for (const char* name :
                 {"a.dat", "a.inc", "b.dat", "b.inc", "added.bin", "x.bin", "r.dat", "names.txt"})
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
    for (const auto& list :
         {t.ListDAT().rows(), t.ListTipo().rows(), t.ListNomes().rows(), t.ListLido().rows()})
        for (const auto& row : list) out.push_back(row), out.back() += '\x01';
    for (const auto& sizes : {t.ListTamanho().rows(), t.ListLidoTamanho().rows()})
        for (const std::int64_t size : sizes) out.push_back(std::to_string(size)), out.back() += '\x01';
    for (int row : t.diskRows().rows()) out.push_back(std::to_string(row));
    out.push_back(t.ArquivoAtual());
    out.push_back(t.SemNome() ? "unnamed" : "named");
    return out;
}

// Unpack, then pack, writes exactly the pair that Save As wrote of the same
// archive (`saved`, and its listing beside it), whose entries are named
// `identifiers`. A name with an LF reads back from a listing, but no writer
// gives one: pack refuses it as Rename does.
inline void checkFolderRoundTrip(const std::string& archive, const std::string& saved,
                                 const std::vector<std::string>& identifiers) {
    const std::string& dir = workFolder();
    const std::string folder = dir + "/u", packed = dir + "/p.dat";
    std::filesystem::remove_all(folder);
    require(unpackArchive(archive, folder, false).done(), "an archive Open takes unpacks");
    const Packing packing = packFolder(folder, packed);
    if (std::any_of(identifiers.begin(), identifiers.end(), dat::breaksListing)) {
        require(packing.notice == Notice::warning(msg::kIdentifierNotStorable),
                "pack refuses a name with an LF as Rename does");
        require(!fs::somethingAt(packed), "a refused pack writes no archive");
        std::filesystem::remove_all(folder);
        return;
    }
    require(!packing.notice, "an unpacked archive packs");
    require(slurp(packed) == slurp(saved), "unpack then pack writes the archive Save As writes");
    require(slurp(dat::listingPathFor(packed)) == slurp(dat::listingPathFor(saved)),
            "unpack then pack writes the listing Save As writes");
    std::filesystem::remove_all(folder);
    ::unlink(packed.c_str());
    ::unlink(dat::listingPathFor(packed).c_str());
}

// ---- The archive target ----
// Input: two bytes giving the archive's length (little-endian), the archive's
// bytes, then the listing's bytes. The commands (Open, check, relist,
// Extract, Save As) run on files; what the header and table say is parsed
// from the bytes in memory.

struct ArchiveInput {
    std::string_view archive;
    std::string_view listing;
    dat::Header parsed;  // the archive's header, parsed from memory
};

inline ArchiveInput splitArchiveInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t claimed = data[0] | (std::size_t{data[1]} << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    ArchiveInput input;
    input.archive = rest.substr(0, std::min(claimed, rest.size()));
    input.listing = rest.substr(input.archive.size());
    fs::FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(input.archive.size());
    input.parsed = dat::parseHeader(input.archive, stamp);
    return input;
}

// True when Open's layout rules take a header.
inline bool layoutTaken(const dat::Header& header) {
    try {
        return !layoutRefusal(header, "archive");
    } catch (const Failure&) {
        return false;
    }
}

// The bytes of entry `k` of an opened table, as the parsed header places them.
inline std::string_view entryBytes(const EntryTable& table, int k, const dat::Header& header,
                                   std::string_view archive) {
    const EntryRange range = locateEntry(table, k, header).value();
    return archive.substr(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.length));
}

struct ArchiveFiles {
    std::string archive, listing, copy, copyListing, added, extracted;
};

inline ArchiveFiles spillArchiveInput(const ArchiveInput& input) {
    const std::string& dir = workFolder();
    const ArchiveFiles files{dir + "/a.dat", dir + "/a.inc",     dir + "/b.dat",
                             dir + "/b.inc", dir + "/added.bin", dir + "/x.bin"};
    spill(files.archive, input.archive);
    spill(files.listing, input.listing);
    spill(files.added, "added");
    ::unlink(files.copy.c_str());
    ::unlink(files.copyListing.c_str());
    return files;
}

// Open into a table that holds one added file; true when it refused.
inline bool openRefuses(EntryTable& table, const ArchiveFiles& files) {
    try {
        return static_cast<bool>(openArchive(table, files.archive));
    } catch (const Failure&) {
        return true;
    }
}

// Check reports a fault of the pair exactly when Open refuses it, and a fault
// of the layout exactly when the parse of the bytes refuses it. Returns
// whether it reported a fault of the layout.
inline bool checkAgreesWithOpen(const ArchiveFiles& files, const ArchiveInput& input, bool openRefused) {
    bool structural = false, inLayout = false;
    try {
        for (const auto& p : checkArchive(files.archive, true).problems) {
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
    require(structural == openRefused, "check finds a fault exactly when Open refuses");
    require(inLayout == !layoutTaken(input.parsed),
            "check finds a layout fault exactly where the parse does");
    return inLayout;
}

// Relist takes exactly the archives whose layout Open takes, and what it
// writes opens, with names that are distinct C identifiers C leaves free.
inline void relistAgreesWithOpen(const ArchiveFiles& files, const ArchiveInput& input, bool inLayout) {
    bool relistRefused = false;
    try {
        relistRefused = static_cast<bool>(relistArchive(files.archive, true).notice);
    } catch (const Failure&) {
        relistRefused = true;
    }
    require(relistRefused == inLayout, "relist refuses exactly the layouts Open refuses");
    if (!relistRefused) {
        EntryTable relisted;
        require(!openArchive(relisted, files.archive), "a relisted archive opens");
        for (const auto& p : checkArchive(files.archive, true).problems)
            require(p.kind != CheckProblem::Kind::NotCIdentifier &&
                        p.kind != CheckProblem::Kind::RepeatedIdentifier &&
                        p.kind != CheckProblem::Kind::CKeyword && p.kind != CheckProblem::Kind::CHeaderName,
                    "relisted names are distinct C identifiers that C leaves free");
    }
    spill(files.listing, input.listing);
}

// An opened table is level and holds the archive's rows, every entry inside
// the archive; the file's header is the one parsed from its bytes.
inline void openedTableIsTheArchive(const EntryTable& table, const ArchiveFiles& files,
                                    const ArchiveInput& input) {
    const int n = table.count();
    require(table.ListTipo().count() == n && table.ListTamanho().count() == n &&
                table.ListNomes().count() == n && table.ListLido().count() == n &&
                table.ListLidoTamanho().count() == n && table.diskRows().count() == n,
            "an opened table is level");
    require(static_cast<std::size_t>(n) == input.parsed.count, "one entry per row of the archive's table");
    require(table.ListLido().rows() == table.ListDAT().rows(), "the read lists describe what was opened");
    require(!table.SemNome() && table.ArquivoAtual() == files.archive, "the opened archive is the document");
    const auto described = openDescribedArchive(table, files.archive);
    require(std::holds_alternative<DescribedArchive>(described),
            "an archive just opened is the one the table describes");
    const dat::Header& read = std::get<DescribedArchive>(described).header;
    require(read.count == input.parsed.count && read.rows.size() == input.parsed.rows.size(),
            "the file's header is the one parsed from its bytes");
    for (std::size_t k = 0; k < read.rows.size(); ++k)
        require(read.rows[k].code == input.parsed.rows[k].code &&
                    read.rows[k].offset == input.parsed.rows[k].offset,
                "the file's rows are the ones parsed from its bytes");
    for (int k = 0; k < n; ++k) {
        const EntryRange range = locateEntry(table, k, input.parsed).value();
        require(
            range.length >= 0 && range.offset >= 0 &&
                std::int64_t{range.offset} + range.length <= static_cast<std::int64_t>(input.archive.size()),
            "every entry lies inside the archive");
    }
}

// Extract of the first and the last entry: exactly their bytes.
inline void extractCopiesEntries(const EntryTable& table, const ArchiveFiles& files,
                                 const ArchiveInput& input) {
    const int n = table.count();
    if (n == 0) return;
    for (const int k : {0, n - 1}) {
        require(Extract(table, k, files.extracted) == Notice::information(msg::kExtracted),
                "extract succeeds");
        require(slurp(files.extracted) == entryBytes(table, k, input.parsed, input.archive),
                "extract copies exactly the entry's bytes");
    }
}

// Save As, then Open of what was saved: the same entries, codes and bytes,
// and the source untouched.
inline void saveAsRoundTrips(EntryTable& table, const ArchiveFiles& files, const ArchiveInput& input) {
    const int n = table.count();
    const auto ids = table.ListDAT().rows();
    const auto types = table.ListTipo().rows();
    const auto sizes = table.ListTamanho().rows();
    std::vector<std::string> bytes;
    std::int64_t total = dat::headerSize(n);
    for (int k = 0; k < n; ++k) {
        bytes.emplace_back(entryBytes(table, k, input.parsed, input.archive));
        total += static_cast<std::int64_t>(bytes.back().size());
    }
    require(!SalvaArquivo(table, files.archive, files.copy), "a table just opened saves");
    require(slurp(files.archive) == input.archive, "Save As leaves its source alone");
    const std::string saved = slurp(files.copy);
    require(static_cast<std::int64_t>(saved.size()) == total, "the saved archive holds each entry once");
    require(slurp(files.copyListing) == joinLinesCrLf(ids), "the saved listing names every entry");
    EntryTable again;
    require(!openArchive(again, files.copy), "a saved archive opens");
    require(again.ListDAT().rows() == ids && again.ListTipo().rows() == types &&
                again.ListTamanho().rows() == sizes,
            "a saved archive opens as the table it was saved from");
    require(std::holds_alternative<DescribedArchive>(openDescribedArchive(again, files.copy)),
            "a saved archive is the one its table describes");
    fs::FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(saved.size());
    const dat::Header savedHeader = dat::parseHeader(saved, stamp);
    for (int k = 0; k < n; ++k) {
        const auto row = static_cast<std::size_t>(k);
        require(entryBytes(again, k, savedHeader, saved) == bytes[row],
                "each entry keeps its bytes through a save");
        require(savedHeader.rows[row].code == input.parsed.rows[row].code,
                "each entry keeps its type code through a save");
    }
}

// Open must refuse without changing the table, or take an archive whose
// entries all lie inside it; an opened archive extracts its entries and saves
// to one that opens the same. Check and relist agree with Open.
inline int archiveTarget(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const ArchiveInput input = splitArchiveInput(data, size);
    const ArchiveFiles files = spillArchiveInput(input);

    EntryTable table;
    addFile(table, files.added);
    const auto before = tableState(table);
    const bool refused = openRefuses(table, files);
    const bool inLayout = checkAgreesWithOpen(files, input, refused);
    relistAgreesWithOpen(files, input, inLayout);
    if (refused) {
        require(tableState(table) == before, "a refused Open leaves the table as it was");
        return 0;
    }
    openedTableIsTheArchive(table, files, input);
    extractCopiesEntries(table, files, input);
    saveAsRoundTrips(table, files, input);
    checkFolderRoundTrip(files.archive, files.copy, table.ListDAT().rows());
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
    require(id.size() <= fs::nameOf(path).size(), "an identifier is no longer than its file name");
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
    return 0;
}

// ---- The manifest target ----
// The input is read two ways: as a manifest someone edited by hand, and as
// the entries unpack would write (framed below), so that both the reader and
// the writer meet odd bytes.

inline std::vector<ManifestEntry> withoutLineNumbers(std::vector<ManifestEntry> entries) {
    for (auto& entry : entries) entry.line = 0;
    return entries;
}

// Whatever the manifest reader takes, it takes again from the text the
// writer makes of it; a refusal names a line of the text.
inline void manifestReadsBack(std::string_view text) {
    const auto parsed = parseManifest(text);
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                              (text.empty() || text.back() == '\n' ? 0 : 1);
    if (const auto* problem = std::get_if<ManifestProblem>(&parsed)) {
        require(problem->line >= 1 && problem->line <= lines, "a refusal names a line of the manifest");
        require(!problem->text.empty(), "a refusal says why");
        return;
    }
    const auto& entries = std::get<std::vector<ManifestEntry>>(parsed);
    std::size_t previous = 0;
    for (const auto& entry : entries) {
        require(entry.line > previous && entry.line <= lines, "entries come one per line, in order");
        require(!dat::breaksListing(entry.identifier), "an identifier taken fits a listing line");
        previous = entry.line;
    }
    const auto again = parseManifest(formatManifest(entries));
    require(std::holds_alternative<std::vector<ManifestEntry>>(again), "a written manifest reads back");
    require(withoutLineNumbers(std::get<std::vector<ManifestEntry>>(again)) == withoutLineNumbers(entries),
            "a manifest read, written and read again holds the same entries");
}

// Entries framed as: identifier length, identifier, type code, file name
// length, file name; identifiers a listing cannot hold are left out, as
// Rename and pack refuse them.
inline std::vector<ManifestEntry> framedEntries(std::string_view bytes) {
    std::vector<ManifestEntry> entries;
    const auto take = [&bytes](std::size_t count) {
        const std::string_view taken = bytes.substr(0, count);
        bytes.remove_prefix(taken.size());
        return std::string(taken);
    };
    while (bytes.size() >= 3) {
        ManifestEntry entry;
        entry.identifier = take(static_cast<unsigned char>(take(1)[0]));
        const std::string code = take(1);
        entry.code = code.empty() ? 0 : static_cast<std::uint8_t>(code[0]);
        const std::string length = take(1);
        entry.file = take(length.empty() ? 0 : static_cast<unsigned char>(length[0]));
        if (!dat::breaksListing(entry.identifier)) entries.push_back(std::move(entry));
    }
    return entries;
}

// What the writer makes is UTF-8 an editor keeps: no control byte but the
// tab between fields and the line end, every byte sequence valid.
inline void manifestIsPlainText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        require(c >= 0x20 || c == '\t' || c == '\n', "a manifest holds no control byte but tab and LF");
        require(c != 0x7F, "a manifest holds no DEL");
        char32_t cp = 0;
        const std::size_t length = utf8SequenceAt(text, i, cp);
        require(length > 0, "a manifest is UTF-8");
        i += length;
    }
}

inline void manifestWritesAnyEntries(std::string_view bytes) {
    const auto entries = framedEntries(bytes);
    const std::string text = formatManifest(entries);
    manifestIsPlainText(text);
    const auto parsed = parseManifest(text);
    require(std::holds_alternative<std::vector<ManifestEntry>>(parsed), "a written manifest reads back");
    require(withoutLineNumbers(std::get<std::vector<ManifestEntry>>(parsed)) == entries,
            "every identifier, code and file name survives the manifest");
}

inline int manifestTarget(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    manifestReadsBack(bytes);
    manifestWritesAnyEntries(bytes);
    return 0;
}

}  // namespace vorlen::fuzz
