#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ByteFile.h"
#include "Failure.h"
#include "PairRecord.h"

namespace vorlen {

namespace test {
struct EntryTablePeer;
}

// One entry of the archive being edited, as the window shows it and Save
// writes it.
struct Entry {
    std::string identifier;  // Windows-1252, as the listing holds it
    std::string typeText;    // "---" for a code with no text
    // Where its bytes are: its row in the archive on disk, or -1 for an
    // added entry, whose bytes are the file at `path`.
    std::string path;
    std::int64_t size = 0;  // bytes
    int diskRow = -1;
    // The type code an added entry is saved with, or -1 when its type text
    // gives it. Codes above 4 have no text of their own.
    int addedCode = -1;
};

// One row of the archive on disk, as Open read it or Save wrote it.
struct DiskRow {
    std::string identifier;
    std::int64_t size = 0;
};

// One field of every row of a vector, read in place: a list by its old
// name, without a copy. Reading a row the vector does not hold fails with
// "List index out of bounds (%d)".
template <class Row, class Value, Value (*Field)(const Row&)>
class Column {
public:
    using value_type = std::remove_cvref_t<Value>;

    explicit Column(const std::vector<Row>& rows) : rows_(&rows) {}
    int count() const { return static_cast<int>(rows_->size()); }
    Value at(int index) const {
        if (index < 0 || index >= count()) throw listIndexFailure(index);
        return Field((*rows_)[static_cast<std::size_t>(index)]);
    }
    // Every row's field, copied (for tests and small tables).
    std::vector<value_type> rows() const {
        std::vector<value_type> out;
        out.reserve(rows_->size());
        for (const Row& row : *rows_) out.emplace_back(Field(row));
        return out;
    }

private:
    const std::vector<Row>* rows_;
};

// Told of every change to the table's entries, so that a view can follow
// inserts and removals without rebuilding itself.
class EntryObserver {
public:
    // Which fields of a changed entry changed.
    enum Field : unsigned { Identifier = 1, Type = 2, Size = 4, Origin = 8 };

    virtual ~EntryObserver() = default;
    virtual void entriesAboutToBeInserted(int first, int last) = 0;
    virtual void entriesInserted() = 0;
    virtual void entriesAboutToBeRemoved(int first, int last) = 0;
    virtual void entriesRemoved() = 0;
    virtual void entriesChanged(int first, int last, unsigned fields) = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
};

// The model of the archive being edited: its entries, the rows of the
// archive on disk and the document state. The table changes only through
// the named steps below, each of which changes one entry (or all of them at
// once), and it is read through const access; a view observes the entries.
class EntryTable {
    static const std::string& identifierOf(const Entry& e) { return e.identifier; }
    static const std::string& typeTextOf(const Entry& e) { return e.typeText; }
    static std::int64_t sizeOf(const Entry& e) { return e.size; }
    static const std::string& originOf(const Entry& e) {
        return e.diskRow >= 0 ? kArchiveOriginText : e.path;
    }
    static int diskRowOfEntry(const Entry& e) { return e.diskRow; }
    static int addedCodeOf(const Entry& e) { return e.addedCode; }
    static const std::string& identifierOfRow(const DiskRow& r) { return r.identifier; }
    static std::int64_t sizeOfRow(const DiskRow& r) { return r.size; }
    static const std::string kArchiveOriginText;

public:
    static constexpr const char* kArchiveOrigin = "*";
    static constexpr const char* kNoArchive = "Nenhum.dat";

    using TextColumn = Column<Entry, const std::string&, identifierOf>;
    using SizeColumn = Column<Entry, std::int64_t, sizeOf>;
    using NumberColumn = Column<Entry, int, diskRowOfEntry>;
    using DiskTextColumn = Column<DiskRow, const std::string&, identifierOfRow>;
    using DiskSizeColumn = Column<DiskRow, std::int64_t, sizeOfRow>;

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<DiskRow>& diskRowsRead() const { return disk_; }

    // The entries' fields by their old list names.
    TextColumn ListDAT() const { return TextColumn(entries_); }  // identifiers
    Column<Entry, const std::string&, typeTextOf> ListTipo() const { return decltype(ListTipo())(entries_); }
    SizeColumn ListTamanho() const { return SizeColumn(entries_); }  // sizes
    // "*" for an entry of the archive on disk, else the added file's path.
    Column<Entry, const std::string&, originOf> ListNomes() const { return decltype(ListNomes())(entries_); }
    DiskTextColumn ListLido() const { return DiskTextColumn(disk_); }         // identifiers on disk
    DiskSizeColumn ListLidoTamanho() const { return DiskSizeColumn(disk_); }  // sizes on disk

