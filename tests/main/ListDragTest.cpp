// Rows of ListDAT dragged with the platform's own drag and drop, which runs
// a loop of its own that the offscreen platform does not have: this program
// runs on an X server (see under-xvfb), the mouse driven through the window
// as the server would deliver it.

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <optional>

#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "Dialogs.h"
#include "EntryEdits.h"
#include "TForm1.h"
#include "TForm1TestPeer.h"

namespace {

// Records every box instead of showing it; no file dialog is asked for.
class BoxRecorder : public Dialogs {
public:
    QStringList boxes;
    std::optional<QString> execFileDialog(QFileDialog&) override { return std::nullopt; }
    void showBox(BoxKind, const QString& text) override { boxes << text; }
};

// Another program's window that takes files, as a file manager does.
class FileTaker : public QWidget {
public:
    FileTaker() { setAcceptDrops(true); }
    QList<QUrl> taken;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        taken = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

QStringList rowsOf(const QListView* list) {
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i) rows << list->model()->index(i, 0).data().toString();
    return rows;
}

}  // namespace

class ListDragTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowDraggedInTheListMoves();

private:
    // Presses on ListDAT's row `row`, drags through `path` (global
    // positions) and lets go at its end, after `beforeRelease`; returns once
    // the drag is over.
    void drag(int row, const QList<QPoint>& path, const std::function<void()>& beforeRelease = {});
    QPoint global(int row, double height) const;
    QString file(const QString& name) const { return dir_->filePath(name); }
    QStringList scratchFiles() const;

    std::unique_ptr<QTemporaryDir> dir_;
    TForm1* form_ = nullptr;
    std::optional<TForm1TestPeer> ui_;
    BoxRecorder* boxes_ = nullptr;
};

void ListDragTest::init() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto dialogs = std::make_unique<BoxRecorder>();
    boxes_ = dialogs.get();
    form_ = new TForm1(std::move(dialogs));
    ui_.emplace(*form_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
}

void ListDragTest::cleanup() {
    ui_.reset();
    delete form_;
    form_ = nullptr;
    dir_.reset();
}

// The point at `height` (0 top, 1 bottom) of a row of ListDAT, on the screen.
QPoint ListDragTest::global(int row, double height) const {
    const QRect rect = ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(row, 0));
    const QPoint at(rect.center().x(), rect.top() + int(height * (rect.height() - 1)));
    return ui_->ListDAT->viewport()->mapToGlobal(at);
}

void ListDragTest::drag(int row, const QList<QPoint>& path, const std::function<void()>& beforeRelease) {
    QWindow* window = form_->windowHandle();
    auto local = [window](const QPoint& global) { return window->mapFromGlobal(global); };
    const QPoint start = global(row, 0.5);
    // Where the drag starts, the server's pointer is too: the drag asks it.
    QCursor::setPos(start);
    QTest::qWait(50);
    QTest::mousePress(window, Qt::LeftButton, {}, local(start));
    // The drag runs its own loop from the move that starts it; the rest of
    // the gesture is driven from inside that loop.
    QTimer::singleShot(100, window, [window, local, path, beforeRelease] {
        for (const QPoint& at : path) {
            QTest::mouseMove(window, local(at));
            QTest::qWait(50);
        }
        if (beforeRelease) beforeRelease();
        QTest::mouseRelease(window, Qt::LeftButton, {}, local(path.last()));
    });
    QTest::mouseMove(window, local(start + QPoint(0, QApplication::startDragDistance() + 2)));
}

