#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlen::media {

enum class DeviceMode { NotOpen, Stopped, Playing, Paused };

// What the player bar drives: one file at a time, times in milliseconds.
// Every call comes from the window's thread; failures are vorlen::Failure.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;

    // Closes what was open, then opens `path` stopped at its start.
    virtual void open(const std::string& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(std::int64_t ms) = 0;
    virtual std::int64_t position() const = 0;
    virtual std::int64_t length() const = 0;
    virtual DeviceMode mode() const = 0;
    // Stops and frees everything; a closed device does nothing on close.
    virtual void close() = 0;
    // The file open now, empty when closed.
    virtual const std::string& fileName() const = 0;

    // Called on the window's thread when the mode changes by itself
    // (playback reaching the end).
    void setModeListener(std::function<void()> listener) { modeListener_ = std::move(listener); }

protected:
    void modeChangedByItself() {
        if (modeListener_) modeListener_();
    }

private:
    std::function<void()> modeListener_;
};

}  // namespace vorlen::media
