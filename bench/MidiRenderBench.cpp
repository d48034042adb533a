// Rendering a MIDI entry as `extract --convert` does: FluidSynth through the
// package's SoundFont, reverb and chorus on, into a WAV in memory. bench/run
// times `render` as its own process and divides the music's length by it.
//   midi_render_bench make FILE    writes a 3-minute General MIDI song
//   midi_render_bench render FILE  renders it and prints the sound's length

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundConvert.h"

namespace {

struct Event {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
};

void putVlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while ((v >>= 7) != 0) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(buf[--n]);
}

// 3 minutes at 120 beats a minute: piano arpeggios, string chords, a bass
// line and a drum kit, about what a game's music keeps sounding at once.
std::vector<std::uint8_t> song() {
    constexpr std::uint32_t kBeat = 480, kBeats = 360;
    std::vector<Event> events;
    auto note = [&](std::uint32_t at, std::uint32_t length, int channel, int key, int velocity) {
        events.push_back({at,
                          {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
                           static_cast<std::uint8_t>(velocity)}});
        events.push_back(
            {at + length, {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0}});
    };
    events.push_back({0, {0xC0, 0}});   // piano
    events.push_back({0, {0xC1, 48}});  // strings
    events.push_back({0, {0xC2, 33}});  // bass
    const int roots[4] = {60, 57, 53, 55};
    for (std::uint32_t beat = 0; beat < kBeats; ++beat) {
        const std::uint32_t at = beat * kBeat;
        const int root = roots[(beat / 4) % 4];
        for (int half = 0; half < 2; ++half)
            note(at + half * kBeat / 2, kBeat / 2, 0, root + (half ? 7 : 4) + 12 * ((beat / 2) % 2), 90);
        if (beat % 4 == 0)
            for (int interval : {0, 4, 7}) note(at, 4 * kBeat, 1, root + interval - 12, 60);
        note(at, kBeat, 2, root - 24, 100);
        note(at, kBeat / 4, 9, beat % 2 ? 38 : 36, 110);
        note(at, kBeat / 4, 9, 42, 70);
        note(at + kBeat / 2, kBeat / 4, 9, 42, 60);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<std::uint8_t> track;
    std::uint32_t last = 0;
    for (const Event& e : events) {
        putVlq(track, e.tick - last);
        last = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h',        'd',          0,   0,   0,   6,  0, 0,
                                   0,   1,   kBeat >> 8, kBeat & 0xFF, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        const auto bytes = song();
        std::ofstream(argv[2], std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "render") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        const auto out = vorlen::convert::renderMidi(bytes, vorlen::convert::defaultSoundFont(),
                                                     vorlen::convert::SoundContainer::Wav);
        if (!out) {
            std::printf("refused: %s\n", out.error.c_str());
            return 1;
        }
        std::printf("rendered %.1f s\n", static_cast<double>(out.bytes.size() - 44) / 4 / 44100);
        return 0;
    }
    std::fprintf(stderr, "usage: midi_render_bench make FILE | render FILE\n");
    return 2;
}
