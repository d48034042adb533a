#pragma once

#include <string>
#include <vector>

namespace vorlen {

// Told of every change to a RowList, so that a view can follow inserts and
// removals without rebuilding itself.
class RowObserver {
public:
    virtual ~RowObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void rowsChanged(int first, int last) = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
};

// An ordered list of single-line text rows. Reading or deleting a row the
// list does not hold fails with "List index out of bounds (%d)".
class RowList {
public:
    int count() const { return static_cast<int>(rows_.size()); }
    const std::string& at(int index) const;
    const std::vector<std::string>& rows() const { return rows_; }

    void append(std::string row);
    // Inserts `row` so that it becomes row `index` (count() appends).
    void insertAt(int index, std::string row);
    void deleteAt(int index);
    // Takes row `from` out and puts it back as row `to`; the rows between
    // shift by one. A view sees a removal, then an insertion.
    void move(int from, int to);
    void set(int index, std::string row);
    void clear();
    // Replaces every row at once (one reset for the view instead of n inserts).
    void assign(std::vector<std::string> rows);

    // Watching a list changes none of its rows, so a view that may only read
    // the list may still follow it.
    void setObserver(RowObserver* observer) const { observer_ = observer; }

private:
    void checkIndex(int index) const;
    std::vector<std::string> rows_;
    mutable RowObserver* observer_ = nullptr;
};

// Sizes and counts stand in the lists as decimal text. Converts such a row
// to a 32-bit signed integer, with the conversion failure for anything else
// (blanks, signs alone, overflow).
[[nodiscard]] int toInt32(const std::string& text);

}  // namespace vorlen
