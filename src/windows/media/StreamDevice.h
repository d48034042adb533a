#pragma once

#include <QObject>
#include <QThread>
#include <memory>

#include "MediaDevice.h"
#include "SourceOpener.h"

namespace vorlen::media {

struct Feed;
class AudioOutput;

// The device behind the player bar: a decoder chosen by the file's extension
// (libsndfile for wave audio, FluidSynth for MIDI) feeding a QAudioSink on
// the default output. The sink and the decoding it pulls live on a thread of
// their own, so neither waits on nor holds up the window.
class StreamDevice final : public MediaDevice {
public:
    StreamDevice();
    ~StreamDevice() override;
    StreamDevice(const StreamDevice&) = delete;
    StreamDevice& operator=(const StreamDevice&) = delete;

    void open(const std::string& path) override;
    // Throws a device failure when there is no output device or it will not start.
    void play() override;
    void pause() override;
    void stop() override;
    void seek(std::int64_t ms) override;
    std::int64_t position() const override;
    std::int64_t length() const override;
    DeviceMode mode() const override { return mode_; }
    void close() override;
    const std::string& fileName() const override { return fileName_; }

    // The open file's device type; meaningful while open.

private:
    void endReached(std::uint64_t run);

    std::shared_ptr<Feed> feed_;
    QThread thread_;
    AudioOutput* output_ = nullptr;  // lives on thread_
    QObject guard_;                  // lives here; drops late end-of-media news with us
    std::string fileName_;
    DeviceMode mode_ = DeviceMode::NotOpen;
    std::uint64_t run_ = 0;  // counts starts, so news of an earlier run is ignored
};

}  // namespace vorlen::media