QStringList ListDragTest::scratchFiles() const {
    QStringList out;
    for (QDirIterator it(QString::fromStdString(ui_->scratch().path()), QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        out << QFileInfo(it.next()).fileName();
    return out;
}

void ListDragTest::rowDraggedInTheListMoves() {
    const QByteArray bytes[] = {"BM\x01", "texto", "RIFF"};
    QByteArray archive = "QuimbelDAT" + QByteArray("\0\0\x03\0", 4);
    const int codes[] = {2, 0, 4};
    int offset = 14 + 5 * 3;
    for (int i = 0; i < 3; ++i) {
        archive += char(codes[i]);
        for (int b = 0; b < 4; ++b) archive += char((offset >> (8 * b)) & 0xff);
        offset += int(bytes[i].size());
    }
    for (const QByteArray& entry : bytes) archive += entry;
    for (const QString& name : QStringList{"dados", "ref"}) {
        writeFile(file(name + ".dat"), archive);
        writeFile(file(name + ".inc"), "LOGO_BMP\r\nLEIAME\r\nSOM_WAV\r\n");
    }
    writeFile(file("a.bmp"), "BM");
    form_->openFromCommandLine({file("dados.dat").toStdString()});
    ui_->dropFiles({file("a.bmp").toStdString()});
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME", "SOM_WAV", "A_BMP"}));

    // Down: let go on the lower half of row 2, so the entry comes after it;
    // a line under that row shows where it goes.
    QWidget* viewport = ui_->ListDAT->viewport();
    auto* marker = viewport->findChild<QWidget*>("dropMarker");
    QVERIFY(marker);
    QRect shown;
    drag(0, {global(1, 0.5), global(2, 0.8)},
         [&] { shown = marker->isVisible() ? marker->geometry() : QRect(); });
    const QRect row2 = ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(2, 0));
    QCOMPARE(shown, QRect(0, row2.bottom(), viewport->width(), 2));
    QTRY_COMPARE(rowsOf(ui_->ListDAT), QStringList({"LEIAME", "SOM_WAV", "LOGO_BMP", "A_BMP"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"---", "WAV", "BMP", "BMP"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({"5", "4", "3", "2"}));
    QCOMPARE(selectedRow(ui_->ListDAT), 2);
    QTRY_COMPARE(selectedRow(ui_->ListTamanho), 2);
    QVERIFY(!marker->isVisible());
    // A drag that ends in the list copies nothing out of the archive.
    QCOMPARE(scratchFiles(), QStringList());

    // Up: the added entry, onto the upper half of row 0.
    drag(3, {global(2, 0.5), global(0, 0.2)});
    QTRY_COMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP", "LEIAME", "SOM_WAV", "LOGO_BMP"}));
    QCOMPARE(selectedRow(ui_->ListDAT), 0);
    QVERIFY(boxes_->boxes.isEmpty());

    // Out of the window, onto another program's: that one gets the file.
    FileTaker taker;
    taker.setGeometry(20, 20, 200, 200);
    taker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&taker));
    const QPoint inTaker = taker.mapToGlobal(QPoint(100, 100));
    drag(3, {global(3, 0.5) + QPoint(0, 40), inTaker});
    QTRY_COMPARE(taker.taken.size(), 1);
    QCOMPARE(readAll(taker.taken.first().toLocalFile()), QByteArray("BM\x01"));
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"A_BMP", "LEIAME", "SOM_WAV", "LOGO_BMP"}));

    // Saved, the pair is the one the core's moves give.
    ui_->MenuArquivoSalvar->trigger();
    vorlen::EntryTable table;
    const std::string ref = file("ref.dat").toStdString();
    QVERIFY(!vorlen::openArchive(table, ref));
    QVERIFY(!vorlen::addFile(table, file("a.bmp").toStdString()));
    QVERIFY(!vorlen::moveEntryTo(table, 0, 2));
    QVERIFY(!vorlen::moveEntryTo(table, 3, 0));
    QVERIFY(!vorlen::SalvaArquivo(table, ref, ref));
    QCOMPARE(readAll(file("dados.dat")), readAll(file("ref.dat")));
    QCOMPARE(readAll(file("dados.inc")), readAll(file("ref.inc")));
    QCOMPARE(readAll(file("dados.inc")), QByteArray("A_BMP\r\nLEIAME\r\nSOM_WAV\r\nLOGO_BMP\r\n"));
    QVERIFY(boxes_->boxes.isEmpty());
}

QTEST_MAIN(ListDragTest)
#include "ListDragTest.moc"
