// The three lists side by side: ListTipo and ListTamanho follow ListDAT's
// selection and scroll with it, and ListDAT's pop-up menu.

#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include "TForm1.h"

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
    // A click in ListTipo or ListTamanho is put back to ListDAT's row right after.
    for (QListView* follower : {ListTipo, ListTamanho})
        connect(follower->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TForm1::Timer1Timer, Qt::QueuedConnection);

    // Each row's identifier, type and size stand side by side: scrolling any
    // of the three lists scrolls the other two to the same first row.
    for (QListView* list : {ListDAT, ListTipo, ListTamanho})
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, list] { alignListsWith(list); });

    // The pop-up opens without the press that Qt's list would take as a
    // click on the row under the mouse.
    ListDAT->viewport()->installEventFilter(this);
    ListDAT->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListDAT, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ListDAT->viewport()->mapToGlobal(pos)); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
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
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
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
