/*
 * Decodes a wave file through libsndfile into interleaved stereo floats at the file's own sample
 * rate. The constructor opens and vets the file or throws, so a finished object has an open file_.
 * After that seekFrames and read share position_, counted in frames, and read pulls length_ back
 * when the data runs out early. Nothing here locks, so calls on one object must not overlap.
 */
#include "WaveSource.h"

#include <sndfile.h>

#include <algorithm>

#include "ByteFile.h"
#include "Failure.h"

namespace vorlen::media {

namespace {
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;  // the sound server's limit
constexpr std::int64_t kBlockFrames = 4096;
}  // namespace

WaveSource::WaveSource(const std::string& path) {
    // Through the file layer: only a regular file, never a pipe that would block.
    ByteFile in = ByteFile::openExisting(path);
    SF_INFO info{};
    // SF_TRUE passes the descriptor to libsndfile, which closes it in sf_close; ByteFile has to
    // let go of it first or it would be closed twice.
    file_ = sf_open_fd(in.releaseDescriptor(), SFM_READ, &info, SF_TRUE);
    if (!file_)
        throw deviceFailure(std::string("The file is not a valid wave audio file (") + sf_strerror(nullptr) +
                            ")");
    const int container = info.format & SF_FORMAT_TYPEMASK;
    std::string refusal;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64)
        refusal = "The file is not a RIFF WAVE file";
    else if (info.channels < 1)
        refusal = "The wave audio file has no channels";
    else if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        refusal = "The wave audio file's sample rate is not supported";
    if (!refusal.empty()) {
        // A throwing constructor never reaches the destructor, so the file is closed here.
        sf_close(file_);
        file_ = nullptr;
        throw deviceFailure(refusal);
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    // 2^48 frames times 1000 is about 2.8e17, well inside 64 bits.
    length_ = std::clamp<sf_count_t>(info.frames, 0, sf_count_t{1} << 48);  // keeps ms arithmetic in range
}

WaveSource::~WaveSource() {
    if (file_) sf_close(file_);
}

void WaveSource::seekFrames(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    // A failed seek leaves position_ as it was.
    if (sf_seek(file_, frame, SEEK_SET) >= 0) position_ = frame;
}

std::int64_t WaveSource::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t want = std::min(frames - done, kBlockFrames);
        block_.resize(static_cast<std::size_t>(want * channels_));
        const sf_count_t got = sf_readf_float(file_, block_.data(), want);
        if (got <= 0) {
            // The data ended before the header said: the end is here.
            length_ = position_;
            break;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = block_.data() + i * channels_;
            // The caller provides room for 2 * frames floats; with done = 4096 and i = 1, the pair
            // goes to out[8194] and out[8195].
            out[2 * (done + i)] = frame[0];
            out[2 * (done + i) + 1] = channels_ > 1 ? frame[1] : frame[0];
        }
        done += got;
        position_ += got;
        if (got < want) {
            length_ = position_;
            break;
        }
    }
    return done;
}

}  // namespace vorlen::media
