#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "MediaDevice.h"

class QAbstractButton;

namespace vorlen {
class Failure;
}

namespace vorlen::media {

enum class PlayerButton { Play, Pause, Stop, Next, Prev, Step, Back };
inline constexpr int kPlayerButtonCount = 7;

// The player bar: seven coloured buttons driving one media device, enabled
// by the device's mode. It never plays on its own; the user presses Play.
class MediaPlayerBar : public QWidget {
public:
    // Without a device it makes the real one, loaded from the media module on
    // the first open (sound through Qt Multimedia).
    explicit MediaPlayerBar(QWidget* parent = nullptr, std::unique_ptr<MediaDevice> device = {});
    ~MediaPlayerBar() override;

    void setFileName(const std::string& path) { fileName_ = path; }
    const std::string& fileName() const { return fileName_; }
    // Closes any open file, then opens fileName() stopped; throws the
    // device's failure, the player then being closed.
    void open();
    void close();

    MediaDevice& device() const { return *device_; }
    QAbstractButton* button(PlayerButton which) const;
    // Does what the button does, as a click would (also when disabled).
    void press(PlayerButton which);

    // A click that fails (no sound output, say) is reported here: the main
    // window shows it in the program's one error box.
    void setFailureHandler(std::function<void(const vorlen::Failure&)> handler);

private:
    void updateButtons();

    std::unique_ptr<MediaDevice> device_;
    std::string fileName_;
    std::array<QAbstractButton*, kPlayerButtonCount> buttons_{};
    std::function<void(const vorlen::Failure&)> failureHandler_;
};

}  // namespace vorlen::media
