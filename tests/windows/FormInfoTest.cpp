/*
 * Checks the archive information window: its fixed layout, the five lines of figures, and its
 * reuse. The figures slot goes the whole way from an entry table through archiveFigures() to the
 * label texts, so it covers the arithmetic and the wording together. The other slots fill an
 * ArchiveFigures by hand, as they need only a name or a count. In the last slot one window is
 * shown, moved, refreshed, closed and shown again, and the order of those steps matters to its
 * checks.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <cstdint>

#include "EntryTable.h"
#include "FormInfo.h"
#include "WindowCommands.h"

namespace {

// Lists the texts in label order, from the file name down to the total size, which is the order of
// the expected lists.
QStringList labelTexts(const TFormInfo& form) {
    QStringList texts;
    for (const QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label5})
        texts << label->text();
    return texts;
}

// Counts the information windows that exist, hidden ones included, and skips other top-level
// widgets. A closed window therefore still counts as long as it was not destroyed.
int topLevelCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TFormInfo*>(widget)) ++count;
    return count;
}

}  // namespace

class FormInfoTest : public QObject {
    Q_OBJECT

private slots:
    void layout() {
        TFormInfo form;
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Informações do Arquivo"));
        QCOMPARE(form.minimumSize(), QSize(392, 274));
        QCOMPARE(form.maximumSize(), QSize(392, 274));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form.isHidden());

        // The labels are 40 pixels apart, from 24 down to 184, with the button below them at 224.
        const int tops[] = {24, 64, 104, 144, 184};
        const QList<QLabel*> labels{form.Label1, form.Label2, form.Label3, form.Label4, form.Label5};
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(labels[i]->pos(), QPoint(16, tops[i]));
            QCOMPARE(labels[i]->font().family(), QString("Courier New"));
            QCOMPARE(labels[i]->font().pixelSize(), 17);
            QVERIFY(labels[i]->font().bold());
            QCOMPARE(labels[i]->textFormat(), Qt::PlainText);
        }
        QCOMPARE(form.BtnFechar->text(), QString("Fechar"));
        QCOMPARE(form.BtnFechar->geometry(), QRect(152, 224, 97, 33));

        QList<QWidget*> focusable;
        // Labels must not take the focus, so the close button is the only widget the keyboard can
        // reach.
        for (QWidget* child : form.findChildren<QWidget*>())
            if (child->focusPolicy() != Qt::NoFocus) focusable << child;
        QCOMPARE(focusable, QList<QWidget*>{form.BtnFechar});
    }

    // The expected header size is 14 bytes plus 5 for each entry: 14 for none, 19 for one, 24 for
    // two, 29 for three. The total is the header plus the sum of the sizes, so three entries of
    // 100, 200 and 300 give 600 and 29 + 600 = 629.
    void figures_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("expected");
        const QString head = QString::fromUtf8("Tamanho do Cabeçalho: ");
        QTest::newRow("empty table at start")
            << "Nenhum.dat" << QStringList{}
            << QStringList{"Nome do Arquivo: Nenhum.dat", "Total de Arquivos: 0", head + "14",
                           "Tamanho dos Arquivos: 0", "Tamanho Total: 14"};
        // The dot in the folder name must not confuse the split: only the part after the last
        // slash is shown.
        QTest::newRow("three entries, dotted folder")
            << "/jogos.v2/SONS.DAT" << QStringList{"100", "200", "300"}
            << QStringList{"Nome do Arquivo: SONS.DAT", "Total de Arquivos: 3", head + "29",
                           "Tamanho dos Arquivos: 600", "Tamanho Total: 629"};
        QTest::newRow("accented name")
            << QString::fromUtf8("/tmp/Ação.dat") << QStringList{"0"}
            << QStringList{QString::fromUtf8("Nome do Arquivo: Ação.dat"), "Total de Arquivos: 1",
                           head + "19", "Tamanho dos Arquivos: 0", "Tamanho Total: 19"};
        // Sums past 32 bits show their true value, never a wrapped one.
        QTest::newRow("beyond 32 bits")
            << "/a/GRANDE.DAT" << QStringList{"2147483647", "2147483647"}
            << QStringList{"Nome do Arquivo: GRANDE.DAT", "Total de Arquivos: 2", head + "24",
                           "Tamanho dos Arquivos: 4294967294", "Tamanho Total: 4294967318"};
        // A negative size is summed as it stands and not clamped: one entry gives a header of 19,
        // and 19 - 5 = 14.
        QTest::newRow("negative size from a malformed archive")
            << "X.DAT" << QStringList{"-5"}
            << QStringList{"Nome do Arquivo: X.DAT", "Total de Arquivos: 1", head + "19",
                           "Tamanho dos Arquivos: -5", "Tamanho Total: 14"};
    }

    void figures() {
        QFETCH(QString, archive);
        QFETCH(QStringList, sizes);
        QFETCH(QStringList, expected);
        std::vector<std::int64_t> sizeValues;
        // The sizes travel through the data table as decimal text and are parsed as 64-bit
        // numbers, which leaves room for sums beyond 32 bits.
        for (const QString& size : sizes) sizeValues.push_back(size.toLongLong());
        // Only the number of entries and their sizes matter to the figures, so the entries share
        // one id and one type. The lists are kept as long as the list of sizes.
        const std::vector<std::string> ids(sizeValues.size(), "ID"), types(sizeValues.size(), "---");
        vorlen::EntryTable table;
        table.adoptOpened(archive.toStdString(), ids, types, sizeValues, {});

        TFormInfo form;
        form.showFigures(vorlen::archiveFigures(table));
        QCOMPARE(labelTexts(form), expected);
        QVERIFY(form.isVisible());
        // Each label takes the width of its new text.
        QCOMPARE(form.Label1->width(), form.Label1->sizeHint().width());
        QCOMPARE(form.Label1->height(), 20);
    }

    void fileNameIsPlainText() {
        TFormInfo form;
        vorlen::ArchiveFigures figures;
        // With automatic text format a label would take this name for rich text and hide the tags.
        figures.fileName = "<b>x</b>.dat";
        form.showFigures(figures);
        QCOMPARE(form.Label1->text(), QString("Nome do Arquivo: <b>x</b>.dat"));
        QCOMPARE(form.Label1->textFormat(), Qt::PlainText);
    }

    // A second command refreshes the same window in place; closing only hides
    // it, and it comes back where it was.
    void oneWindowShownAgainInPlace() {
        TFormInfo form;
        vorlen::ArchiveFigures figures;
        figures.fileName = "A.DAT";
        form.showFigures(figures);
        // Has to precede move(), since centring belongs to the first showing only.
        QCOMPARE(form.frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
        // Taken while the window exists, so the later comparisons catch both a second window and a
        // destroyed one.
        const int before = topLevelCount();
        form.move(40, 50);

        // Two fields change, so the refresh is seen in more than one label.
        figures.fileName = "B.DAT";
        figures.entries = 7;
        form.showFigures(figures);
        QCOMPARE(topLevelCount(), before);
        QCOMPARE(form.Label1->text(), QString("Nome do Arquivo: B.DAT"));
        QCOMPARE(form.Label2->text(), QString("Total de Arquivos: 7"));

        QTest::mouseClick(form.BtnFechar, Qt::LeftButton);
        QVERIFY(form.isHidden());
        // The hidden window must still exist here, or the next showing could not keep its
        // position.
        QCOMPARE(topLevelCount(), before);

        form.showFigures(figures);
        QVERIFY(form.isVisible());
        QCOMPARE(form.pos(), QPoint(40, 50));
    }
};

QTEST_MAIN(FormInfoTest)
#include "FormInfoTest.moc"
