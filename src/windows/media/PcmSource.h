#pragma once

#include <cstdint>

namespace vorlen::media {

// A decoder that streams a file as interleaved stereo float frames, a block
// at a time, so that nothing is decoded before it is about to be heard.
// Not thread-safe: the device guards it.
class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual int sampleRate() const = 0;
    virtual std::int64_t lengthFrames() const = 0;
    virtual std::int64_t positionFrames() const = 0;
    // Clamped to [0, length].
    virtual void seekFrames(std::int64_t frame) = 0;
    // Fills up to `frames` stereo frames (2 floats each); 0 at the end.
    virtual std::int64_t read(float* out, std::int64_t frames) = 0;
    // Cuts off what is sounding (notes held by a synthesizer); the position stays.
    virtual void silence() {}
};

}  // namespace vorlen::media
