/*
 * Keeps two parallel views of an archive: the entries being edited and the rows as they lie on
 * disk, tied together by each entry's diskRow. Edits touch the entries alone, while adopting an
 * opened or saved archive brings both lists into step and records the pair and path they describe.
 * Changes in the number or order of entries pass through insertEntry, takeEntry or assignEntries,
 * which bracket them with an observer's before and after calls.
 */
#include "EntryTable.h"

#include <algorithm>
#include <climits>

#include "DatFormat.h"
#include "Failure.h"

namespace vorlen {

// A std::string object rather than the literal, because originOf returns a reference, and a string
// made on the spot would be gone by then.
const std::string EntryTable::kArchiveOriginText = kArchiveOrigin;

void EntryTable::checkEntry(int entry) const {
    if (entry < 0 || entry >= count()) throw listIndexFailure(entry);
}

const Entry& EntryTable::entry(int entry) const {
    checkEntry(entry);
    return entries_[static_cast<std::size_t>(entry)];
}

int EntryTable::diskRowOf(int entry) const {
    const int row = this->entry(entry).diskRow;
    // An added entry has no row, so it fails with the same message as an index out of range.
    if (row < 0) throw listIndexFailure(entry);
    return row;
}

void EntryTable::insertEntry(int at, Entry entry) {
    // count() returns an int, so the table stops at INT_MAX entries. The test comes before the
    // observer hears of an insertion, so a refused one leaves no unfinished announcement.
    if (entries_.size() >= static_cast<std::size_t>(INT_MAX)) throw listInsertFailure();
    if (observer_) observer_->entriesAboutToBeInserted(at, at);
    entries_.insert(entries_.begin() + at, std::move(entry));
    if (observer_) observer_->entriesInserted();
}

Entry EntryTable::takeEntry(int at) {
    if (observer_) observer_->entriesAboutToBeRemoved(at, at);
    // The entry is moved out first, because erase shifts the later entries down over its place.
    Entry taken = std::move(entries_[static_cast<std::size_t>(at)]);
    entries_.erase(entries_.begin() + at);
    if (observer_) observer_->entriesRemoved();
    return taken;
}

void EntryTable::assignEntries(std::vector<Entry> entries) {
    // Going from empty to empty sends no reset, so a view has nothing to redraw.
    if (entries_.empty() && entries.empty()) return;
    if (observer_) observer_->aboutToReset();
    entries_ = std::move(entries);
    if (observer_) observer_->reset();
}

void EntryTable::Limpa() {
    assignEntries({});
    disk_.clear();
    describedPair_.reset();
    SemNome_ = true;
}

void EntryTable::Novo() {
    Limpa();
    SemNome_ = true;
}

void EntryTable::startUnnamed() {
    Limpa();
    // Limpa leaves the path as it was, so it is set back here.
    ArquivoAtual_ = kNoArchive;
}

void EntryTable::adoptOpened(const std::string& path, std::vector<std::string> identifiers,
                             std::vector<std::string> typeTexts, const std::vector<std::int64_t>& sizes,
                             const PairRecord& pair) {
    adopt(
        path, identifiers, typeTexts.size(), [&](std::size_t k) { return std::move(typeTexts[k]); }, sizes,
        pair);
}

void EntryTable::adoptOpenedCodes(const std::string& path, std::vector<std::string> identifiers,
                                  const std::vector<std::uint8_t>& codes,
                                  const std::vector<std::int32_t>& sizes, const PairRecord& pair) {
    // Each text made in place: Open makes no vector of them first.
    adopt(
        path, identifiers, codes.size(),
        [&](std::size_t k) { return std::string(dat::typeTextForCode(codes[k])); }, sizes, pair);
}

template <class TypeTextOf, class Sizes>
void EntryTable::adopt(const std::string& path, std::vector<std::string>& identifiers, std::size_t types,
                       TypeTextOf typeTextOf, const Sizes& sizes, const PairRecord& pair) {
    const std::size_t n = identifiers.size();
    // The shortest length is reported as the index, which is the first row lacking a field:
    // lengths 3, 2 and 3 give "(2)".
    if (types != n || sizes.size() != n)
        throw listIndexFailure(static_cast<int>(std::min({n, types, sizes.size()})));
    // Both lists are built aside, so an exception while they grow leaves the table as it was.
    std::vector<DiskRow> disk;
    std::vector<Entry> entries;
    disk.reserve(n);
    entries.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The disk row copies the identifier before the next statement moves it away; swapped, the
        // row would no longer get the name.
        disk.push_back(DiskRow{identifiers[k], sizes[k]});
        entries.push_back(Entry{std::move(identifiers[k]), typeTextOf(k), std::string(), sizes[k],
                                static_cast<int>(k), -1});
    }
    disk_ = std::move(disk);
    assignEntries(std::move(entries));
    describedPair_ = pair;
    ArquivoAtual_ = path;
    SemNome_ = false;
}

