#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteFile.h"
#include "RowList.h"

namespace vorlen {

// The model of the archive being edited: six parallel lists and the document
// state. Entry i is row i of ListDAT, ListTipo, ListTamanho and ListNomes;
// the read lists describe the archive on disk row by row.
class EntryTable {
public:
    static constexpr const char* kArchiveOrigin = "*";
    static constexpr const char* kNoArchive = "Nenhum.dat";

    RowList ListDAT;          // identifiers
    RowList ListTipo;         // type texts
    RowList ListTamanho;      // sizes, decimal text
    RowList ListNomes;        // "*" or the added file's path
    RowList ListLido;         // identifiers of the archive on disk
    RowList ListLidoTamanho;  // sizes of the archive on disk

    // For entry i: its row in the archive on disk, or -1 for an added entry.
    // Commands find an archive-origin entry's bytes through this row rather
    // than by searching ListLido for its identifier, which repeats can fool.
    std::vector<int> diskRows;
    // For entry i: the type code an added entry is saved with, or -1 when its
    // type text gives it. Codes above 4 have no text of their own.
    std::vector<int> addedCodes;
    // The archive the read lists describe, as Open read it or Save wrote it;
    // archive-origin bytes are read from that file and no other.
    std::optional<fs::FileStamp> archiveStamp;
    // Its listing as Open read it or Save wrote it (nothing when there was
    // none): a Save over the pair must not write back names that another
    // program has changed since.
    std::optional<fs::FileStamp> listingStamp;

    std::string ArquivoAtual = kNoArchive;
    bool SemNome = true;

    int count() const { return ListDAT.count(); }
    bool isArchiveOrigin(int entry) const { return ListNomes.at(entry) == kArchiveOrigin; }
    // The entry's row in the archive on disk (list failure when there is none).
    int diskRowOf(int entry) const;

    // Empties the six lists and marks the table unnamed.
    void Limpa();
    // The New command: Limpa; the current archive path stays.
    void Novo();

    // Appends an added entry to the four entry lists.
    void appendAdded(const std::string& path, std::string identifier, std::string typeText,
                     std::int64_t size);
    // Appends an added entry saved with type code `code`, whatever it is;
    // it shows the code's type text.
    void appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                             std::int64_t size);
    // Deletes entry `entry` from the four entry lists.
    void deleteEntry(int entry);
};

}  // namespace vorlen
