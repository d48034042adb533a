#include "RowListModel.h"

#include "Cp1252.h"

RowListModel::RowListModel(const vorlen::RowList& list, QObject* parent)
    : QAbstractListModel(parent), list_(&list) {
    list_->setObserver(this);
}

RowListModel::~RowListModel() {
    detach();
}

void RowListModel::detach() {
    if (!list_) return;
    beginResetModel();
    list_->setObserver(nullptr);
    list_ = nullptr;
    endResetModel();
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !list_) return 0;
    return list_->count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    const bool editing = role == Qt::EditRole && editable_;
    if ((role != Qt::DisplayRole && !editing) || !list_ || !index.isValid() || index.row() >= list_->count())
        return {};
    const std::string& row = list_->rows()[static_cast<std::size_t>(index.row())];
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

void RowListModel::rowsAboutToBeInserted(int first, int last) {
    beginInsertRows({}, first, last);
}
void RowListModel::rowsInserted() {
    endInsertRows();
}
void RowListModel::rowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows({}, first, last);
}
void RowListModel::rowsRemoved() {
    endRemoveRows();
}
void RowListModel::rowsChanged(int first, int last) {
    emit dataChanged(index(first), index(last));
}
void RowListModel::aboutToReset() {
    beginResetModel();
}
void RowListModel::reset() {
    endResetModel();
}
