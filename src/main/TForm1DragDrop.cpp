// Drag and drop: files dropped from a file manager are opened or added, or
// a single one dropped on a row of ListDAT replaces that entry's bytes (a
// picture or sound of another format converted to the entry's); a row
// of ListDAT dragged out becomes a file there, and dragged between its rows
// moves the entry.

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "ArchiveRead.h"
#include "AtomicFile.h"
#include "ByteFile.h"
#include "ConvertModule.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "EntryEdits.h"
#include "Paths.h"
#include "RowListModel.h"
#include "TForm1.h"
#include "WindowCommands.h"
#include "WindowLayout.h"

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

// What a drag of an entry carries: the file with its bytes, made only when
// the place it is dropped on asks for it. A move inside the list, or a drag
// dropped nowhere, copies nothing out of the archive.
class EntryMimeData : public QMimeData {
public:
    // The file's URL; an empty one when the entry cannot be handed over.
    using Prepare = std::function<QUrl()>;
    explicit EntryMimeData(Prepare prepare) : prepare_(std::move(prepare)) {}

    QStringList formats() const override { return {kUriList}; }
    bool hasFormat(const QString& type) const override { return type == kUriList; }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override {
        if (type != kUriList) return {};
        // Asked once: a drop may ask for the data again and again.
        if (!prepared_) {
            prepared_ = true;
            const QUrl url = prepare_();
            if (!url.isEmpty()) made_.setUrls({url});
        }
        if (!made_.hasUrls()) return {};
        if (wanted.id() == QMetaType::QByteArray) return made_.data(type);
        QVariantList urls;
        for (const QUrl& url : made_.urls()) urls << url;
        return urls;
    }

private:
    static inline const QString kUriList = QStringLiteral("text/uri-list");
    Prepare prepare_;
    mutable bool prepared_ = false;
    mutable QMimeData made_;
};

// Over ListDAT's rows, while something is dragged on them: a frame round the
// row a file would replace, or a line in the gap a row would move to.
class DropMarker : public QWidget {
public:
    explicit DropMarker(QWidget* viewport) : QWidget(viewport) {
        setObjectName(QStringLiteral("dropMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = palette().color(QPalette::Highlight);
        if (height() <= kLine) {
            painter.fillRect(rect(), color);
            return;
        }
        painter.setPen(QPen(color, kLine));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

public:
    static constexpr int kLine = 2;
};

// What a single file dropped on a row becomes.
enum class DropConversion { None, Picture, Sound };

// The formats a drop converts, by extension and by their first bytes.
bool startsWith(const std::vector<std::uint8_t>& head, std::string_view magic) {
    return head.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), head.begin(),
                      [](char m, std::uint8_t b) { return std::uint8_t(m) == b; });
}
bool isForeignPicture(const std::string& extension, const std::vector<std::uint8_t>& head) {
    for (const char* e : {"png", "jpg", "jpeg", "jpe", "gif"})
        if (extension == e) return true;
    return startsWith(head, "\x89PNG") || startsWith(head, "\xFF\xD8\xFF") || startsWith(head, "GIF8");
}
bool isForeignSound(const std::string& extension, const std::vector<std::uint8_t>& head) {
    for (const char* e : {"flac", "ogg", "oga", "mp3"})
        if (extension == e) return true;
    // MP3: a tag, or straight away a frame header: its sync bits, and a
    // version, layer, bit rate and sample rate that are none of the reserved
    // values (few other files begin so).
    const bool frame = head.size() >= 3 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 &&
                       ((head[1] >> 3) & 3) != 1 && ((head[1] >> 1) & 3) != 0 && (head[2] >> 4) != 0xF &&
                       ((head[2] >> 2) & 3) != 3;
    return startsWith(head, "fLaC") || startsWith(head, "OggS") || startsWith(head, "ID3") || frame;
}

// A file whose name gives a type of the archive's (its own format or another
// one) replaces the entry as it is, as does anything that is not a picture
// on a BMP or PCX row or a sound on a WAV row. The file's head is read only
// for a row that could convert; one that cannot be read goes the raw way,
// whose refusal the user then sees.
DropConversion conversionFor(const std::string& rowType, const std::string& path) {
    const bool pictureRow = rowType == "BMP" || rowType == "PCX";
    if ((!pictureRow && rowType != "WAV") || vorlen::dat::typeTextFor(path) != "---")
        return DropConversion::None;
    std::vector<std::uint8_t> head(4);
    try {
        vorlen::ByteFile file = vorlen::ByteFile::openExisting(path);
        head.resize(file.readSomeAt(head.data(), head.size(), 0));
    } catch (const vorlen::Failure&) {
        return DropConversion::None;
    }
    const std::string extension = vorlen::dat::lowerAscii(vorlen::dat::extensionOf(path));
    if (pictureRow) return isForeignPicture(extension, head) ? DropConversion::Picture : DropConversion::None;
    return isForeignSound(extension, head) ? DropConversion::Sound : DropConversion::None;
}

QString channelsText(int channels) {
    if (channels == 1) return QStringLiteral("mono");
    if (channels == 2) return QString::fromUtf8("estéreo");
    return QStringLiteral("%1 canais").arg(channels);
}

QString sampleFormatText(vorlen::convert::SampleFormat format) {
    using vorlen::convert::SampleFormat;
    switch (format) {
        case SampleFormat::Pcm8:
            return QStringLiteral("PCM de 8 bits");
        case SampleFormat::Pcm16:
            return QStringLiteral("PCM de 16 bits");
        case SampleFormat::Pcm24:
            return QStringLiteral("PCM de 24 bits");
        case SampleFormat::Pcm32:
            return QStringLiteral("PCM de 32 bits");
        case SampleFormat::Float32:
            return QStringLiteral("ponto flutuante de 32 bits");
        case SampleFormat::Float64:
            return QStringLiteral("ponto flutuante de 64 bits");
        case SampleFormat::Other:
            break;
    }
    return QStringLiteral("o formato da entrada");
}

}  // namespace