void EntryTable::adoptSaved(const std::string& target, const std::vector<std::int64_t>& sizes,
                            const PairRecord& pair) {
    const int n = count();
    // Checked before the first row is rewritten, so a mismatch changes nothing.
    if (sizes.size() != static_cast<std::size_t>(n))
        throw listIndexFailure(std::min(n, static_cast<int>(sizes.size())));
    // The disk rows are rewritten in place: a Save of a large table then
    // takes no fresh memory for them.
    disk_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Entry& e = entries_[static_cast<std::size_t>(i)];
        const std::int64_t size = sizes[static_cast<std::size_t>(i)];
        // Only the rows whose size changed, so that a view redraws no more.
        const bool resized = e.size != size;
        e.size = size;
        // Every entry now comes from the archive, which holds its code.
        e.diskRow = i;
        e.path.clear();
        e.addedCode = -1;
        // The row takes the entry's present identifier, so renames, moves and deletions made since
        // Open become the new disk order. Entries that came from rows 2, 0, 1 now point at rows 0,
        // 1, 2.
        DiskRow& row = disk_[static_cast<std::size_t>(i)];
        row.identifier = e.identifier;
        row.size = size;
        if (resized && observer_) observer_->entriesChanged(i, i, EntryObserver::Size);
    }
    describedPair_ = pair;
    ArquivoAtual_ = target;
    SemNome_ = false;
}

void EntryTable::restamp(const PairRecord& pair) {
    describedPair_ = pair;
}

void EntryTable::appendAdded(const std::string& path, std::string identifier, std::string typeText,
                             std::int64_t size) {
    // The first -1 marks the entry as having no disk row, the second leaves its type code to be
    // found from the type text.
    insertEntry(count(), Entry{std::move(identifier), std::move(typeText), path, size, -1, -1});
}

void EntryTable::appendAddedWithCode(const std::string& path, std::string identifier, std::uint8_t code,
                                     std::int64_t size) {
    insertEntry(count(),
                Entry{std::move(identifier), std::string(dat::typeTextForCode(code)), path, size, -1, code});
}

void EntryTable::deleteEntry(int entry) {
    checkEntry(entry);
    // The disk rows stay untouched, so the diskRow of the remaining entries still holds: after
    // entry 0 of three is deleted, the new entry 0 still reads row 1.
    takeEntry(entry);
}

void EntryTable::replaceEntry(int entry, const std::string& path, std::uint8_t code, std::int64_t size) {
    checkEntry(entry);
    Entry& e = entries_[static_cast<std::size_t>(entry)];
    e.path = path;
    e.typeText = dat::typeTextForCode(code);
    e.size = size;
    // Without a disk row, originOf shows the path instead of "*", and the bytes are no longer
    // sought in the archive.
    e.diskRow = -1;
    e.addedCode = code;
    if (observer_)
        observer_->entriesChanged(entry, entry,
                                  EntryObserver::Origin | EntryObserver::Type | EntryObserver::Size);
}

void EntryTable::renameEntry(int entry, std::string identifier) {
    checkEntry(entry);
    entries_[static_cast<std::size_t>(entry)].identifier = std::move(identifier);
    if (observer_) observer_->entriesChanged(entry, entry, EntryObserver::Identifier);
}

// `to` is the index after the removal. With A, B, C, D, moving 0 to 2 takes out A, leaving B, C,
// D, and inserts it at 2, giving B, C, A, D. The removal also frees a place, so the insertion
// cannot meet the size limit.
void EntryTable::moveEntry(int from, int to) {
    checkEntry(from);  // the list failures, before anything changes
    checkEntry(to);
    if (from == to) return;
    // A view sees a removal, then an insertion.
    insertEntry(to, takeEntry(from));
}

}  // namespace vorlen
