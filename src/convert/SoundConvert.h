#pragma once

// Sounds and music out of and back into the form the game stores: WAV entries
// out as FLAC where FLAC holds them, MIDI rendered with FluidSynth, and any
// sound file libsndfile reads (WAV, FLAC, Ogg Vorbis, MP3, ...) back into a
// WAV entry's variant: resampled, mixed or split to its channels and dithered
// to its sample format.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Converted.h"

namespace vorlen::convert {

using Bytes = std::span<const std::uint8_t>;

enum class SampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, Other };

struct SoundVariant {
    std::uint32_t sampleRate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::Other;
    int formatTag = 0;  // the WAV's format code (1 PCM, 3 float, 2 ADPCM, 0xFFFE extensible, ...)
    friend bool operator==(const SoundVariant&, const SoundVariant&) = default;
};

// A WAV entry's variant, or nothing when its bytes are no WAV.
std::optional<SoundVariant> soundVariantOf(Bytes entry);

// Whether FLAC holds this variant exactly (8, 16 or 24-bit PCM).
bool flacHolds(const SoundVariant& variant);

// Out: a WAV entry as FLAC, same rate, channels and samples. Refused for a
// variant FLAC does not hold.
Converted soundToFlac(Bytes entry);

enum class SoundContainer { Wav, Flac };

// Out: a MIDI entry rendered with FluidSynth through `soundFont` (a .sf2
// file), 44,100 Hz stereo 16-bit, reverb and chorus on, to the last note's
// end and its release.
Converted renderMidi(Bytes entry, const std::string& soundFont, SoundContainer container);

// The first General MIDI SoundFont installed, or empty.
std::string defaultSoundFont();

struct SoundOptions {
    // The largest result accepted, in bytes; a longer sound is refused.
    std::uint64_t maxBytes = UINT32_MAX;
};

// Back: any sound file libsndfile reads, in the variant of `entry` (the
// entry's current WAV bytes), keeping every chunk of the entry that is not
// samples (loop points, cues, text). soundResampled is set when the rate,
// channels or sample format changed.
Converted soundLike(Bytes file, Bytes entry, const SoundOptions& options = {});

// Back with no entry to follow: a 16-bit PCM WAV at the file's own rate and
// channels.
Converted soundAsNewWav(Bytes file, const SoundOptions& options = {});

// Whether a file's bytes are a sound libsndfile reads (by content).
bool isSoundFile(Bytes file);

// The variant in a few words of the product's Portuguese, for info and check:
// "WAV 22050 Hz, mono, PCM de 8 bits".
std::string describeSoundVariant(const SoundVariant& variant);

}  // namespace vorlen::convert
