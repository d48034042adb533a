// The entry viewer window and its player bar, on the offscreen platform.

#include <sys/stat.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "ConvertModule.h"
#include "Failure.h"
#include "FormFigura.h"
#include "MediaModule.h"
#include "MediaPlayerBar.h"
#include "media/MediaTestFiles.h"

using vorlen::media::DeviceMode;
using vorlen::media::MediaPlayerBar;
using vorlen::media::PlayerButton;

namespace {

// Runs f and turns a Failure into its message, so that a test can compare the outcome as text.
// Other exceptions pass through.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vorlen::Failure& e) {
        return QString::fromStdString(e.message());
    }
    // Differs from the expected messages, so a call that wrongly succeeds fails the comparison and
    // the log says why.
    return QStringLiteral("(no failure)");
}

// Stands in for the sound output where a test needs a playing device.
class FakeDevice : public vorlen::media::MediaDevice {
public:
    // Only remembers the name and never touches the file, so any name will do and opening cannot
    // fail.
    void open(const std::string& path) override {
        file_ = path;
        mode_ = DeviceMode::Stopped;
    }
    void play() override {
        // Thrown before the mode changes, so a refused play leaves the device as it was.
        if (refusePlay) throw vorlen::deviceFailure("There is no sound output device");
        mode_ = DeviceMode::Playing;
    }
    void pause() override { mode_ = DeviceMode::Paused; }
    void stop() override { mode_ = DeviceMode::Stopped; }
    void seek(std::int64_t ms) override { position_ = ms; }
    std::int64_t position() const override { return position_; }
    std::int64_t length() const override { return 0; }
    DeviceMode mode() const override { return mode_; }
    void close() override {
        file_.clear();
        mode_ = DeviceMode::NotOpen;
    }
    const std::string& fileName() const override { return file_; }
    void endByItself() {
        // The mode is set before the notice goes out, because whoever hears it reads mode() to see
        // what changed.
        mode_ = DeviceMode::Stopped;
        modeChangedByItself();
    }
    // Set by a test to make the following play() calls fail as if there were no output.
    bool refusePlay = false;

private:
    std::string file_;
    DeviceMode mode_ = DeviceMode::NotOpen;
    std::int64_t position_ = 0;
};

