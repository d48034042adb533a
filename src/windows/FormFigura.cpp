/*
 * Shows an archive entry in one window that switches between a picture layout and a media player
 * layout. A picture is first read completely into a QImage, either by Qt or by the conversion
 * module, and only then does showImage resize the window and move its widgets. Media goes to the
 * player bar, which holds its file open until closePlayer runs on closing, on destruction or
 * through releaseFile. Image1 moves between the window and the scroll area, so its parent and
 * coordinates depend on the last picture shown. Both layouts end in bringToFront.
 */
#include "FormFigura.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "ByteFile.h"
#include "ConvertModule.h"
#include "Cp1252.h"
#include "DatFormat.h"
#include "Failure.h"
#include "MediaPlayerBar.h"
#include "WindowLayout.h"

namespace {

// The inner size of the media layout: its outer 340 by 135 less the 8 by 32 frame gives 332 by
// 103.
constexpr int kDesignWidth = 332, kDesignHeight = 103;
constexpr int kImageLeft = 24, kImageTop = 8;
constexpr int kImageDesignWidth = 249, kImageDesignHeight = 25;
constexpr int kButtonWidth = 89, kButtonHeight = 33;
constexpr int kMediaButtonLeft = 120, kMediaButtonTop = 55;
constexpr int kPlayerLeft = 65, kPlayerTop = 8, kPlayerWidth = 197, kPlayerHeight = 30;
// The window's frame and title bar as the layout's outer sizes count them.
constexpr int kFrameWidth = 8, kFrameHeight = 32;
// The picture layout: the outer window is the picture plus these margins,
// and the button stands this far below the picture.
constexpr int kPictureMarginWidth = 40;     // outer width - picture width
constexpr int kPictureMarginHeight = 70;    // outer height - picture height - button height
constexpr int kButtonGapBelowPicture = 10;  // button top - picture bottom
// The outer size of the media layout.
constexpr int kMediaOuterWidth = 340, kMediaOuterHeight = 135;
// A picture never shrinks the window's view of it below this.
constexpr int kSmallestView = 100;

QString fromCp1252(const std::string& bytes) {
    return QString::fromUtf8(vorlen::cp1252ToUtf8(bytes));
}

// The picture format follows the file's extension, in any letter case.
QByteArray formatFromExtension(const std::string& path) {
    // Qt lists its format names in lower case and the lookup in loadPicture is exact, so "BMP" has
    // to become "bmp" here.
    return QByteArray::fromStdString(vorlen::dat::lowerAscii(vorlen::dat::extensionOf(path)));
}

}  // namespace

QImage TFormFigura::loadPicture(const std::string& path) {
    const QByteArray format = formatFromExtension(path);
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        throw vorlen::deviceFailure("Unknown picture file extension (." + format.toStdString() + ")");
    // Through the file layer: only a regular file, never a pipe that would block.
    vorlen::ByteFile in = vorlen::ByteFile::openExisting(path);
    // The descriptor changes owner here: in stops owning it, and file closes it through
    // AutoCloseHandle once opened. When that open fails nobody owns it, hence the explicit close
    // before the throw.
    const int fd = in.releaseDescriptor();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw vorlen::ioFailure(vorlen::io::kAccessDenied);
    }
    // The reader only points at file, so file has to be declared first and outlive it.
    QImageReader reader(&file, format);
    // With true the reader would ignore the format passed to it and go by the content alone.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        throw vorlen::deviceFailure(format == "bmp" ? "Bitmap image is not valid"
                                                    : "Picture image is not valid");
    return image;
}

