/*
 * Checks the about box through its public widgets: fixed size and flags, where the widgets sit,
 * the texts, the built-in logo and icon, and how the box closes. The slots share no state. Those
 * that need a box make their own, which stays hidden until showAbout(), so layout() can check it
 * unshown while the others show it first. The last slot takes one box through show, move, show,
 * close and show, and expects the moved position to last.
 */
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "AboutBox.h"
#include "Product.h"

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void layout() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QString("Sobre"));
        // Equal minimum and maximum sizes are what keep the box from being resized, so both must
        // change together.
        QCOMPARE(box.minimumSize(), QSize(367, 262));
        QCOMPARE(box.maximumSize(), QSize(367, 262));
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The mask joins two bits, so this passes only when both are clear.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(box.isHidden());
        QCOMPARE(box.font().family(), QString("MS Sans Serif"));
        QCOMPARE(box.font().pixelSize(), 14);

        QCOMPARE(box.Panel1->parentWidget(), &box);
        QCOMPARE(box.Panel1->geometry(), QRect(10, 10, 346, 198));
        QCOMPARE(box.ProgramIcon->parentWidget(), box.Panel1);
        // The label is 303 x 111 for a 300 x 100 bitmap. Unscaled and aligned to the top left, the
        // bitmap leaves 3 pixels free at the right and 11 at the bottom.
        QCOMPARE(box.ProgramIcon->geometry(), QRect(23, 14, 303, 111));
        QCOMPARE(box.ProgramIcon->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QVERIFY(!box.ProgramIcon->hasScaledContents());
        QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(300, 100));

        QCOMPARE(box.OKButton->parentWidget(), &box);
        QCOMPARE(box.OKButton->text(), QString("OK"));
        QCOMPARE(box.OKButton->geometry(), QRect(137, 222, 92, 30));
        QVERIFY(box.OKButton->isDefault());
        // Gathers the descendants at any depth that can take the focus. A label that accepted it
        // would make the list longer than the one button.
        QList<QWidget*> focusable;
        for (QWidget* child : box.findChildren<QWidget*>())
            if (child->focusPolicy() != Qt::NoFocus) focusable << child;
        QCOMPARE(focusable, QList<QWidget*>{box.OKButton});
    }

    void texts() {
        TAboutBox box;
        box.showAbout();
        QVERIFY(box.isVisible());
        struct Expected {
            QLabel* label;
            QPoint position;
            QString text;
        };
        const Expected expected[] = {
            {box.ProductName, {68, 124}, "Vorlen"},
            {box.Version, {100, 145}, QString::fromUtf8("Versão 0.9 - Março 1999")},
            {box.Copyright, {66, 170}, QString::fromUtf8(vorlen::product::kMakerNotice)},
        };
        for (const Expected& e : expected) {
            QCOMPARE(e.label->parentWidget(), box.Panel1);
            QCOMPARE(e.label->text(), e.text);
            QCOMPARE(e.label->pos(), e.position);
            QCOMPARE(e.label->height(), 16);
            // The width must follow the text, so a changed string changes the label's width but
            // not its place.
            QCOMPARE(e.label->width(), e.label->sizeHint().width());
        }
    }

    // The logo is a 300 x 100 bitmap with a 256-colour palette, built into the program.
    void logo() {
        QFile file(":/vorlen/logo.bmp");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("BM"));
        // Offset 28 is 14 bytes of file header plus 14 bytes into the DIB header, where the 16-bit
        // depth is stored.
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(8));  // bits per pixel
        const QImage image = QImage::fromData(bytes, "BMP");
        QCOMPARE(image.size(), QSize(300, 100));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QCOMPARE(image.colorCount(), 256);

        const QIcon icon = vorlenIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(64, 64).isNull());
    }

    void enterCloses() {
        TAboutBox box;
        box.showAbout();
        QTest::keyClick(box.OKButton, Qt::Key_Return);
        QVERIFY(box.isHidden());
        box.showAbout();
        // Key_Return is the main key and Key_Enter the keypad's, so both are tried, with the box
        // shown again in between.
        QTest::keyClick(box.OKButton, Qt::Key_Enter);
        QVERIFY(box.isHidden());
    }

    void secondAboutShowsTheSameBox() {
        TAboutBox box;
        box.showAbout();
        // Must come before move(), as only the first showing centres the box.
        QCOMPARE(box.frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
        box.move(70, 80);
        // Counted with the box already shown, so a second window made by showAbout() would raise
        // the number.
        const auto windows = QApplication::topLevelWidgets().size();
        box.showAbout();
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QTest::mouseClick(box.OKButton, Qt::LeftButton);
        QVERIFY(box.isHidden());
        box.showAbout();
        QVERIFY(box.isVisible());
        QCOMPARE(box.pos(), QPoint(70, 80));
        QCOMPARE(box.ProductName->text(), QString("Vorlen"));
    }
};

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
