#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteFile.h"
#include "PairRecord.h"
#include "RowList.h"

namespace vorlen {

namespace test {
struct EntryTablePeer;
}

// The model of the archive being edited: six parallel lists and the document
// state. Entry i is row i of ListDAT, ListTipo, ListTamanho and ListNomes and
// of the disk rows and added codes; the read lists describe the archive on disk row by row.
// The table keeps that true itself: it changes only through the named steps
// below, each of which changes every list it must at once, and it is read
// through const access (a view observes a list's rows).
class EntryTable {
public:
    static constexpr const char* kArchiveOrigin = "*";
    static constexpr const char* kNoArchive = "Nenhum.dat";

    const RowList& ListDAT() const { return ListDAT_; }                  // identifiers
    const RowList& ListTipo() const { return ListTipo_; }                // type texts
    const RowList& ListTamanho() const { return ListTamanho_; }          // sizes, decimal text
    const RowList& ListNomes() const { return ListNomes_; }              // "*" or the added file's path
    const RowList& ListLido() const { return ListLido_; }                // identifiers of the archive on disk
    const RowList& ListLidoTamanho() const { return ListLidoTamanho_; }  // sizes of the archive on disk

    // For entry i: its row in the archive on disk, or -1 for an added entry.
    // Commands find an archive-origin entry's bytes through this row rather
    // than by searching ListLido for its identifier, which repeats can fool.
    const std::vector<int>& diskRows() const { return diskRows_; }
    // For entry i: the type code an added entry is saved with, or -1 when its
    // type text gives it. Codes above 4 have no text of their own.
    const std::vector<int>& addedCodes() const { return addedCodes_; }
    // The pair the read lists describe, as Open read it or Save wrote it
    // (nothing for a table of no archive): archive-origin bytes are read from
    // that archive and no other, and a Save over the pair must not write back
    // names that another program has changed since.
    const std::optional<PairRecord>& describedPair() const { return describedPair_; }

    const std::string& ArquivoAtual() const { return ArquivoAtual_; }
    bool SemNome() const { return SemNome_; }

    int count() const { return ListDAT_.count(); }
    bool isArchiveOrigin(int entry) const { return ListNomes_.at(entry) == kArchiveOrigin; }
    // The entry's row in the archive on disk (list failure when there is none).
    int diskRowOf(int entry) const;

    // ---- The named steps: the only ways the table changes. ----

    // Empties the six lists and marks the table unnamed.
    void Limpa();
    // The New command: Limpa; the current archive path stays.
    void Novo();
    // The document the program starts with: Limpa, and no archive named.
    void startUnnamed();
    // Open: the table takes the archive read at `path`, all lists at once;
    // entry k is row k on disk. The three lists must be equally long (the
    // list failure otherwise, before anything changes).
    void adoptOpened(const std::string& path, std::vector<std::string> identifiers,
                     std::vector<std::string> typeTexts, std::vector<std::string> sizeTexts,
                     const PairRecord& pair);
    // Save: the table describes the archive just written at `target`, entry
    // i being row i on disk with the size written, `sizes[i]`.
    void adoptSaved(const std::string& target, const std::vector<std::int64_t>& sizes,
                    const PairRecord& pair);
    // The pair described was found to hold what the table read, under new
    // stamps (its metadata changed): the table takes them, so that the next
    // look at the pair is quick again. Nothing else changes.
    void restamp(const PairRecord& pair);
    // Appends an added entry to the four entry lists.
    void appendAdded(const std::string& path, std::string identifier, std::string typeText,
                     std::int64_t size);
    // Appends an added entry saved with type code `code`, whatever it is
    // (pack keeps codes that have no text); it shows the code's type text.
    void appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                             std::int64_t size);
    // Deletes entry `entry` from the four entry lists.
    void deleteEntry(int entry);
    // Replace: entry `entry` takes the bytes of the file at `path`, which it
    // now comes from like an added entry, saved with type code `code` and
    // showing that code's type text; its identifier and position stay.
    void replaceEntry(int entry, const std::string& path, std::uint8_t code, std::int64_t size);
    // Rename: entry `entry` takes this identifier (Windows-1252, as stored).
    void renameEntry(int entry, std::string identifier);
    // Move: entry `from` becomes entry `to`; every other entry keeps its order.
    void moveEntry(int from, int to);

private:
    // Tests build tables that no command leaves, to show how commands cope.
    friend struct test::EntryTablePeer;

    RowList ListDAT_;
    RowList ListTipo_;
    RowList ListTamanho_;
    RowList ListNomes_;
    RowList ListLido_;
    RowList ListLidoTamanho_;
    std::vector<int> diskRows_;
    std::vector<int> addedCodes_;
    std::optional<PairRecord> describedPair_;
    std::string ArquivoAtual_ = kNoArchive;
    bool SemNome_ = true;
};

}  // namespace vorlen
