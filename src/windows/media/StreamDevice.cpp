/*
 * Plays a decoder through a Qt audio sink that lives on its own thread. Control calls change mode_
 * on the caller's side and hand the sink work to AudioOutput, waiting until it is done; the sink
 * pulls its blocks through FeedReader. Both sides share the Feed, whose mutex must not be held
 * during such a waiting call, because the output thread takes it too and the two would deadlock.
 * At the end of a piece an empty read sets `ended`, the sink runs dry, and a queued call brings
 * the run's number to endReached().
 */
#include "StreamDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "Failure.h"

namespace vorlen::media {

// The decoder, shared by the window's thread (seek, position) and the
// output thread (reading the next block).
struct Feed {
    // Guards both fields below.
    std::mutex mutex;
    // Null while no file is open.
    std::unique_ptr<PcmSource> source;
    // Set when a read yields nothing; open, play, seek and close clear it.
    bool ended = false;
};

namespace {

// Milliseconds, used both for the sink's buffer and for the wait at the end of a piece.
constexpr int kBufferMs = 150;

// What the sink pulls from: the next block of the decoder, made on demand.
class FeedReader : public QIODevice {
public:
    FeedReader(std::shared_ptr<Feed> feed, bool int16) : feed_(std::move(feed)), int16_(int16) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::lock_guard lock(feed_->mutex);
        if (!feed_->source) return 0;
        const qint64 frameBytes = int16_ ? 2 * qint64(sizeof(qint16)) : 2 * qint64(sizeof(float));
        // Whole frames only: room for 1003 bytes of 16-bit stereo takes 250 frames, 1000 bytes.
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0) return 0;
        block_.resize(static_cast<std::size_t>(frames * 2));
        const qint64 got = feed_->source->read(block_.data(), frames);
        // A short block is not yet the end; only an empty one is.
        if (got == 0) feed_->ended = true;
        if (int16_) {
            for (qint64 i = 0; i < 2 * got; ++i) {
                // Clamped because converting a float outside the range of qint16 is undefined. 1.0
                // becomes 32767 and 0.5 becomes 16383.
                const float v = std::clamp(block_[static_cast<std::size_t>(i)], -1.0f, 1.0f);
                const qint16 s = static_cast<qint16>(v * 32767.0f);
                // Copied bytewise, as `data` need not be aligned for a qint16.
                std::memcpy(data + i * 2, &s, 2);
            }
        } else {
            std::memcpy(data, block_.data(), static_cast<std::size_t>(got * frameBytes));
        }
        return got * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<Feed> feed_;
    bool int16_;
    std::vector<float> block_;
};

}  // namespace

// Lives on the device's output thread with the sink it drives.
class AudioOutput : public QObject {
public:
    explicit AudioOutput(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
    ~AudioOutput() override { halt(); }

    // Told on this thread that run `run` has played to the end.
    std::function<void(std::uint64_t run)> onEnded;

    // Starts, or resumes a paused sink; the text of the failure otherwise.
    QString start(const QAudioDevice& device, int rate, std::uint64_t run) {
        if (sink_ && sink_->state() == QAudio::SuspendedState) {
            sink_->resume();
            return {};
        }
        if (sink_) return {};
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device, format);
        // The duration is in microseconds: 150 ms at 44100 Hz in float stereo is 6615 frames,
        // 52920 bytes.
        sink_->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
        // The reader has to produce the very sample format the sink was given.
        reader_ = std::make_unique<FeedReader>(feed_, format.sampleFormat() == QAudioFormat::Int16);
        reader_->open(QIODevice::ReadOnly);
        QAudioSink* sink = sink_.get();
        // A sink also goes idle when data merely comes late, so idle counts as the end only once
        // the decoder has run out.
        QObject::connect(sink, &QAudioSink::stateChanged, this, [this, sink, run](QAudio::State state) {
            if (state != QAudio::IdleState || !endedNow()) return;
            // Let what the sink still holds be heard before letting it go.
            QTimer::singleShot(kBufferMs, this, [this, sink, run] {
                // Much can happen during the wait: a seek clears `ended`, and a stop removes or
                // replaces the sink. The old pointer is only compared, never followed, as its sink
                // may be gone.
                if (sink_.get() != sink || sink_->state() != QAudio::IdleState || !endedNow()) return;
                halt();
                if (onEnded) onEnded(run);
            });
        });
        sink_->start(reader_.get());
        if (sink_->error() == QAudio::OpenError || sink_->state() == QAudio::StoppedState) {
            // The failure travels back as text, and play() throws it on the caller's thread.
            halt();
            return QStringLiteral("The sound output device could not be started");
        }
        return {};
    }

    void suspend() {
        if (sink_) sink_->suspend();
    }

    void halt() {
        if (sink_) {
            // Disconnected first, so that the state change made by stop() does not run the
            // handler. Without a sink this is a no-op, so halt() may be repeated.
            sink_->disconnect(this);
            sink_->stop();
            sink_.reset();
        }
        // Released after the sink, which reads from it.
        reader_.reset();
    }

private:
    bool endedNow() {
        std::lock_guard lock(feed_->mutex);
        return feed_->ended;
    }

    std::shared_ptr<Feed> feed_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<FeedReader> reader_;
};

