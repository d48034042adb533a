#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <vector>

#include "EntryTable.h"

// Shows one field of the entry table's entries, one row per entry, as the
// window's lists show it: the identifier, the type text or the size in
// decimal. It follows the table's inserts and removals one by one (through
// EntryListsFollower), so a large table opens and changes without the view
// rebuilding itself per row.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The characters of a row that the list shows, at most (Windows-1252
    // has one byte per character).
    static constexpr std::size_t kShownRowLength = 256;

    enum class Field { Identifier, Type, Size };

    RowListModel(const vorlen::EntryTable& table, Field field, QObject* parent = nullptr);

    // Stops showing the table (before the table goes away).
    void detach();
    // Rows that are edited in place (ListDAT's identifiers, F2). The editor
    // is given the whole row, however long; what is typed never reaches the
    // table through the model, only through the command that renames.
    void setEditable(bool editable) { editable_ = editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class EntryListsFollower;

    const vorlen::EntryTable* table_;
    Field field_;
    bool editable_ = false;
};

// The table's one observer for the window: it tells each list's model of
// every change to the entries, in the order given, so that the lists take
// the same inserts and removals side by side.
class EntryListsFollower : private vorlen::EntryObserver {
public:
    EntryListsFollower(const vorlen::EntryTable& table, std::vector<RowListModel*> models);
    ~EntryListsFollower() override;
    EntryListsFollower(const EntryListsFollower&) = delete;
    EntryListsFollower& operator=(const EntryListsFollower&) = delete;

private:
    void entriesAboutToBeInserted(int first, int last) override;
    void entriesInserted() override;
    void entriesAboutToBeRemoved(int first, int last) override;
    void entriesRemoved() override;
    void entriesChanged(int first, int last, unsigned fields) override;
    void aboutToReset() override;
    void reset() override;

    const vorlen::EntryTable& table_;
    std::vector<RowListModel*> models_;
};
