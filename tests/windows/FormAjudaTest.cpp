/*
 * Runs the help window against small text files written to a temporary folder, which is the
 * working folder for the whole run. Ajuda() chains the three steps of a help command: find the
 * file, read its lines, show them in the list. The data-driven slot pins how bytes become rows,
 * and the later ones check that a second file reuses the window and that a missing one leaves it
 * alone. The files stay in the shared folder between slots, so a slot writes the ones it reads
 * before using them.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "Failure.h"
#include "FormAjuda.h"
#include "HelpFiles.h"
#include "TextLines.h"

namespace {

// Collects the row texts from top to bottom, so a comparison checks order and number as well as
// content.
QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Replaces a file left by an earlier slot, since WriteOnly truncates it. A failed check here
// leaves only this helper; the test is marked as failed but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What the help commands do: find the file, read its lines, show them.
void Ajuda(TFormAjuda& form, const std::string& name) {
    // The lines are read before showLines() is entered, so a Failure from reading leaves the form
    // untouched.
    form.showLines(vorlen::readTextLines(helpFilePath(name)));
}

}  // namespace

class FormAjudaTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString previousFolder_;

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        // The lookup tries the working folder first, so plain names such as "help.txt" resolve to
        // the files written here.
        QVERIFY(QDir::setCurrent(folder_.path()));
    }
    // Moves out of the temporary folder before folder_ is destroyed and removes it.
    void cleanupTestCase() { QDir::setCurrent(previousFolder_); }

    void layout() {
        TFormAjuda form;
        QCOMPARE(form.windowTitle(), QString("Ajuda"));
        QCOMPARE(form.minimumSize(), QSize(592, 543));
        QCOMPARE(form.maximumSize(), QSize(592, 543));
        QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form.isHidden());

        const QListWidget* list = form.ListBox1;
        QCOMPARE(list->geometry(), QRect(0, 0, 593, 545));
        QCOMPARE(list->font().family(), QString("Courier New"));
        QCOMPARE(list->font().pixelSize(), 13);
        QVERIFY(list->font().bold());
        QCOMPARE(list->palette().color(QPalette::Text), QColor(Qt::black));
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!list->isSortingEnabled());
        QVERIFY(!list->wordWrap());
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // The middle line is far wider than the list. With wrapping off its row must stay 16
        // pixels high, like a short one.
        form.showLines({"primeira", std::string(300, 'x'), "terceira"});
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 16);
        QCOMPARE(list->visualItemRect(list->item(1)).height(), 16);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("CR LF lines, in order")
            << QByteArray("um\r\ndois\r\n\r\ntres\r\n") << QStringList{"um", "dois", "", "tres"};
        QTest::newRow("last line without its end") << QByteArray("um\r\ndois") << QStringList{"um", "dois"};
        // Only CR LF separates rows, so the line feeds stay inside a single row.
        QTest::newRow("LF alone is no line end")
            << QByteArray("um\ndois\ntres\n") << QStringList{"um\ndois\ntres\n"};
        // The cut falls in mid-line: "do" is kept as the last row, while "is" and the whole line
        // "tres" are dropped.
        QTest::newRow("Ctrl-Z ends the text")
            << QByteArray("um\r\ndo\x1Ais\r\ntres\r\n") << QStringList{"um", "do"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("Ctrl-Z first") << QByteArray("\x1Aum\r\n") << QStringList{};
        // The "e" after \xF5 is written as \x65 because a hex escape takes as many hex digits as
        // follow, and a plain "e" would be read as part of it.
        QTest::newRow("Windows-1252 text, markup kept as text")
            << QByteArray("Instru\xE7\xF5\x65s \x80 <b>x</b>\r\n")
            << QStringList{QString::fromUtf8("Instruções € <b>x</b>")};
    }

    void lines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        writeFile("help.txt", bytes);
        TFormAjuda form;
        // Gives the list a row to lose, so the empty-file cases prove that old rows are cleared.
        form.showLines({"linha antiga"});
        Ajuda(form, "help.txt");
        QCOMPARE(rows(form.ListBox1), expected);
        // The caption is the same whichever file is shown, so it is expected for help.txt too.
        QCOMPARE(form.windowTitle(), QString("Ajuda - Formato DAT"));
        QVERIFY(form.isVisible());
    }

    void secondFileReplacesRowsInTheSameWindow() {
        writeFile("help.txt", "instrucoes 1\r\ninstrucoes 2\r\ninstrucoes 3\r\n");
        writeFile("dat.txt", "formato\r\n");
        TFormAjuda form;
        Ajuda(form, "help.txt");
        QCOMPARE(form.frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
        // Moved off the centre, so that a second centring would show up in the position check
        // below.
        form.move(30, 40);
        const auto windows = QApplication::topLevelWidgets().size();
        Ajuda(form, "dat.txt");
        QCOMPARE(rows(form.ListBox1), QStringList{"formato"});
        QCOMPARE(form.windowTitle(), QString("Ajuda - Formato DAT"));
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCOMPARE(form.pos(), QPoint(30, 40));
    }

    // A missing file is reported and nothing in the window changes, whether
    // it was hidden or shown.
    void missingFileLeavesTheWindowAsItWas() {
        writeFile("help.txt", "antes\r\n");
        for (const bool shown : {false, true}) {
            TFormAjuda form;
            Ajuda(form, "help.txt");
            // The first Ajuda() has shown the window, so the hidden case is reached by closing it.
            if (!shown) form.close();
            const QString title = form.windowTitle();
            try {
                // The lookup returns the bare name when no folder has the file; the reading step
                // then throws.
                Ajuda(form, "sumiu.txt");
                QFAIL("a missing help file must fail");
            } catch (const vorlen::Failure& failure) {
                QCOMPARE(failure.message(), std::string("File not found"));
            }
            QCOMPARE(rows(form.ListBox1), QStringList{"antes"});
            QCOMPARE(form.windowTitle(), title);
            QCOMPARE(form.isVisible(), shown);
        }
    }
};

QTEST_MAIN(FormAjudaTest)
#include "FormAjudaTest.moc"
