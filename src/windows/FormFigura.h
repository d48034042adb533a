#pragma once

#include <QWidget>

#include <string>

// The entry viewer: a picture, or a media player for MID and WAV files.
class TFormFigura : public QWidget {
    Q_OBJECT
public:
    explicit TFormFigura(QWidget* parent = nullptr);
    // The picture layout. Throws vorlen::Failure when the file is no
    // readable picture; the window then stays as it was.
    void showPicture(const std::string& path, const std::string& identifier);
    // The media layout; opens the player on the file without playing it.
    // Throws vorlen::Failure (a device failure) when no device takes it.
    void showMedia(const std::string& path, const std::string& identifier);
    // Closes the player if it holds this very file (before it is rewritten).
    void releaseFile(const std::string& path);
    // Closes the player, ending any playback.
    void closePlayer();
};

extern TFormFigura* FormFigura;
