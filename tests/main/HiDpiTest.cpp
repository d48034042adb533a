// The five windows on a screen with a scale factor (VORLEN_TEST_SCALE, set by
// CTest beside QT_SCALE_FACTOR or the screen's own dots per inch): the
// layout's sizes and positions are logical pixels, so every window keeps them
// and its proportions, and is drawn with `scale` device pixels to each.

#include <QAbstractButton>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "AboutBox.h"
#include "Dialogs.h"
#include "FormAjuda.h"
#include "FormFigura.h"
#include "FormInfo.h"
#include "MediaPlayerBar.h"
#include "TForm1.h"
#include "TForm1TestPeer.h"

namespace {

// Fails the test on any box: none of these commands may fail.
class NoBoxes : public Dialogs {
public:
    std::optional<QString> execFileDialog(QFileDialog&) override { return std::nullopt; }
    void showBox(BoxKind, const QString& text) override { QFAIL(qPrintable("box shown: " + text)); }
};

QSize scaled(QSize logical, qreal scale) {
    return {qRound(logical.width() * scale), qRound(logical.height() * scale)};
}

QString nameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

// Every visible widget inside `window`, the window first.
QList<QWidget*> shownWidgets(QWidget* window) {
    QList<QWidget*> shown{window};
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isVisibleTo(window) && !child->isWindow()) shown << child;
    return shown;
}

// Where a widget draws: a picture control only where its picture lies (the
// About box's logo control reaches a pixel under the product name, with
// nothing of the logo there), any other its whole rectangle.
QRect drawnRect(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label || label->pixmap().isNull()) return widget->geometry();
    const QRect picture(label->contentsRect().topLeft(), label->pixmap().deviceIndependentSize().toSize());
    return picture.translated(widget->pos()) & widget->geometry();
}

// A picture of distinct colours in a checker of single pixels, so that any
// pixel the screen drops, doubles wrongly or blends shows.
QImage checker(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 0) : qRgb(0, (x * 5) % 256, (y * 7) % 256));
    return image;
}

// A tenth of a second of 8-bit mono silence as a wave file.
bool writeSilence(const QString& path) {
    constexpr quint32 kRate = 8000, kBytes = kRate / 10;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + kBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << kRate << kRate << quint16(1) << quint16(8);
    out.writeRawData("data", 4);
    out << kBytes;
    bytes.append(QByteArray(kBytes, char(0x80)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class HiDpiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void screenScale();
    void windows_data();
    void windows();
    void pictureTakesScaledPixels();
    void playerLayout();

private:
    void showAll();
    // The checks every window passes: device pixels, containment, overlap, text.
    void checkWindow(QWidget* window, QSize clientSize);

    qreal scale_ = 1;
    QTemporaryDir dir_;
    QString startFolder_;
    TForm1* form_ = nullptr;
    SecondaryWindows windows_;
    QImage picture_;
};

void HiDpiTest::initTestCase() {
    bool ok = false;
    scale_ = qEnvironmentVariable("VORLEN_TEST_SCALE", QStringLiteral("1")).toDouble(&ok);
    QVERIFY(ok);
    QVERIFY(dir_.isValid());
    startFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arial"});

    // The program's own help text, as the user reads it.
    QVERIFY(QFile::copy(QStringLiteral(VORLEN_HELP_TEXT), dir_.filePath(QStringLiteral("help.txt"))));
    picture_ = checker(200, 100);
    QVERIFY(picture_.save(dir_.filePath(QStringLiteral("quadro.bmp")), "BMP"));

    form_ = new TForm1(std::make_unique<NoBoxes>());
    windows_ = {new TAboutBox, new TFormFigura, new TFormInfo, new TFormAjuda};
    form_->useWindows(windows_);
    showAll();
}

void HiDpiTest::cleanupTestCase() {
    delete form_;
    delete windows_.FormAjuda;
    delete windows_.FormInfo;
    delete windows_.FormFigura;
    delete windows_.AboutBox;
    QDir::setCurrent(startFolder_);
}

// Every window shown by its own command, the main window holding a few rows.
void HiDpiTest::showAll() {
    const std::string bmp = QFile::encodeName(dir_.filePath(QStringLiteral("quadro.bmp"))).toStdString();
    const TForm1TestPeer ui(*form_);
    ui.table().appendAdded(bmp, "QUADRO_BMP", "BMP", 60054);
    ui.table().appendAdded("/x/tema.mid", "TEMA_MID", "MID", 8412);
    ui.table().appendAdded("/x/fase1.map", "FASE1_MAP", "---", 4096);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    selectRow(ui.ListDAT, 0);
    ui.BtnVer->click();
    ui.MenuArquivoInfo->trigger();
    ui.MenuAjudaInstrucoes->trigger();
    ui.MenuAjudaSobre->trigger();
    for (QWidget* window :
         {static_cast<QWidget*>(windows_.AboutBox), static_cast<QWidget*>(windows_.FormFigura),
          static_cast<QWidget*>(windows_.FormInfo), static_cast<QWidget*>(windows_.FormAjuda)})
        QVERIFY(QTest::qWaitForWindowExposed(window));
}

void HiDpiTest::screenScale() {
    QCOMPARE(form_->screen()->devicePixelRatio(), scale_);
    QCOMPARE(qApp->devicePixelRatio(), scale_);
    // Fonts are asked for in logical pixels too: the text grows with the rest.
    QCOMPARE(form_->font().pixelSize(), 13);
    QCOMPARE(QFontInfo(form_->font()).pixelSize(), 13);
    QCOMPARE(TForm1TestPeer(*form_).Label1->font().pixelSize(), 23);
}

void HiDpiTest::windows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("client");
    QTest::newRow("main window") << "Form1" << QSize(632, 424);
    // A 200 x 100 picture: 240 x 203 outer, less the frame.
    QTest::newRow("viewer") << "FormFigura" << QSize(232, 171);
    QTest::newRow("information") << "FormInfo" << QSize(392, 274);
    QTest::newRow("help") << "FormAjuda" << QSize(592, 543);
    QTest::newRow("about") << "AboutBox" << QSize(367, 262);
}

void HiDpiTest::windows() {
    QFETCH(QString, window);
    QFETCH(QSize, client);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == window) shown = w;
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    checkWindow(shown, client);
}

