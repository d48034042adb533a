// Drag and drop: files dropped from a file manager are opened or added, and
// a row of ListDAT dragged out becomes a file there.

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "ArchiveCommands.h"
#include "TForm1.h"

namespace {

// The bytes of a local file's path as the URL carries them, percent-decoded
// but never through a QString: a name that is not UTF-8 (from an old disc or
// archive) would come out with U+FFFD in place of its bytes and be missing.
std::string localPathOf(const QUrl& url) {
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A host makes a network path, as QUrl::toLocalFile gives it.
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (!host.isEmpty()) path.prepend("//" + host);
    return path.toStdString();
}

// The URL of a local file's path, its bytes kept as they are.
QUrl localFileUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"),
                             QUrl::StrictMode);
}

// The local files a drag from another program carries, in order; nothing
// when it carries anything else (a web address, text), cannot be copied, or
// comes from this window, whose rows would come back as added scratch copies.
std::vector<std::string> droppedFiles(const QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (event->source() || !data->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) return {};
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.push_back(localPathOf(url));
    }
    return paths;
}

}  // namespace

void TForm1::wireDragAndDrop() {
    // Files come in from a file manager anywhere on the window; rows of
    // ListDAT go out to one through the lists' event filter.
    setAcceptDrops(true);
}

bool TForm1::followDragGesture(const QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The press itself still goes to the list, which selects the row.
            dragRow_ = event->button() == Qt::LeftButton ? ListDAT->indexAt(at).row() : -1;
            dragFrom_ = at;
            return false;
        case QEvent::MouseMove:
            if (dragRow_ < 0 || !(event->buttons() & Qt::LeftButton)) return false;
            // Below the drag distance the list sees no move either, so that
            // the selection stays on the row that is to be dragged.
            if ((at - dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
                const int entry = std::exchange(dragRow_, -1);
                guarded([&] { dragEntry(entry); });
            }
            return true;
        default:
            dragRow_ = -1;
            return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFiles(event).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = droppedFiles(event);
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Once the drop has returned: the file manager waits for it, and would
    // wait as long as a box stood open.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { guarded([&] { dropFiles(paths); }); });
}

void TForm1::dropFiles(const std::vector<std::string>& paths) {
    if (paths.size() == 1 && whileBusy([&] { return vorlen::isArchiveFile(paths.front()); })) {
        showNotice(whileBusy([&] { return vorlen::openArchive(table_, paths.front()); }));
        return;
    }
    // The files before a refused one stay added, as if added one by one.
    vorlen::Notice notice;
    {
        BusyCursor busy;
        for (const std::string& path : paths)
            if ((notice = vorlen::addFile(table_, path))) break;
    }
    showNotice(notice);
}

std::unique_ptr<QMimeData> TForm1::entryDragData(int entry) {
    const vorlen::DragRequest request =
        whileBusy([&] { return vorlen::prepareDrag(table_, entry, scratch_); });
    if (request.notice) {
        showNotice(request.notice);
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls({localFileUrl(request.file)});
    return data;
}

void TForm1::dragEntry(int entry) {
    std::unique_ptr<QMimeData> data = entryDragData(entry);
    if (!data) return;
    // Qt deletes the drag when it is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // Copy only: a move would have the file manager delete an added entry's source.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