void TForm1::wireDragAndDrop() {
    // Files come in from a file manager anywhere on the window; rows of
    // ListDAT go out to one, or to another place in the list, through the
    // lists' event filter.
    setAcceptDrops(true);
    ListDAT->viewport()->setAcceptDrops(true);
    dropMarker_ = new DropMarker(ListDAT->viewport());
}

bool TForm1::isOwnRowDrag(const QDropEvent* event) const {
    return draggedEntry_ >= 0 && event->source() == this;
}

int TForm1::movePositionAt(int from, const QPoint& at) const {
    // The gap the drop falls in, counted as the row below it; below the last
    // row it is the end of the list.
    const QModelIndex row = ListDAT->indexAt(at);
    int gap = table_.count();
    if (row.isValid()) gap = at.y() < ListDAT->visualRect(row).center().y() ? row.row() : row.row() + 1;
    // Taking the entry out first moves every gap below it up by one.
    return gap > from ? gap - 1 : gap;
}

void TForm1::showDropTarget(const QDropEvent* event) {
    const QPoint at = event->position().toPoint();
    QRect mark;
    if (isOwnRowDrag(event)) {
        const int to = movePositionAt(draggedEntry_, at);
        if (to != draggedEntry_) {
            // The line goes on the top of the row the entry will stand on,
            // or under it when it goes down.
            const QRect row = ListDAT->visualRect(modelDAT_->index(to));
            const int y = to > draggedEntry_ ? row.bottom() + 1 : row.top();
            mark = QRect(0, y - DropMarker::kLine / 2, ListDAT->viewport()->width(), DropMarker::kLine);
        }
    } else if (droppedFiles(event).size() == 1) {
        const QModelIndex row = ListDAT->indexAt(at);
        if (row.isValid()) mark = ListDAT->visualRect(row);
    }
    if (mark.isEmpty()) {
        dropMarker_->hide();
        return;
    }
    dropMarker_->setGeometry(mark);
    dropMarker_->show();
    dropMarker_->raise();
}

