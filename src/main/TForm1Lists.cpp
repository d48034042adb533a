// The three lists side by side: ListTipo and ListTamanho follow ListDAT's
// selection and scroll with it, ListDAT's pop-up menu, and its keys: F2
// renames the selected entry in place, Ctrl+Up and Ctrl+Down move it.

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <limits>
#include <utility>

#include "EntryEdits.h"
#include "RowListModel.h"
#include "TForm1.h"
#include "WindowLayout.h"

namespace {

// ListDAT's rows edited in place, as a file manager renames: the editor
// starts with the whole identifier as the list shows it; Enter (or leaving
// the editor) hands what was typed to `typed`, Escape drops it. Text left as
// it was renames nothing, so that an identifier the table holds twice can be
// looked at without a refusal.
class IdentifierDelegate : public FixedRowDelegate {
public:
    using Typed = std::function<void(const QPersistentModelIndex&, const QString&)>;
    IdentifierDelegate(QObject* parent, Typed typed) : FixedRowDelegate(parent), typed_(std::move(typed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = FixedRowDelegate::createEditor(parent, option, index);
        // A listing line has no length limit; a cut identifier would be renamed.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const auto* line = qobject_cast<const QLineEdit*>(editor);
        if (!line || line->text() == index.data(Qt::EditRole).toString()) return;
        typed_(QPersistentModelIndex(index), line->text());
    }

private:
    Typed typed_;
};

}  // namespace

int selectedRow(const QListView* list) {
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void selectRow(QListView* list, int row) {
    if (selectedRow(list) == row) return;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid()) {
        selection->clear();
        return;
    }
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

int TForm1::selectedEntry() const {
    return selectedRow(ListDAT);
}

void TForm1::wireLists() {
    // ListTipo and ListTamanho show ListDAT's selection, and nothing polls
    // for it: every change of a selection is signalled by its selection
    // model, and rows that move under a selection move alike in the three
    // lists, which take the same inserts and removals. ListDAT's own change
    // is followed at once (wire). Qt signals it while ListDAT's model is
    // still taking a change the followers' models have already taken, which
    // can put a follower on the wrong row for a moment; so a change in a
    // follower (that one, or a click in it) is put back once the change is
    // over and ListDAT's row is final.
    for (QListView* follower : {ListTipo, ListTamanho})
        connect(follower->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TForm1::followSelection, Qt::QueuedConnection);

    // Each row's identifier, type and size stand side by side: scrolling any
    // of the three lists scrolls the other two to the same first row.
    for (QListView* list : {ListDAT, ListTipo, ListTamanho})
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, list] { alignListsWith(list); });

    // The pop-up opens without the press that Qt's list would take as a
    // click on the row under the mouse.
    ListDAT->viewport()->installEventFilter(this);
    ListDAT->installEventFilter(this);
    ListDAT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListDAT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ListDAT->viewport()->mapToGlobal(pos)); });

    // The rename runs once the editor has closed, so that its box never
    // stands over an editor that is still open.
    modelDAT_->setEditable(true);
    QAbstractItemDelegate* shown = ListDAT->itemDelegate();
    ListDAT->setItemDelegate(
        new IdentifierDelegate(ListDAT, [this](const QPersistentModelIndex& row, const QString& typed) {
            QTimer::singleShot(0, this, [this, row, typed] {
                if (row.isValid()) guarded([&] { renameEntry(row.row(), typed); });
            });
        }));
    delete shown;
}

bool TForm1::followListKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
        guarded([this] { startRename(); });
        return true;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && modifiers == Qt::ControlModifier) {
        guarded([&] { moveSelectedBy(event->key() == Qt::Key_Up ? -1 : 1); });
        return true;
    }
    return false;
}

void TForm1::startRename() {
    const int entry = selectedEntry();
    // With no entry selected the command says so, as every command on the
    // selected entry does.
    if (entry < 0) {
        showNotice(vorlen::renameEntryTo(table_, entry, {}, false));
        return;
    }
    ListDAT->edit(modelDAT_->index(entry));
}

void TForm1::renameEntry(int entry, const QString& typed) {
    showNotice(vorlen::renameEntryTo(table_, entry, typed.toStdString(), false));
}

void TForm1::moveSelectedBy(int step) {
    const int from = selectedEntry();
    const int to = from + step;
    // At either end there is nowhere to go, as an arrow key there goes nowhere.
    if (from >= 0 && (to < 0 || to >= table_.count())) return;
    moveEntry(from, to);
}

void TForm1::moveEntry(int from, int to) {
    const vorlen::Outcome notice = vorlen::moveEntryTo(table_, from, to);
    // The entry takes its selection along, in the three lists, and a screen
    // reader hears the row where it now stands.
    if (!notice) selectRow(ListDAT, to);
    showNotice(notice);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListDAT && event->type() == QEvent::KeyPress)
        return followListKey(static_cast<QKeyEvent*>(event)) || QMainWindow::eventFilter(watched, event);
    if (watched == ListDAT->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
                followDragGesture(static_cast<QMouseEvent*>(event));
                break;
            case QEvent::MouseMove:
                if (followDragGesture(static_cast<QMouseEvent*>(event))) return true;
                break;
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::DragLeave:
            case QEvent::Drop:
                if (followDropOnList(event)) return true;
                break;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::followSelection() {
    selectRow(ListTipo, selectedRow(ListDAT));
    selectRow(ListTamanho, selectedRow(ListDAT));
}

void TForm1::alignListsWith(QListView* leader) {
    if (aligningLists_) return;
    const QScopedValueRollback<bool> aligning(aligningLists_, true);
    const int firstRow = leader->verticalScrollBar()->value();
    for (QListView* list : {ListDAT, ListTipo, ListTamanho}) {
        // scrollTo lays out a list whose rows have just changed, which
        // setting its scroll bar's value would not.
        if (list != leader)
            list->scrollTo(list->model()->index(firstRow, 0), QAbstractItemView::PositionAtTop);
    }
}