// The shared objects the process has loaded whose names hold `name`.
bool loaded(const QByteArray& name) {
    // Linux lists the files mapped into the process here, shared libraries among them, so a
    // substring search tells whether one is loaded. If the list cannot be read the answer is
    // false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

QString enabledButtons(const MediaPlayerBar& bar) {
    // The index is cast to PlayerButton below, so the names must stay in the order of that
    // enumeration.
    static const char* const names[] = {"Play", "Pause", "Stop", "Next", "Prev", "Step", "Back"};
    QStringList on;
    for (int i = 0; i < vorlen::media::kPlayerButtonCount; ++i)
        if (bar.button(static_cast<PlayerButton>(i))->isEnabled()) on << names[i];
    return on.join(' ');
}

}  // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Made anew by init() for each test, so no test sees the size, position or open media of
    // another.
    std::unique_ptr<TFormFigura> form_;

    std::string path(const QString& name) const {
        return QFile::encodeName(dir_.filePath(name)).toStdString();
    }
    // Saves a w x h bitmap in the temporary folder and returns its path. The pixel format decides
    // the depth of the file, and an existing file of that name is replaced.
    std::string picture(const QString& name, int w, int h, QImage::Format format = QImage::Format_RGB32) {
        QImage image(w, h, format);
        // Index 1 holds the same green that the other formats are filled with, so the 8-bit
        // picture can be checked against the same colour.
        if (format == QImage::Format_Indexed8) image.setColorTable({qRgb(0, 0, 0), qRgb(10, 200, 30)});
        // For indexed formats fill() takes a pixel value, here colour 1, and not a colour.
        if (format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
            image.fill(1);
        else
            image.fill(QColor(10, 200, 30));
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // string; the lambda gives it a void function to return from.
        [&] { QVERIFY(image.save(dir_.filePath(name), "BMP")); }();
        return path(name);
    }
    // Writes a mono 16-bit sine at 22050 Hz. The length in seconds sets what the player reports,
    // so 3.0 becomes 3000 ms.
    std::string wave(const QString& name, double seconds = 3.0) {
        vorlen::testing::writeSineWav(path(name), SF_FORMAT_PCM_16, 22050, 1, seconds);
        return path(name);
    }
    // Checks what the window looks like when it holds the player. isVisibleTo() asks whether a
    // widget would show along with its form, so it does not depend on the form being shown.
    void expectMediaLayout() {
        QCOMPARE(form_->size(), QSize(332, 103));
        QCOMPARE(form_->BtnFechar->geometry(), QRect(120, 55, 89, 33));
        QCOMPARE(form_->MediaPlayer1->geometry(), QRect(65, 8, 197, 30));
        QVERIFY(form_->MediaPlayer1->isVisibleTo(form_.get()));
        QVERIFY(!form_->Image1->isVisibleTo(form_.get()));
        QVERIFY(!form_->ImageScroll->isVisibleTo(form_.get()));
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        form_ = std::make_unique<TFormFigura>();
    }
    void cleanup() { form_.reset(); }

    // First of all: nothing before it may have opened a media file.
    void soundStackLoadsOnFirstOpen() {
        // A picture comes first to prove that showing one does not load the sound libraries. The
        // checks after showMedia() then prove that the names searched for are the right ones.
        form_->showPicture(picture(QStringLiteral("p.bmp"), 20, 20), "P_BMP");
        for (const QByteArray name : {"vorlen-media.so", "libQt6Multimedia", "libfluidsynth"})
            QVERIFY2(!loaded(name), name);
        form_->showMedia(wave(QStringLiteral("som.wav")), "SOM_WAV");
        for (const QByteArray name : {"vorlen-media.so", "libQt6Multimedia", "libfluidsynth"})
            QVERIFY2(loaded(name), name);
    }

    // The codecs too load only when a PCX is first decoded; the module is
    // found where the media module is.
    void convertersLoadOnFirstPcx() {
        form_->showPicture(picture(QStringLiteral("p.bmp"), 20, 20), "P_BMP");
        QVERIFY(!loaded("vorlen-convert.so"));
        const std::string pcx = path(QStringLiteral("capa.pcx"));
        // A missing file is reported before the module is needed, so the check after it still
        // finds the module unloaded.
        QCOMPARE(failureOf([&] { form_->showEntryPicture(path(QStringLiteral("nada.pcx")), "NADA_PCX"); }),
                 QStringLiteral("File not found"));
        QVERIFY(!loaded("vorlen-convert.so"));
        {
            QFile file(dir_.filePath(QStringLiteral("capa.pcx")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("no picture");
        }
        // The file exists now, so decoding is tried and loads the module. Only the start of the
        // message is compared, since its end depends on what the decoder says.
        QVERIFY(failureOf([&] {
                    form_->showEntryPicture(pcx, "CAPA_PCX");
                }).startsWith("PCX image is not valid: "));
        QVERIFY(loaded("vorlen-convert.so"));
        // Given a folder list of its own, the loader searches only there, even though the module
        // was already loaded from elsewhere.
        QCOMPARE(
            failureOf([&] { vorlen::media::convertTableFromModuleIn({path(QStringLiteral("nenhum"))}); }),
            QStringLiteral("The converters cannot be loaded: vorlen-convert.so is in none of the program's "
                           "folders"));
    }

    void moduleFolders() {
        // The program's own folder comes first. The third entry is only counted, not compared.
        const std::vector<std::string> folders = vorlen::media::mediaModuleFolders("/opt/v/bin");
        QCOMPARE(folders.size(), std::size_t(3));
        QCOMPARE(folders[0], std::string("/opt/v/bin"));
        // Where the install puts it, as the package's test finds it.
        QCOMPARE(folders[1], std::string("/opt/v/bin/" VORLEN_MEDIA_MODULE_FROM_PROGRAM));
    }

    void moduleThatCannotBeLoaded_data() {
        QTest::addColumn<QByteArray>("module");  // the bytes of vorlen-media.so; "-" none
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray("-")
                                 << "The media player cannot be loaded: vorlen-media.so is in none of the "
                                    "program's folders";
        // The 19 bytes are fewer than an ELF header needs, so the system's loader answers "file
        // too short". The message holds the full path, and its folder must match the row's tag.
        QTest::newRow("damaged") << QByteArray("not a shared object")
                                 << "The media player cannot be loaded: " + dir_.filePath("damaged") +
                                        "/vorlen-media.so: file too short";
    }
    void moduleThatCannotBeLoaded() {
        QFETCH(QByteArray, module);
        QFETCH(QString, message);
        // The tag names the folder, which keeps the rows apart.
        const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        // For "-" the folder is made but left empty, so the search itself fails and not the
        // loading.
        if (module != "-") {
            QFile file(folder + QStringLiteral("/vorlen-media.so"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(module);
        }
        QCOMPARE(failureOf([&] {
                     vorlen::media::makeDeviceFromModuleIn({QFile::encodeName(folder).toStdString()});
                 }),
                 message);
    }

    void startsHiddenAsDesigned() {
        QVERIFY(!form_->isVisible());
        QCOMPARE(form_->size(), QSize(332, 103));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Visualizar Arquivo"));
        QCOMPARE(form_->Image1->geometry(), QRect(24, 8, 249, 25));
        QCOMPARE(form_->BtnFechar->text(), QStringLiteral("Fechar"));
        QVERIFY(form_->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form_->windowFlags() & Qt::WindowMinMaxButtonsHint));
        // No file is open yet, so no button may be enabled.
        QCOMPARE(enabledButtons(*form_->MediaPlayer1), QString());
    }

    // The expected button position follows from the picture: x is half of w + 32, rounded down,
    // less 40, and y is h + 18. For 200 x 100 that is 116 - 40 = 76 and 118; for 33 x 7 it is 32 -
    // 40 = -8 and 25. A narrow picture thus puts part of the button beyond the left edge.
    void pictureLayout_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("format");
        QTest::addColumn<QPoint>("button");
        QTest::newRow("200x100, 24 bits") << 200 << 100 << int(QImage::Format_RGB32) << QPoint(76, 118);
        QTest::newRow("1x1, 24 bits") << 1 << 1 << int(QImage::Format_RGB32) << QPoint(-24, 19);
        QTest::newRow("33x7, 32 bits") << 33 << 7 << int(QImage::Format_ARGB32) << QPoint(-8, 25);
        QTest::newRow("200x100, 8 bits") << 200 << 100 << int(QImage::Format_Indexed8) << QPoint(76, 118);
        QTest::newRow("17x3, 1 bit") << 17 << 3 << int(QImage::Format_MonoLSB) << QPoint(-16, 21);
    }
    void pictureLayout() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, format);
        QFETCH(QPoint, button);
        // Upper-case extension, as the scratch files have it.
        const std::string file = picture(QStringLiteral("$$$vtemp.BMP"), w, h, QImage::Format(format));
        form_->showPicture(file, "A\xC7\xC3O_BMP");  // Windows-1252 "AÇÃO_BMP"
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->windowTitle(), QStringLiteral("Visualizar Figura - AÇÃO_BMP"));
        // The margins are fixed: 32 pixels are added across and 71 down, with the picture at (24,
        // 8).
        QCOMPARE(form_->size(), QSize(w + 32, h + 71));
        QCOMPARE(form_->Image1->geometry(), QRect(24, 8, w, h));
        QCOMPARE(form_->BtnFechar->geometry(), QRect(button, QSize(89, 33)));
        QVERIFY(form_->Image1->isVisible());
        QVERIFY(!form_->MediaPlayer1->isVisible());
        const QImage shown = form_->Image1->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(w, h));
        // The 1-bit picture is filled with index 1 and given no colour table, so only its size is
        // compared. The last pixel is sampled, which also shows that the picture reaches its far
        // corner.
        if (format != QImage::Format_MonoLSB)
            QCOMPARE(QColor(shown.pixel(w - 1, h - 1)), QColor(10, 200, 30));
    }

    void pictureLargerThanTheScreenScrolls() {
        // The picture's width is derived from the screen, so it is too wide on whatever screen the
        // test runs.
        const QRect free = form_->screen()->availableGeometry();
        form_->showPicture(picture(QStringLiteral("big.bmp"), free.width() + 300, 50), "BIG_BMP");
        QVERIFY(form_->ImageScroll->isVisible());
        QCOMPARE(form_->Image1->size(), QSize(free.width() + 300, 50));
        QVERIFY(form_->width() + 8 <= free.width());
        QCOMPARE(form_->ImageScroll->pos(), QPoint(24, 8));
        // The horizontal scroll bar is added below the picture, not over it.
        QVERIFY(form_->ImageScroll->height() > 50);
        // The same 8 above and 10 below as for a picture that fits, but measured from the scroll
        // area, whose height includes the scroll bar.
        QCOMPARE(form_->BtnFechar->y(), 8 + form_->ImageScroll->height() + 10);

        form_->showPicture(picture(QStringLiteral("small.bmp"), 200, 100), "SMALL_BMP");
        QVERIFY(!form_->ImageScroll->isVisible());
        // The image label moves into the scroll area for a large picture and must come back as a
        // direct child, or it would stay hidden with the area.
        QCOMPARE(form_->Image1->parentWidget(), form_.get());
        QCOMPARE(form_->Image1->geometry(), QRect(24, 8, 200, 100));
        QVERIFY(form_->Image1->isVisible());
    }

    void unreadablePictureLeavesTheWindow_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A valid 40 x 40 bitmap in memory. The damaged rows are copies with a few header bytes
        // changed, so only those bytes can be the reason for the refusal.
        QByteArray good;
        {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::red);
            QBuffer buffer(&good);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "BMP");
        }
        QByteArray badHeader = good;
        // Offset 14 is the low byte of the DIB header's size, right after the 14-byte file header.
        badHeader[14] = char(0x7F);  // DIB header size no reader knows
        QByteArray huge = good;      // claims 100000 x 100000 pixels: refused, not allocated
        // Width and height are 4-byte little-endian fields at offsets 18 and 22. The loop stores
        // 100000, which is 0x186A0, as A0 86 01 00.
        for (int field : {18, 22})
            for (int i = 0; i < 4; ++i) huge[field + i] = char((100000 >> (8 * i)) & 0xFF);
        QTest::newRow("huge") << huge << "Bitmap image is not valid";
        QTest::newRow("garbage") << QByteArray("BMnot a bitmap at all") << "Bitmap image is not valid";
        QTest::newRow("empty") << QByteArray() << "Bitmap image is not valid";
        QTest::newRow("bad header") << badHeader << "Bitmap image is not valid";
        // "-" and "|" are not contents but tell the test to create no file, or a named pipe.
        QTest::newRow("missing") << QByteArray("-") << "File not found";
        QTest::newRow("pipe") << QByteArray("|") << "File access denied";  // would block forever
    }
    void unreadablePictureLeavesTheWindow() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // A good picture goes first, so the checks at the end can tell an untouched window from an
        // emptied one.
        form_->showPicture(picture(QStringLiteral("ok.bmp"), 200, 100), "OK_BMP");
        const std::string file = path(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".bmp"));
        // Opening a pipe for reading waits until something opens it for writing, so the file's
        // kind must be checked before it is opened.
        if (bytes == "|")
            ::mkfifo(file.c_str(), 0600);
        else if (bytes != "-")
            vorlen::testing::writeBytes(file, vorlen::testing::Bytes(bytes.begin(), bytes.end()));
        QCOMPARE(failureOf([&] { form_->showPicture(file, "BAD_BMP"); }), message);
        QCOMPARE(form_->windowTitle(), QStringLiteral("Visualizar Figura - OK_BMP"));
        // Still the size for 200 x 100: 200 + 32 and 100 + 71.
        QCOMPARE(form_->size(), QSize(232, 171));
        QCOMPARE(form_->Image1->size(), QSize(200, 100));
        QCOMPARE(form_->Image1->pixmap().size(), QSize(200, 100));
    }

    void mediaLayout_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("wave") << QStringLiteral("som.WAV");
        QTest::newRow("midi") << QStringLiteral("musica.mid");
    }
    void mediaLayout() {
        QFETCH(QString, file);
        // Starts from a larger window, so the player layout has to shrink it and hide the picture.
        form_->showPicture(picture(QStringLiteral("first.bmp"), 300, 200), "FIRST_BMP");
        if (file.endsWith(QStringLiteral("WAV")))
            wave(file);
        else
            vorlen::testing::writeBytes(path(file), vorlen::testing::organSong(2));
        form_->showMedia(path(file), "M\xDASICA");
        expectMediaLayout();
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->windowTitle(), QStringLiteral("Visualizar Arquivo - MÚSICA"));
        QCOMPARE(form_->MediaPlayer1->device().mode(), DeviceMode::Stopped);
        // Opening leaves the player stopped at the start; nothing plays until the button is
        // pressed.
        QCOMPARE(form_->MediaPlayer1->device().position(), 0);
        QCOMPARE(enabledButtons(*form_->MediaPlayer1), QStringLiteral("Play Next Prev Step Back"));
    }

    void mediaThatCannotOpenKeepsCaptionAndVisibility() {
        // Opens a good file first, so that NotOpen below shows the failed open has let go of it.
        form_->showMedia(wave(QStringLiteral("good.wav")), "GOOD_WAV");
        form_->showPicture(picture(QStringLiteral("p.bmp"), 50, 50), "P_BMP");
        vorlen::testing::writeBytes(path(QStringLiteral("bad.mid")), {'n', 'o', 'p', 'e'});
        QVERIFY(failureOf([&] {
                    form_->showMedia(path(QStringLiteral("bad.mid")), "BAD_MID");
                }).startsWith(QStringLiteral("The file is not a valid MIDI file")));
        // The window has already changed to the player layout when the open fails; only the
        // caption and the visibility keep their old state.
        expectMediaLayout();
        QCOMPARE(form_->windowTitle(), QStringLiteral("Visualizar Figura - P_BMP"));
        QVERIFY(form_->isVisible());
        QCOMPARE(form_->MediaPlayer1->device().mode(), DeviceMode::NotOpen);

        form_->close();
        // The failure must not bring up a window that was hidden.
        QVERIFY(failureOf([&] { form_->showMedia(path(QStringLiteral("none.wav")), "NONE_WAV"); }) ==
                QStringLiteral("File not found"));
        QVERIFY(!form_->isVisible());
    }

    void closingHidesAndClosesThePlayer() {
        form_->showPicture(picture(QStringLiteral("p.bmp"), 50, 50), "P_BMP");
        form_->BtnFechar->click();  // no media ever opened: only hides
        QVERIFY(!form_->isVisible());

        form_->showMedia(wave(QStringLiteral("a.wav")), "A_WAV");
        // A picture shown over it leaves the player as it is.
        form_->showPicture(picture(QStringLiteral("p.bmp"), 50, 50), "P_BMP");
        // The wave file is still open behind the picture, so closing the window has a player to
        // close.
        QCOMPARE(form_->MediaPlayer1->device().mode(), DeviceMode::Stopped);
        form_->BtnFechar->click();
        QVERIFY(!form_->isVisible());
        QCOMPARE(form_->MediaPlayer1->device().mode(), DeviceMode::NotOpen);

        form_->showMedia(path(QStringLiteral("a.wav")), "A_WAV");
        QVERIFY(form_->close());  // the close box goes the same way
        QVERIFY(!form_->isVisible());
        // With the device closed no button stays enabled.
        QCOMPARE(enabledButtons(*form_->MediaPlayer1), QString());
    }

    void shownCentredFirstThenWhereItWas() {
        form_->showPicture(picture(QStringLiteral("p.bmp"), 200, 100), "P_BMP");
        const QPoint centre = form_->screen()->availableGeometry().center();
        // geometry() leaves out the window frame, so the centre is only required to be near the
        // screen's.
        QVERIFY((form_->geometry().center() - centre).manhattanLength() < 40);
        form_->move(30, 40);
        form_->close();
        // The second picture has another size, which must change the window's size but not its
        // position.
        form_->showPicture(picture(QStringLiteral("q.bmp"), 100, 100), "Q_BMP");
        QCOMPARE(form_->pos(), QPoint(30, 40));
    }

    void releaseFileClosesOnlyThatFile() {
        const std::string a = wave(QStringLiteral("a.wav"));
        wave(QStringLiteral("b.wav"));
        form_->showMedia(a, "A_WAV");
        form_->releaseFile(path(QStringLiteral("b.wav")));
        // Releasing a path that does not exist is no failure and leaves the open file alone.
        form_->releaseFile(path(QStringLiteral("missing.wav")));
        QCOMPARE(form_->MediaPlayer1->device().fileName(), a);
        // The same file under another spelling of its path.
        form_->releaseFile(QFile::encodeName(dir_.path() + QStringLiteral("/./a.wav")).toStdString());
        QCOMPARE(form_->MediaPlayer1->device().mode(), DeviceMode::NotOpen);
    }

    void barMovesThroughTheFile() {
        form_->showMedia(wave(QStringLiteral("three.wav"), 3.0), "THREE_WAV");
        MediaPlayerBar& bar = *form_->MediaPlayer1;
        QCOMPARE(bar.device().length(), 3000);
        // Traced in order over 3000 ms: Next goes to the end, where Step cannot go further; Prev
        // returns to 0, where Back stays; then two Steps of 1000 reach 2000 and Back returns to
        // 1000. An entry depends on the position left by the one before it.
        const std::pair<PlayerButton, int> steps[] = {
            {PlayerButton::Next, 3000}, {PlayerButton::Step, 3000}, {PlayerButton::Prev, 0},
            {PlayerButton::Back, 0},    {PlayerButton::Step, 1000}, {PlayerButton::Step, 2000},
            {PlayerButton::Back, 1000},
        };
        for (const auto& [button, position] : steps) {
            // The player is never started, so the position changes only through the clicks and can
            // be compared exactly.
            bar.button(button)->click();
            QCOMPARE(bar.device().position(), position);
        }
    }

    void barEnablesButtonsByMode() {
        auto owned = std::make_unique<FakeDevice>();
        // Taken before the pointer is moved into the bar, which then owns the device. The
        // reference is good only as long as the bar lives.
        FakeDevice& device = *owned;
        MediaPlayerBar bar(nullptr, std::move(owned));
        QStringList reported;
        // Clicks have no caller to catch a Failure, so the bar hands it to this handler, and the
        // test collects the messages.
        bar.setFailureHandler(
            [&](const vorlen::Failure& f) { reported << QString::fromStdString(f.message()); });
        QCOMPARE(enabledButtons(bar), QString());
        bar.setFileName("x.wav");
        bar.open();
        QCOMPARE(enabledButtons(bar), QStringLiteral("Play Next Prev Step Back"));
        bar.button(PlayerButton::Play)->click();
        // While playing, Play gives way to Pause and Stop; the four moving buttons stay enabled.
        QCOMPARE(enabledButtons(bar), QStringLiteral("Pause Stop Next Prev Step Back"));
        bar.button(PlayerButton::Pause)->click();
        QCOMPARE(enabledButtons(bar), QStringLiteral("Play Next Prev Step Back"));
        bar.button(PlayerButton::Play)->click();
        // No click is involved here, so the bar can refresh its buttons only through the device's
        // notice.
        device.endByItself();
        QCOMPARE(enabledButtons(bar), QStringLiteral("Play Next Prev Step Back"));

        device.refusePlay = true;
        bar.button(PlayerButton::Play)->click();
        // The whole list is compared, so the refusal must be reported exactly once and nothing
        // before it may have failed.
        QCOMPARE(reported, QStringList{QStringLiteral("There is no sound output device")});
        // The refused play left the device stopped, and the buttons must show that mode, not the
        // one asked for.
        QCOMPARE(enabledButtons(bar), QStringLiteral("Play Next Prev Step Back"));
        bar.close();
        QCOMPARE(enabledButtons(bar), QString());
    }
};

QTEST_MAIN(ViewerTest)
#include "ViewerTest.moc"
