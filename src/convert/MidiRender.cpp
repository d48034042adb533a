// MIDI entries rendered to samples with FluidSynth, offline: the player
// timed by the samples written, never by a clock, and no audio driver, so a
// machine without a sound server renders as fast as it computes.

#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Bytes.h"
#include "SoundCodec.h"
#include "SoundConvert.h"

namespace vorlen::convert {

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kBlockFrames = 1024;
// A tempo map can stretch a tiny file over days; past this it is refused
// before its samples fill memory.
constexpr std::uint64_t kMaxFrames = std::uint64_t{kRate} * 60 * 30;
// The player itself plays on after the last event while voices sound and
// for a grace time after; whatever still sounds then (a FluidSynth that
// stops sooner) is rendered until a block is silent, at most this long.
constexpr std::uint64_t kMaxTailFrames = std::uint64_t{kRate} * 2;

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// Whether the bytes start as a Standard MIDI File: the header chunk and at
// least one track announced.
bool looksLikeSmf(Bytes bytes) {
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
    const std::uint32_t headerSize = (std::uint32_t{bytes[4]} << 24) | (std::uint32_t{bytes[5]} << 16) |
                                     (std::uint32_t{bytes[6]} << 8) | bytes[7];
    const int tracks = (bytes[10] << 8) | bytes[11];
    return headerSize >= 6 && tracks >= 1;
}

void silenceFluidLog() {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

bool readable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::string defaultSoundFont() {
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"}) {
        const std::string path = std::string("/usr/share/sounds/sf2/") + name;
        if (readable(path)) return path;
    }
    return {};
}

Converted renderMidi(Bytes entry, const std::string& soundFont, SoundContainer container) {
    if (!looksLikeSmf(entry)) return conversionRefused("the entry is no Standard MIDI File");
    if (soundFont.empty()) return conversionRefused("no SoundFont to render MIDI with is installed");
    if (!readable(soundFont)) return conversionRefused("the SoundFont " + soundFont + " cannot be read");
    silenceFluidLog();

    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) return conversionRefused("the MIDI synthesizer could not start");
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) return conversionRefused("the MIDI synthesizer could not start");
    if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED)
        return conversionRefused("the SoundFont " + soundFont + " could not be loaded");
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add_mem(player.get(), entry.data(), entry.size()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        return conversionRefused("the MIDI player could not start");

    detail::SoundWriter writer(container, kRate, 2, 16);
    detail::Ditherer ditherer(16);
    std::vector<std::int32_t> block(2 * kBlockFrames);
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    auto renderBlock = [&] {
        return fluid_synth_write_float(synth.get(), static_cast<int>(kBlockFrames), left.data(), 0, 1,
                                       right.data(), 0, 1) == FLUID_OK;
    };
    auto keepBlock = [&] {
        for (std::size_t i = 0; i < kBlockFrames; ++i) {
            block[2 * i] = ditherer(left[i]);
            block[2 * i + 1] = ditherer(right[i]);
        }
        writer.add(block.data(), block.size());
    };
    std::uint64_t frames = 0;
    while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING) {
        if (frames >= kMaxFrames) return conversionRefused("the MIDI plays for more than 30 minutes");
        if (!renderBlock()) return conversionRefused("the MIDI synthesizer failed");
        keepBlock();
        frames += kBlockFrames;
    }
    // The player reads the file on its first block; a file it could not
    // read leaves it with no ticks at all.
    if (fluid_player_get_total_ticks(player.get()) <= 0)
        return conversionRefused("the MIDI file could not be read or has no events");
    constexpr float kSilent = 0.5f / 32768.0f;
    for (std::uint64_t tail = 0; tail < kMaxTailFrames; tail += kBlockFrames) {
        if (!renderBlock()) return conversionRefused("the MIDI synthesizer failed");
        const bool silent =
            std::all_of(left.begin(), left.end(), [](float v) { return std::fabs(v) < kSilent; }) &&
            std::all_of(right.begin(), right.end(), [](float v) { return std::fabs(v) < kSilent; });
        if (silent) break;
        keepBlock();
    }

    Converted result;
    result.bytes = writer.finish(result.error);
    return result;
}

}  // namespace vorlen::convert
