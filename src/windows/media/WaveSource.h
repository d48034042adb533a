#pragma once

#include <string>
#include <vector>

#include "PcmSource.h"

struct sf_private_tag;

namespace vorlen::media {

// RIFF WAVE files through libsndfile: PCM of 8 to 32 bits, float, IMA and
// MS ADPCM, mu-law and A-law. Mono is doubled; of more channels the first
// two (front left and right) are played.
class WaveSource : public PcmSource {
public:
    // Throws vorlen::Failure: the file's own failure, or a device failure
    // naming why the decoder refuses it.
    explicit WaveSource(const std::string& path);
    ~WaveSource() override;
    WaveSource(const WaveSource&) = delete;
    WaveSource& operator=(const WaveSource&) = delete;

    int sampleRate() const override { return rate_; }
    std::int64_t lengthFrames() const override { return length_; }
    std::int64_t positionFrames() const override { return position_; }
    void seekFrames(std::int64_t frame) override;
    std::int64_t read(float* out, std::int64_t frames) override;

private:
    sf_private_tag* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    std::vector<float> block_;
};

}  // namespace vorlen::media