    // For entry i: its row in the archive on disk, or -1 for an added entry.
    // Commands find an archive-origin entry's bytes through this row rather
    // than by searching ListLido for its identifier, which repeats can fool.
    NumberColumn diskRows() const { return NumberColumn(entries_); }
    // For entry i: the type code an added entry is saved with, or -1.
    Column<Entry, int, addedCodeOf> addedCodes() const { return decltype(addedCodes())(entries_); }
    // The pair the disk rows describe, as Open read it or Save wrote it
    // (nothing for a table of no archive): archive-origin bytes are read from
    // that archive and no other, and a Save over the pair must not write back
    // names that another program has changed since.
    const std::optional<PairRecord>& describedPair() const { return describedPair_; }

    const std::string& ArquivoAtual() const { return ArquivoAtual_; }
    bool SemNome() const { return SemNome_; }

    int count() const { return static_cast<int>(entries_.size()); }
    // The entry (list failure when there is none).
    const Entry& entry(int entry) const;
    bool isArchiveOrigin(int entry) const { return this->entry(entry).diskRow >= 0; }
    // The entry's row in the archive on disk (list failure when there is none).
    int diskRowOf(int entry) const;

    // Watching the table changes none of its entries, so a view that may
    // only read the table may still follow it. One observer at a time.
    void setObserver(EntryObserver* observer) const { observer_ = observer; }

    // ---- The named steps: the only ways the table changes. ----

    // Empties the entries and the disk rows and marks the table unnamed.
    void Limpa();
    // The New command: Limpa; the current archive path stays.
    void Novo();
    // The document the program starts with: Limpa, and no archive named.
    void startUnnamed();
    // Open: the table takes the archive read at `path`, all at once; entry k
    // is row k on disk. The three vectors must be equally long (the list
    // failure otherwise, before anything changes).
    void adoptOpened(const std::string& path, std::vector<std::string> identifiers,
                     std::vector<std::string> typeTexts, const std::vector<std::int64_t>& sizes,
                     const PairRecord& pair);
    // The same from the header's codes and sizes, as Open reads them: each
    // entry shows its code's type text.
    void adoptOpenedCodes(const std::string& path, std::vector<std::string> identifiers,
                          const std::vector<std::uint8_t>& codes, const std::vector<std::int32_t>& sizes,
                          const PairRecord& pair);
    // Save: the table describes the archive just written at `target`, entry
    // i being row i on disk with the size written, `sizes[i]`.
    void adoptSaved(const std::string& target, const std::vector<std::int64_t>& sizes,
                    const PairRecord& pair);
    // The pair described was found to hold what the table read, under new
    // stamps (its metadata changed): the table takes them, so that the next
    // look at the pair is quick again. Nothing else changes.
    void restamp(const PairRecord& pair);
    // Appends an added entry.
    void appendAdded(const std::string& path, std::string identifier, std::string typeText,
                     std::int64_t size);
    // Appends an added entry saved with type code `code`, whatever it is
    // (pack keeps codes that have no text); it shows the code's type text.
    void appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                             std::int64_t size);
    // Deletes entry `entry`.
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

    void checkEntry(int entry) const;
    void insertEntry(int at, Entry entry);
    Entry takeEntry(int at);
    // Replaces every entry at once (one reset for a view instead of n inserts).
    void assignEntries(std::vector<Entry> entries);
    // Open's and the tests' adoption alike: entry k takes identifier k,
    // typeTextOf(k) of `types` texts, and size k.
    template <class TypeTextOf, class Sizes>
    void adopt(const std::string& path, std::vector<std::string>& identifiers, std::size_t types,
               TypeTextOf typeTextOf, const Sizes& sizes, const PairRecord& pair);

    std::vector<Entry> entries_;
    std::vector<DiskRow> disk_;
    std::optional<PairRecord> describedPair_;
    std::string ArquivoAtual_ = kNoArchive;
    bool SemNome_ = true;
    mutable EntryObserver* observer_ = nullptr;
};

}  // namespace vorlen
