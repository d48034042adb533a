/*
 * Keeps rows in a vector and tells the observer, if one is set, around each change. Indexes are
 * checked before the first call to the observer, so a refused change announces nothing. Appending,
 * moving and clearing are built from insertAt, deleteAt and assign, and so are announced the same
 * way.
 */
#include "RowList.h"

#include <charconv>
#include <climits>

#include "Failure.h"

namespace vorlen {

void RowList::checkIndex(int index) const {
    if (index < 0 || index >= count()) throw listIndexFailure(index);
}

const std::string& RowList::at(int index) const {
    checkIndex(index);
    return rows_[static_cast<std::size_t>(index)];
}

void RowList::append(std::string row) {
    insertAt(count(), std::move(row));
}

void RowList::insertAt(int index, std::string row) {
    // Keeps the size within int, which count() casts to.
    if (rows_.size() >= static_cast<std::size_t>(INT_MAX)) throw listInsertFailure();
    if (index != count()) checkIndex(index);
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    rows_.insert(rows_.begin() + index, std::move(row));
    if (observer_) observer_->rowsInserted();
}

void RowList::move(int from, int to) {
    checkIndex(from);
    // Both ends are checked before the removal, so a bad target cannot lose the row.
    checkIndex(to);
    if (from == to) return;
    std::string row = rows_[static_cast<std::size_t>(from)];
    deleteAt(from);
    // The target counts after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d. The old
    // last index then equals count(), which insertAt takes as an append.
    insertAt(to, std::move(row));
}

void RowList::deleteAt(int index) {
    checkIndex(index);
    if (observer_) observer_->rowsAboutToBeRemoved(index, index);
    rows_.erase(rows_.begin() + index);
    if (observer_) observer_->rowsRemoved();
}

void RowList::set(int index, std::string row) {
    checkIndex(index);
    rows_[static_cast<std::size_t>(index)] = std::move(row);
    if (observer_) observer_->rowsChanged(index, index);
}

void RowList::clear() {
    assign({});
}

void RowList::assign(std::vector<std::string> rows) {
    // Empty over empty announces no reset.
    if (rows_.empty() && rows.empty()) return;
    if (observer_) observer_->aboutToReset();
    rows_ = std::move(rows);
    if (observer_) observer_->reset();
}

int toInt32(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no "+", which the lists never hold either.
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    // The whole text must be used up: "12a" stops at the "a" and fails, as does 2147483648, while
    // "-5" passes.
    if (text.empty() || ec != std::errc() || end != last) throw conversionFailure(text);
    return value;
}

}  // namespace vorlen
