#pragma once

#include <QImage>
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;

namespace vorlen::media {
class MediaPlayerBar;
}

// The entry viewer: a picture, or a media player for MID and WAV files.
class TFormFigura : public QWidget {
    Q_OBJECT
public:
    explicit TFormFigura(QWidget* parent = nullptr);
    ~TFormFigura() override;
    // The picture layout. Throws vorlen::Failure when the file is no
    // readable picture; the window then stays as it was.
    void showPicture(const std::string& path, const std::string& identifier);
    // The same for a picture the toolkit does not read (PCX): the file's
    // bytes decoded by the conversion library, whatever its name.
    void showEntryPicture(const std::string& path, const std::string& identifier);
    // The media layout; opens the player on the file without playing it.
    // Throws vorlen::Failure (a device failure) when no device takes it.
    void showMedia(const std::string& path, const std::string& identifier);
    // Closes the player if it holds this very file (before it is rewritten).
    void releaseFile(const std::string& path);
    // Closes the player, ending any playback.
    void closePlayer();
    // Reads a picture as showPicture does, the format from the file's
    // extension; throws vorlen::Failure. Needs no window.
    static QImage loadPicture(const std::string& path);
    // Reads a picture as showEntryPicture does, loading the converters on
    // first use; throws vorlen::Failure.
    static QImage loadEntryPicture(const std::string& path);

    QLabel* Image1;
    QPushButton* BtnFechar;
    vorlen::media::MediaPlayerBar* MediaPlayer1;
    // Holds Image1 instead of the window when the picture is larger than the screen.
    QScrollArea* ImageScroll;

    void BtnFecharClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showImage(const QImage& image, const std::string& identifier);
    void FormClose();
    void bringToFront();

    bool shownBefore_ = false;
};