QImage TFormFigura::loadEntryPicture(const std::string& path) {
    vorlen::ByteFile in = vorlen::ByteFile::openExisting(path);
    const std::int64_t size = in.size();
    // Checked before the buffer is allocated, so the file's size cannot ask for more memory than
    // the largest archive would.
    if (size > vorlen::dat::kMaxArchiveSize) throw vorlen::deviceFailure("PCX image is not valid: too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.readExactAt(bytes.data(), bytes.size(), 0);
    in.close();
    const vorlen::convert::PictureResult result = vorlen::media::converters().decodeEntryPicture(bytes);
    // On failure only the error text is used; decoded is dereferenced after this test.
    if (!result) throw vorlen::deviceFailure("PCX image is not valid: " + result.error);
    // A reference into result, which therefore has to stay alive until the pixels are copied
    // below.
    const vorlen::convert::Picture& picture = result.decoded->picture;
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    if (picture.indexed()) {
        // The palette's colours as a BMP shows them: opaque.
        QImage image(w, h, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (const vorlen::convert::Rgba& c : picture.palette) colours << qRgb(c.r, c.g, c.b);
        image.setColorTable(colours);
        for (int y = 0; y < h; ++y)
            std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, w,
                        image.scanLine(y));
        return image;
    }
    // Without a palette each pixel takes 4 bytes in R, G, B, A order, so both the row offset and
    // the copied length are multiplied by 4, and alpha is kept.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4, w * 4,
                    image.scanLine(y));
    return image;
}

TFormFigura::TFormFigura(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormFigura"));
    // Only the main window's close ends the run.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Visualizar Arquivo"));
    setFixedSize(kDesignWidth, kDesignHeight);

    ImageScroll = new QScrollArea(this);
    ImageScroll->setObjectName(QStringLiteral("ImageScroll"));
    ImageScroll->setFrameShape(QFrame::NoFrame);
    ImageScroll->setWidgetResizable(false);
    ImageScroll->hide();

    // Starts as a direct child of the window; showImage hands it to ImageScroll for an oversized
    // picture and takes it back for the next one that fits.
    Image1 = new PictureLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kImageLeft, kImageTop, kImageDesignWidth, kImageDesignHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setAccessibleName(QStringLiteral("Figura"));
    ImageScroll->setAccessibleName(QStringLiteral("Figura"));

    BtnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    BtnFechar->setObjectName(QStringLiteral("BtnFechar"));
    BtnFechar->setGeometry(kMediaButtonLeft, kMediaButtonTop, kButtonWidth, kButtonHeight);
    connect(BtnFechar, &QPushButton::clicked, this, &TFormFigura::BtnFecharClick);

    MediaPlayer1 = new vorlen::media::MediaPlayerBar(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setAccessibleName(QStringLiteral("Reprodutor"));
    MediaPlayer1->setGeometry(kPlayerLeft, kPlayerTop, kPlayerWidth, kPlayerHeight);

    closeOnEscape(this);
}

TFormFigura::~TFormFigura() {
    // Deleting the window sends no close event, so the player is closed here too. The child
    // widgets are still alive at this point, as QWidget's destructor deletes them after this body.
    closePlayer();
}

void TFormFigura::showPicture(const std::string& path, const std::string& identifier) {
    showImage(loadPicture(path), identifier);  // read before anything changes
}

void TFormFigura::showEntryPicture(const std::string& path, const std::string& identifier) {
    showImage(loadEntryPicture(path), identifier);
}

// Works out the visible area first, then places the picture in the window or the scroll area, and
// last fits window and button around that area. Expects an image already read successfully, since
// nothing here checks for a null one.
void TFormFigura::showImage(const QImage& image, const std::string& identifier) {
    const int w = image.width(), h = image.height();

    // The window grows with the picture; past the screen's free area the
    // picture keeps its size inside a scroll area that fits the screen.
    const QScreen* screen = this->screen();
    const int marginHeight = kButtonHeight + kPictureMarginHeight;
    // With no screen the free area is made just large enough for this picture, so scroll stays
    // false.
    const QRect free =
        screen ? screen->availableGeometry() : QRect(0, 0, w + kPictureMarginWidth, h + marginHeight);
    const int maxWidth = std::max(free.width() - kPictureMarginWidth, kSmallestView);
    const int maxHeight = std::max(free.height() - marginHeight, kSmallestView);
    int viewWidth = w, viewHeight = h;
    const bool scroll = w > maxWidth || h > maxHeight;
    if (scroll) {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ImageScroll);
        // A scroll bar takes room from the other direction and can make a second bar necessary.
        // With maxWidth 1880, maxHeight 977 and 16 pixel bars, a 1870 by 1200 picture needs the
        // vertical bar; 1870 + 16 exceeds 1880, so it gets the horizontal one as well.
        bool hBar = w > maxWidth, vBar = h > maxHeight;
        if (hBar && !vBar) vBar = h + bar > maxHeight;
        if (vBar && !hBar) hBar = w + bar > maxWidth;
        // The view grows by the bar's thickness so that the bar does not cover the picture, but
        // not past the limit. In the example above it becomes 1880 by 977.
        viewWidth = std::min(w + (vBar ? bar : 0), maxWidth);
        viewHeight = std::min(h + (hBar ? bar : 0), maxHeight);
    }

    Image1->setPixmap(QPixmap::fromImage(image));
    if (scroll) {
        ImageScroll->setGeometry(kImageLeft, kImageTop, viewWidth, viewHeight);
        // The scroll area becomes the label's parent and owner, so the label's position is now
        // relative to the scrolled area and starts at 0, 0. Passing the widget it already holds
        // changes nothing.
        ImageScroll->setWidget(Image1);
        Image1->setGeometry(0, 0, w, h);
        ImageScroll->show();
    } else {
        if (ImageScroll->widget() == Image1) {
            // takeWidget gives up ownership, and setParent returns the label to the window, which
            // will delete it. This has to come before ImageScroll is hidden, or the label would be
            // hidden along with its parent.
            ImageScroll->takeWidget();
            Image1->setParent(this);
        }
        ImageScroll->hide();
        Image1->setGeometry(kImageLeft, kImageTop, w, h);
    }

    // Margins are counted on the outer size, while setFixedSize takes the inner one. For a 249 by
    // 25 view the outer width is 289, the inner size 281 by 96, and the button goes to 144 - 44 =
    // 100 across and 8 + 25 + 10 = 43 down.
    const int outerWidth = viewWidth + kPictureMarginWidth;
    setFixedSize(outerWidth - kFrameWidth, viewHeight + marginHeight - kFrameHeight);
    BtnFechar->move(outerWidth / 2 - kButtonWidth / 2, kImageTop + viewHeight + kButtonGapBelowPicture);
    setWindowTitle(QStringLiteral("Visualizar Figura - ") + fromCp1252(identifier));
    MediaPlayer1->hide();
    // Needed even if the label was visible before, because changing a widget's parent hides it;
    // showMedia hides it as well.
    Image1->show();
    bringToFront();
}