void HiDpiTest::checkWindow(QWidget* window, QSize clientSize) {
    const auto* main = qobject_cast<QMainWindow*>(window);
    QCOMPARE(main ? main->centralWidget()->size() : window->size(), clientSize);
    QCOMPARE(window->devicePixelRatio(), scale_);

    const QPixmap shot = window->grab();
    QCOMPARE(shot.devicePixelRatio(), scale_);
    QCOMPARE(shot.size(), scaled(window->size(), scale_));

    const QList<QWidget*> shown = shownWidgets(window);
    for (QWidget* widget : shown) {
        const QString name = nameOf(widget);
        if (widget != window) {
            // Inside its parent, but for the help list, which the layout
            // lets run a pixel or two past the window's edges.
            const QRect parent = widget->parentWidget()->rect();
            if (name != QLatin1String("ListBox1"))
                QVERIFY2(parent.contains(widget->geometry()), qPrintable(name + " outside its parent"));
            for (QWidget* sibling : shown)
                if (sibling != widget && sibling->parentWidget() == widget->parentWidget())
                    QVERIFY2(!drawnRect(sibling).intersects(drawnRect(widget)),
                             qPrintable(name + " overlaps " + nameOf(sibling)));
        }
        // Text shown whole: nothing elided or cut.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            QVERIFY2(
                label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height(),
                qPrintable(name + " cuts its text"));
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect text = button->fontMetrics().boundingRect(button->text());
            QVERIFY2(text.width() <= room.width() && text.height() <= room.height(),
                     qPrintable(name + " cuts its caption"));
        }
    }
}

// The picture is shown at its own size in logical pixels: each of its pixels
// fills scale x scale device pixels, drawn crisp, not blended with its neighbours.
void HiDpiTest::pictureTakesScaledPixels() {
    TFormFigura* viewer = windows_.FormFigura;
    QCOMPARE(viewer->Image1->size(), picture_.size());
    const QImage shot = viewer->Image1->grab().toImage();
    QCOMPARE(shot.size(), scaled(picture_.size(), scale_));
    for (int y = 0; y < picture_.height(); ++y)
        for (int x = 0; x < picture_.width(); ++x) {
            const QPoint centre(int(std::floor((x + 0.5) * scale_)), int(std::floor((y + 0.5) * scale_)));
            if (shot.pixel(centre) != picture_.pixel(x, y))
                QFAIL(qPrintable(
                    QStringLiteral("picture pixel %1,%2 is drawn as %3, not %4")
                        .arg(x)
                        .arg(y)
                        .arg(QColor(shot.pixel(centre)).name(), QColor(picture_.pixel(x, y)).name())));
        }
}

// The viewer's other layout: the player bar and its button.
void HiDpiTest::playerLayout() {
    const QString wave = dir_.filePath(QStringLiteral("som.wav"));
    QVERIFY(writeSilence(wave));
    windows_.FormFigura->showMedia(QFile::encodeName(wave).toStdString(), "SOM_WAV");
    QVERIFY(windows_.FormFigura->MediaPlayer1->isVisible());
    checkWindow(windows_.FormFigura, QSize(332, 103));
}

QTEST_MAIN(HiDpiTest)
#include "HiDpiTest.moc"
