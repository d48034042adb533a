#pragma once

// The main window's tests: one test class, its slots in several files by topic
// (named beside each group below), and the helpers they share.

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "AboutBox.h"
#include "ArchiveRead.h"
#include "ArchiveSave.h"
#include "Cp1252.h"
#include "Dialogs.h"
#include "EntryEdits.h"
#include "Failure.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "Notice.h"
#include "Product.h"
#include "TForm1.h"
#include "TForm1TestPeer.h"
#include "WindowCommands.h"

// Answers file dialogs from a queue and records every box instead of showing it.
// A dialog with typing queued runs for real, typed into from its modal loop.
class ScriptedDialogs : public Dialogs {
public:
    using Typing = std::function<void(QFileDialog&)>;
    struct Box {
        BoxKind kind;
        QString text;
        bool operator==(const Box&) const = default;
    };

    QList<std::optional<QString>> answers;
    QList<Typing> typing;
    QStringList asked;    // object names of the dialogs run
    QStringList offered;  // the name each dialog offered when it opened
    QList<Box> boxes;

    std::optional<QString> execFileDialog(QFileDialog& dialog) override {
        asked << dialog.objectName();
        offered << dialog.selectedFiles().value(0);
        if (!typing.isEmpty()) {
            QTimer::singleShot(0, &dialog, [&dialog, type = typing.takeFirst()] {
                type(dialog);
                if (dialog.isVisible()) dialog.reject();  // the typing went wrong; never hang
            });
            return QtDialogs().execFileDialog(dialog);
        }
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    }
    void showBox(BoxKind kind, const QString& text) override { boxes.push_back({kind, text}); }
};

inline QByteArray le16(int v) {
    QByteArray b;
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    return b;
}
inline QByteArray le32(qint64 v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
    return b;
}

// An archive laid out byte by byte: magic, reserved, count, rows, data.
inline QByteArray archiveOf(const QList<QPair<int, QByteArray>>& entries) {
    QByteArray out = "QuimbelDAT" + le16(0) + le16(int(entries.size()));
    qint64 offset = 14 + 5 * entries.size();
    for (const auto& [code, bytes] : entries) {
        out += char(code);
        out += le32(offset);
        offset += bytes.size();
    }
    for (const auto& entry : entries) out += entry.second;
    return out;
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QStringList rowsOf(const QListView* list) {
    QStringList rows;
    for (int i = 0; i < list->model()->rowCount(); ++i) rows << list->model()->index(i, 0).data().toString();
    return rows;
}

inline QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The row at the top of a list's view.
inline int firstShownRow(const QListView* list) {
    return list->indexAt(QPoint(1, 1)).row();
}

inline QList<int> firstShownRows(const TForm1TestPeer& ui) {
    return {firstShownRow(ui.ListDAT), firstShownRow(ui.ListTipo), firstShownRow(ui.ListTamanho)};
}

inline void turnWheel(QWidget* widget, int notches) {
    const QPointF at(widget->rect().center());
    QWheelEvent wheel(at, widget->mapToGlobal(at), {}, QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// What a message box was like when it showed.
struct ShownBox {
    QWindow* transientFor = nullptr;
    bool keptOnTop = false;
    bool focused = false;
    QPoint centre;
    QString text;
};

// Runs `command`, which shows a real message box, and answers it with OK.
inline ShownBox answerBox(const std::function<void()>& command) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // A transient counts as active with its parent; the box itself must be.
        const bool active = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
        shown = {box->windowHandle()->transientParent(),
                 box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                 active && QApplication::focusWidget() && QApplication::focusWidget()->window() == box,
                 box->geometry().center(), box->text()};
        box->buttons().first()->click();
    });
    command();
    return shown;
}

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // MainWindowTest.cpp: the fixture.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // MainWindowLayoutTest.cpp: the window as it is built.
    void startState();
    void layout_data();
    void layout();
    void frameAndFonts();
    void menus();
    void focusOrder();
    void screenReaderNames();

    // MainWindowListsTest.cpp: the three lists.
    void selectionFollowsListDAT();
    void popupKeepsSelection();
    void rowsFollowWithoutReset();
    void listsScrollTogether();
    void longRowsShowTheirStart();
    void renameInPlace_data();
    void renameInPlace();
    void moveWithKeys();

    // MainWindowCommandsTest.cpp: the commands and what they show.
    void mainRoadByteForByte();
    void failureShowsErrorBox();
    void warnings();
    void saveAsksAndCancelChangesNothing();
    void dialogsOfferLastName();
    void viewGoesThroughScratchFolder();
    void openFileGivenAtStart_data();
    void openFileGivenAtStart();
    void exitCommands_data();
    void exitCommands();

    // MainWindowDialogsTest.cpp: file dialogs, boxes, secondary windows.
    void fileDialogs_data();
    void fileDialogs();
    void completerGivesTheChosenFile();
    void qtTextsInPortuguese();
    void messageBoxes_data();
    void messageBoxes();
    void applicationTitleRule_data();
    void applicationTitleRule();
    void boxesInFrontAndCentred();
    void escapeHidesSecondaryWindows();
    void secondaryWindows();

    // MainWindowDragDropTest.cpp: drag and drop.
    void droppedFilesAreAddedInOrder();
    void droppedArchiveIsOpened();
    void namesThatAreNotUtf8KeepTheirBytes();
    void dragEntryOut();
    void dropOnRowReplaces();
    void gesturesSaveAsTheCoreWould();

    // MainWindowConvertTest.cpp: drops converted to the entry's variant, PCX viewed.
    void pictureDroppedOnBmpRowIsConverted();
    void soundDroppedOnWavRowIsConverted();
    void dropsThatStayRawOrAreRefused_data();
    void dropsThatStayRawOrAreRefused();
    void pcxEntryIsViewed();

private:
    void add(const QString& path);
    // Drags `data` in from another program and drops it on the main window;
    // false when the window refuses it on entry.
    bool dropOnWindow(const QMimeData& data);
    // The same over ListDAT's rows, at `at` in its viewport: enters, moves
    // there and drops unless told not to; false when the list refuses it.
    bool dragOverList(const QMimeData& data, QPoint at, bool drop = true);
    // F2 on ListDAT's selected row: its editor, open.
    QLineEdit* editSelected();
    void keyOnList(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(ui_->ListDAT, key, modifiers);
    }
    QPoint rowCentre(int row) const {
        return ui_->ListDAT->visualRect(ui_->ListDAT->model()->index(row, 0)).center();
    }
    void writeExample(const QString& name);
    QString file(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    TForm1* form_ = nullptr;
    std::optional<TForm1TestPeer> ui_;
    ScriptedDialogs* dialogs_ = nullptr;
    SecondaryWindows windows_;
    QString startFolder_;
};