bool TForm1::followDropOnList(QEvent* event) {
    if (event->type() == QEvent::DragLeave) {
        dropMarker_->hide();
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const bool ownRow = isOwnRowDrag(drop);
    std::vector<std::string> paths = ownRow ? std::vector<std::string>{} : droppedFiles(drop);
    if (!ownRow && paths.empty()) {
        // Neither a row nor files: the window refuses it as well.
        dropMarker_->hide();
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    const QPoint at = drop->position().toPoint();
    if (event->type() != QEvent::Drop) {
        // Near the top or the bottom the list scrolls, one row per move, to
        // reach rows out of sight.
        QScrollBar* bar = ListDAT->verticalScrollBar();
        if (at.y() < kListRowHeight) bar->setValue(bar->value() - 1);
        if (at.y() >= ListDAT->viewport()->height() - kListRowHeight) bar->setValue(bar->value() + 1);
        showDropTarget(drop);
        return true;
    }
    dropMarker_->hide();
    // As on the window, the command runs once the drop has returned.
    if (ownRow) {
        const int from = draggedEntry_;
        const int to = movePositionAt(from, at);
        QTimer::singleShot(0, this, [this, from, to] { guarded([&] { moveEntry(from, to); }); });
        return true;
    }
    const int row = paths.size() == 1 ? ListDAT->indexAt(at).row() : -1;
    QTimer::singleShot(0, this, [this, row, paths = std::move(paths)] {
        guarded([&] {
            if (row >= 0)
                replaceEntry(row, paths.front());
            else
                dropFiles(paths);
        });
    });
    return true;
}

void TForm1::replaceEntry(int entry, const std::string& path) {
    const std::string type = table_.ListTipo().at(entry);
    const DropConversion conversion = whileBusy([&] { return conversionFor(type, path); });
    if (conversion == DropConversion::None) {
        showNotice(whileBusy([&] { return vorlen::replaceEntryFile(table_, entry, path); }));
        return;
    }
    // What the conversion came to, shown once the busy cursor is gone.
    struct Done {
        vorlen::Outcome outcome;
        vorlen::convert::Converted converted;
        std::optional<vorlen::convert::SoundVariant> variant;
    };
    const Done done = whileBusy([&]() -> Done {
        auto content = vorlen::entryContent(table_, entry);
        if (auto* refusal = std::get_if<vorlen::Outcome>(&content)) return {std::move(*refusal), {}, {}};
        auto file = vorlen::fileContent(path);
        if (auto* refusal = std::get_if<vorlen::Outcome>(&file)) return {std::move(*refusal), {}, {}};
        const auto& current = std::get<std::vector<std::uint8_t>>(content);
        const auto& bytes = std::get<std::vector<std::uint8_t>>(file);
        const vorlen::media::ConvertTable& convert = vorlen::media::converters();
        Done converted;
        if (conversion == DropConversion::Picture) {
            converted.converted = convert.pictureLike(bytes, current, {});
        } else {
            vorlen::convert::SoundOptions options;
            options.maxBytes = static_cast<std::uint64_t>(vorlen::dat::kMaxArchiveSize);
            converted.converted = convert.soundLike(bytes, current, options);
            converted.variant = convert.soundVariantOf(current);
        }
        if (!converted.converted) return converted;
        // A file of its own for each conversion: the entry comes from it
        // until the next Save, and another drop must not overwrite it.
        const std::string name =
            "convertido-" + std::to_string(++conversions_) + "." + vorlen::dat::lowerAscii(type);
        vorlen::AtomicFile out(scratch_.folder(), name);
        const std::vector<std::uint8_t>& result = converted.converted.bytes;
        out.file().write(result.data(), result.size());
        out.finish();
        out.commit();
        converted.outcome = vorlen::replaceEntryFileAs(table_, entry, scratch_.file(name),
                                                       vorlen::dat::typeCodeForText(type));
        return converted;
    });
    if (done.outcome) {
        showNotice(done.outcome);
        return;
    }
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(vorlen::fs::nameOf(path)));
    if (!done.converted) {
        dialogs_->showBox(BoxKind::Warning, QString::fromUtf8("Não foi possível converter %1: %2")
                                                .arg(fileName, QString::fromStdString(done.converted.error)));
        return;
    }
    // Told only when the entry holds something other than the file's content.
    const QString identifier = QString::fromUtf8(vorlen::cp1252ToUtf8(table_.ListDAT().at(entry)));
    if (done.converted.coloursMapped)
        dialogs_->showBox(
            BoxKind::Information,
            QString::fromUtf8("As cores de %1 foram ajustadas à paleta de %2.").arg(fileName, identifier));
    if (done.converted.soundResampled && done.variant)
        dialogs_->showBox(
            BoxKind::Information,
            QStringLiteral("O som de %1 foi convertido para %2 Hz, %3, %4.")
                .arg(fileName, QString::number(done.variant->sampleRate),
                     channelsText(done.variant->channels), sampleFormatText(done.variant->format)));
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
    vorlen::Outcome notice;
    {
        BusyCursor busy;
        for (const std::string& path : paths)
            if ((notice = vorlen::addFile(table_, path))) break;
    }
    showNotice(notice);
}

std::unique_ptr<QMimeData> TForm1::entryDragData(int entry) {
    // The drop may ask after the drag is over, and asks from inside the
    // platform's drag handling: a refusal or a failure is shown from the
    // event loop, never from there.
    return std::make_unique<EntryMimeData>([window = QPointer<TForm1>(this), entry]() -> QUrl {
        if (!window) return {};
        try {
            const vorlen::DragRequest request = vorlen::prepareDrag(window->table_, entry, window->scratch_);
            if (!request.notice) return localFileUrl(request.file);
            QTimer::singleShot(0, window, [window, notice = request.notice] { window->showNotice(notice); });
        } catch (...) {
            QTimer::singleShot(0, window, [window, failure = std::current_exception()] {
                window->guarded([&] { std::rethrow_exception(failure); });
            });
        }
        return {};
    });
}

void TForm1::dragEntry(int entry) {
    // Qt deletes the drag when it is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(entryDragData(entry).release());
    // Copy only: a move would have the file manager delete an added entry's
    // source. A drop between ListDAT's rows moves the entry all the same.
    const QScopedValueRollback<int> dragged(draggedEntry_, entry);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    dropMarker_->hide();
}
