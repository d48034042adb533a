#pragma once

// Small media files made by the tests themselves (and the MIDI benchmark).

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlen::testing {

using Bytes = std::vector<std::uint8_t>;

// One MTrk's events: delta ticks, then the raw message bytes.
class SmfTrack {
public:
    SmfTrack& at(std::uint32_t delta, std::initializer_list<std::uint8_t> message) {
        std::uint8_t groups[4];
        int n = 0;
        do {
            groups[n++] = delta & 0x7F;
            delta >>= 7;
        } while (delta && n < 4);
        for (int i = n - 1; i >= 0; --i) bytes.push_back(groups[i] | (i > 0 ? 0x80 : 0));
        bytes.insert(bytes.end(), message);
        return *this;
    }
    SmfTrack& end(std::uint32_t delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
    Bytes bytes;
};

inline void put32be(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

inline Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<SmfTrack>& tracks) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (std::uint16_t v : {format, static_cast<std::uint16_t>(tracks.size()), division}) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    }
    for (const SmfTrack& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        put32be(b, static_cast<std::uint32_t>(t.bytes.size()));
        b.insert(b.end(), t.bytes.begin(), t.bytes.end());
    }
    return b;
}

// The same song wrapped as an RMI file.
inline Bytes rmi(const Bytes& song) {
    auto le32 = [](Bytes& b, std::uint32_t v) {
        for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    };
    Bytes b = {'R', 'I', 'F', 'F'};
    le32(b, static_cast<std::uint32_t>(4 + 8 + song.size()));
    b.insert(b.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    le32(b, static_cast<std::uint32_t>(song.size()));
    b.insert(b.end(), song.begin(), song.end());
    return b;
}

// An organ chord struck every quarter second for `seconds` at 120 beats a
// minute (480 ticks a beat): steady sound from wherever playback resumes.
inline Bytes organSong(int seconds) {
    SmfTrack t;
    t.at(0, {0xB0, 7, 127}).at(0, {0xC0, 19});
    for (int i = 0; i < seconds * 4; ++i) {
        t.at(i == 0 ? 0 : 20, {0x90, 60, 110}).at(0, {0x90, 64, 110}).at(0, {0x90, 67, 110});
        t.at(220, {0x80, 60, 0}).at(0, {0x80, 64, 0}).at(0, {0x80, 67, 0});
    }
    return smf(0, 480, {t.end()});
}

// `perTrack` program changes in each of `tracks` tracks, a tick apart and two
// bytes each by running status. With `size`, the last track ends in a system
// exclusive message that pads the file to exactly that many bytes.
inline Bytes manyEvents(int tracks, std::size_t perTrack, std::size_t size = 0) {
    std::vector<SmfTrack> list(static_cast<std::size_t>(tracks));
    for (SmfTrack& t : list) {
        t.at(0, {0xC0, 0});
        for (std::size_t i = 1; i < perTrack; ++i) t.at(1, {static_cast<std::uint8_t>(i & 0x7F)});
    }
    if (size > 0) {
        const std::size_t before = smf(1, 96, list).size();
        const std::size_t fixedBytes = 2 + 4 + 4;  // delta, F0, four length bytes; 00 FF 2F 00 after
        const std::size_t pad = size - before - fixedBytes;
        Bytes& b = list.back().bytes;
        b.insert(b.end(), {0, 0xF0});
        for (int shift = 21; shift >= 0; shift -= 7)
            b.push_back(static_cast<std::uint8_t>(((pad >> shift) & 0x7F) | (shift > 0 ? 0x80 : 0)));
        b.resize(b.size() + pad);
    }
    for (SmfTrack& t : list) t.end();
    return smf(1, 96, list);
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A sine of `amplitude` at 440 Hz in the given WAV subtype (SF_FORMAT_PCM_16...).
inline void writeSineWav(const std::string& path, int subtype, int rate, int channels, double seconds,
                         double amplitude = 0.5) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(std::string("sf_open: ") + sf_strerror(nullptr));
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> data(static_cast<std::size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(i * channels + c)] =
                static_cast<float>(amplitude * std::sin(2 * M_PI * 440.0 * double(i) / rate));
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

inline double rms(const float* samples, std::size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

}  // namespace vorlen::testing