namespace {

template <typename F>
void onThreadOf(QObject* object, F&& f) {
    // Waits for `f` to finish, so it may capture the caller's locals by reference. Calling it from
    // the object's own thread, or when that thread is not running, would hang.
    QMetaObject::invokeMethod(object, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

}  // namespace

StreamDevice::StreamDevice() : feed_(std::make_shared<Feed>()) {
    thread_.setObjectName(QStringLiteral("vorlen-audio"));
    // Has no parent, since Qt refuses to move a child object to another thread. The sink is made
    // later, in start(), and so belongs to the output thread.
    output_ = new AudioOutput(feed_);
    output_->moveToThread(&thread_);
    output_->onEnded = [this](std::uint64_t run) {
        // Queued, not waited for: the control side may itself be blocked on the output thread at
        // this moment.
        QMetaObject::invokeMethod(
            &guard_, [this, run] { endReached(run); }, Qt::QueuedConnection);
    };
    thread_.start();
}

StreamDevice::~StreamDevice() {
    close();
    // Deleted on its own thread, which needs that thread's event loop and so has to come before
    // quit().
    onThreadOf(output_, [this] {
        delete output_;
        output_ = nullptr;
    });
    thread_.quit();
    thread_.wait();
}

void StreamDevice::open(const std::string& path) {
    // The old file is gone even if the new one fails to open; the mode is then NotOpen.
    close();
    auto source = openSource(path);
    {
        std::lock_guard lock(feed_->mutex);
        feed_->source = std::move(source);
        feed_->ended = false;
    }
    fileName_ = path;
    mode_ = DeviceMode::Stopped;
}

void StreamDevice::play() {
    if (mode_ == DeviceMode::NotOpen || mode_ == DeviceMode::Playing) return;
    int rate = 0;
    {
        std::lock_guard lock(feed_->mutex);
        // Play at the end starts the piece again.
        if (mode_ == DeviceMode::Stopped && feed_->source->positionFrames() >= feed_->source->lengthFrames())
            feed_->source->seekFrames(0);
        feed_->ended = false;
        // Copied under the lock, which is released before the sink starts, as the sink's first
        // reads need it.
        rate = feed_->source->sampleRate();
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) throw deviceFailure("There is no sound output device");
    const std::uint64_t run = ++run_;
    QString failure;
    onThreadOf(output_, [&] { failure = output_->start(device, rate, run); });
    if (!failure.isEmpty()) throw deviceFailure(failure.toStdString());
    // Set last, so a throw above leaves the device Stopped or Paused as it was.
    mode_ = DeviceMode::Playing;
}

void StreamDevice::pause() {
    if (mode_ != DeviceMode::Playing) return;
    onThreadOf(output_, [this] { output_->suspend(); });
    mode_ = DeviceMode::Paused;
}

void StreamDevice::stop() {
    if (mode_ == DeviceMode::NotOpen) return;
    // Halted before the notes are cut, so no further block is read in between. The position is
    // kept, and a later play goes on from there.
    onThreadOf(output_, [this] { output_->halt(); });
    {
        std::lock_guard lock(feed_->mutex);
        feed_->source->silence();
    }
    mode_ = DeviceMode::Stopped;
}

void StreamDevice::seek(std::int64_t ms) {
    if (mode_ == DeviceMode::NotOpen) return;
    std::lock_guard lock(feed_->mutex);
    PcmSource& source = *feed_->source;
    const std::int64_t rate = source.sampleRate();
    const std::int64_t lengthMs = source.lengthFrames() * 1000 / rate;
    ms = std::clamp<std::int64_t>(ms, 0, lengthMs);
    // Milliseconds round down, so the end is set in frames: 100000 frames at 44100 Hz are 2267 ms,
    // which would convert back to 99974 and fall short.
    source.seekFrames(ms >= lengthMs ? source.lengthFrames() : ms * rate / 1000);
    feed_->ended = false;
}

// Counts what the decoder has delivered, which runs ahead of what is heard by whatever the sink
// still holds.
std::int64_t StreamDevice::position() const {
    std::lock_guard lock(feed_->mutex);
    if (!feed_->source) return 0;
    return feed_->source->positionFrames() * 1000 / feed_->source->sampleRate();
}

std::int64_t StreamDevice::length() const {
    std::lock_guard lock(feed_->mutex);
    if (!feed_->source) return 0;
    return feed_->source->lengthFrames() * 1000 / feed_->source->sampleRate();
}

void StreamDevice::close() {
    // Stops the pulling before the decoder is destroyed.
    if (output_) onThreadOf(output_, [this] { output_->halt(); });
    {
        std::lock_guard lock(feed_->mutex);
        feed_->source.reset();
        feed_->ended = false;
    }
    fileName_.clear();
    mode_ = DeviceMode::NotOpen;
}

void StreamDevice::endReached(std::uint64_t run) {
    // A report still queued when play() has begun another run, or when the device was stopped, is
    // dropped.
    if (run != run_ || mode_ != DeviceMode::Playing) return;
    mode_ = DeviceMode::Stopped;
    // Tells the listener, which the control methods leave out since their caller knows of the
    // change.
    modeChangedByItself();
}

}  // namespace vorlen::media