void TFormFigura::showMedia(const std::string& path, const std::string& identifier) {
    // Undoes whatever size and button position the last picture left behind.
    setFixedSize(kMediaOuterWidth - kFrameWidth, kMediaOuterHeight - kFrameHeight);
    BtnFechar->move(kMediaButtonLeft, kMediaButtonTop);
    MediaPlayer1->show();
    Image1->hide();
    ImageScroll->hide();
    MediaPlayer1->setFileName(path);
    // Comes before the caption and bringToFront, so when opening throws, a window that was closed
    // is not brought up.
    MediaPlayer1->open();
    setWindowTitle(QStringLiteral("Visualizar Arquivo - ") + fromCp1252(identifier));
    bringToFront();
}

void TFormFigura::releaseFile(const std::string& path) {
    const std::string& held = MediaPlayer1->device().fileName();
    // An empty name means that no file is open. Equal paths settle the matter without asking
    // sameFile, which is there for two different spellings of one file.
    if (!held.empty() && (held == path || vorlen::fs::sameFile(held, path))) closePlayer();
}

void TFormFigura::closePlayer() {
    MediaPlayer1->close();
}

void TFormFigura::BtnFecharClick() {
    // Goes through closeEvent, as Escape and the title bar's close box do, so the player is
    // released by one route.
    close();
}

void TFormFigura::FormClose() {
    closePlayer();
}

void TFormFigura::closeEvent(QCloseEvent* event) {
    // Closing merely hides this window, and the player would otherwise keep its file open and go
    // on playing.
    FormClose();
    event->accept();
}

void TFormFigura::bringToFront() {
    // One flag serves both layouts, so the window is centred once, whichever comes first. The
    // callers set the size beforehand because centring uses the frame.
    showAndRaise(this, shownBefore_);
}
