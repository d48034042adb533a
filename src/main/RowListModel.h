#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "RowList.h"

// Shows one RowList of the entry table. It follows the list's inserts and
// removals one by one, so a large table opens and changes without the view
// rebuilding itself per row.
class RowListModel : public QAbstractListModel, private vorlen::RowObserver {
    Q_OBJECT
public:
    // The characters of a row that the list shows, at most (Windows-1252
    // has one byte per character).
    static constexpr std::size_t kShownRowLength = 256;

    RowListModel(const vorlen::RowList& list, QObject* parent = nullptr);
    ~RowListModel() override;

    // Stops following the list (before the list goes away).
    void detach();
    // Rows that are edited in place (ListDAT's identifiers, F2). The editor
    // is given the whole row, however long; what is typed never reaches the
    // list through the model, only through the command that renames.
    void setEditable(bool editable) { editable_ = editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void rowsChanged(int first, int last) override;
    void aboutToReset() override;
    void reset() override;

    const vorlen::RowList* list_;
    bool editable_ = false;
};
