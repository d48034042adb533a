#pragma once

// The sound conversions' shared pieces: interleaved samples in memory and
// their encoding as WAV and FLAC, for SoundConvert.cpp and MidiRender.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SoundConvert.h"

namespace vorlen::convert::detail {

// Integer samples, each in the low `bits` bits (signed; 8-bit too).
struct IntSamples {
    std::uint32_t sampleRate = 0;
    int channels = 0;
    int bits = 16;
    std::vector<std::int32_t> samples;  // interleaved
};

// Samples encoded as they come, block by block, so that a long sound is
// held once, as its file's bytes: a plain WAV with the canonical 44-byte
// header (PCM of `bits` bits) or FLAC (8, 16 or 24 bits).
class SoundWriter {
public:
    SoundWriter(SoundContainer container, std::uint32_t sampleRate, int channels, int bits);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Interleaved samples, each in the low `bits` bits (signed).
    void add(const std::int32_t* samples, std::size_t count);
    // The file's bytes, or empty with `error` set.
    std::vector<std::uint8_t> finish(std::string& error);

private:
    struct Flac;
    SoundContainer container_;
    std::uint32_t sampleRate_;
    int channels_;
    int bits_;
    std::vector<std::uint8_t> out_;
    std::unique_ptr<Flac> flac_;
    std::string error_;
};

// The same in one go.
std::vector<std::uint8_t> encodeCanonicalWav(const IntSamples& samples);
std::vector<std::uint8_t> encodeFlac(const IntSamples& samples, std::string& error);

// Quantises samples in [-1, 1] to `bits` bits with TPDF dither, clipping.
// The dither's noise starts from the same seed every time, so one input
// always gives the same bytes; one Ditherer carries it across blocks.
class Ditherer {
public:
    explicit Ditherer(int bits);
    std::int32_t operator()(double sample);

private:
    double uniform();
    double scale_;
    bool dither_;
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

void quantiseWithDither(const std::vector<double>& in, int bits, std::vector<std::int32_t>& out);

}  // namespace vorlen::convert::detail
