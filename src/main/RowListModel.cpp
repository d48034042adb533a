/*
 * Presents one field of the entry table as a list model and passes the table's change notices on
 * to several such models. The models keep no copy of the rows: rowCount() and data() read the
 * table at each call, so the begin and end calls have to bracket the table's own change. The
 * follower is the table's observer from its construction to its destruction, and as a friend it
 * calls the models' protected methods.
 */
#include "RowListModel.h"

#include <string>

#include "Cp1252.h"

RowListModel::RowListModel(const vorlen::EntryTable& table, Field field, QObject* parent)
    : QAbstractListModel(parent), table_(&table), field_(field) {}

// A null table makes rowCount() give 0 and data() give nothing. A second call returns at once,
// without another reset.
void RowListModel::detach() {
    if (!table_) return;
    beginResetModel();
    table_ = nullptr;
    endResetModel();
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and the rows of a flat list have no rows below them.
    if (parent.isValid() || !table_) return 0;
    return table_->count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const bool editing = role == Qt::EditRole && editable_;
    if ((role != Qt::DisplayRole && !editing) || !table_ || !index.isValid() ||
        index.row() >= table_->count())
        return {};
    const vorlen::Entry& entry = table_->entries()[static_cast<std::size_t>(index.row())];
    // Declared out here because `row` may refer to it until the text has been converted.
    std::string sizeText;
    if (field_ == Field::Size) sizeText = std::to_string(entry.size);
    const std::string& row = field_ == Field::Identifier ? entry.identifier
                             : field_ == Field::Type     ? entry.typeText
                                                         : sizeText;
    if (editing) return QString::fromUtf8(vorlen::cp1252ToUtf8(row));
    // A row shows no more than fits the widest list many times over, so that
    // a listing line of megabytes paints as fast as any other; the table
    // keeps the whole row.
    return QString::fromUtf8(vorlen::cp1252ToUtf8(row.substr(0, kShownRowLength)));
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return editable_ ? flags | Qt::ItemIsEditable : flags;
}

EntryListsFollower::EntryListsFollower(const vorlen::EntryTable& table, std::vector<RowListModel*> models)
    : table_(table), models_(std::move(models)) {
    table_.setObserver(this);
}

EntryListsFollower::~EntryListsFollower() {
    // Uses the table once more, so the table must outlive the follower.
    table_.setObserver(nullptr);
}

void EntryListsFollower::entriesAboutToBeInserted(int first, int last) {
    for (RowListModel* model : models_) model->beginInsertRows({}, first, last);
}
void EntryListsFollower::entriesInserted() {
    for (RowListModel* model : models_) model->endInsertRows();
}
void EntryListsFollower::entriesAboutToBeRemoved(int first, int last) {
    for (RowListModel* model : models_) model->beginRemoveRows({}, first, last);
}
void EntryListsFollower::entriesRemoved() {
    for (RowListModel* model : models_) model->endRemoveRows();
}
void EntryListsFollower::entriesChanged(int first, int last, unsigned fields) {
    using vorlen::EntryObserver;
    for (RowListModel* model : models_) {
        // A change flagged as Size alone, for example, reaches only the models that show sizes;
        // the other lists are not asked to repaint.
        const unsigned shown = model->field_ == RowListModel::Field::Identifier ? EntryObserver::Identifier
                               : model->field_ == RowListModel::Field::Type     ? EntryObserver::Type
                                                                                : EntryObserver::Size;
        if (fields & shown) emit model->dataChanged(model->index(first), model->index(last));
    }
}
void EntryListsFollower::aboutToReset() {
    for (RowListModel* model : models_) model->beginResetModel();
}
void EntryListsFollower::reset() {
    for (RowListModel* model : models_) model->endResetModel();
}
