#pragma once

#include <string>
#include <vector>

#include "MidiSong.h"
#include "PcmSource.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace vorlen::media {

// Where General MIDI SoundFonts are installed.
inline constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";

// The first of default-GM.sf2, TimGM6mb.sf2 and FluidR3_GM.sf2 that can be
// read in `folder`; empty when there is none.
std::string findSoundFont(const std::string& folder = kSoundFontFolder);

// A MIDI song rendered by FluidSynth. Notes are played from the song's own
// time line, so position, length and seeking are exact; seeking replays the
// song's controller and program changes up to the new place.
class MidiSource : public PcmSource {
public:
    static constexpr int kRate = 44100;

    // Throws a device failure when the SoundFont cannot be loaded.
    MidiSource(MidiSong song, const std::string& soundFont);
    ~MidiSource() override;
    MidiSource(const MidiSource&) = delete;
    MidiSource& operator=(const MidiSource&) = delete;

    int sampleRate() const override { return kRate; }
    std::int64_t lengthFrames() const override { return length_; }
    std::int64_t positionFrames() const override { return position_; }
    void seekFrames(std::int64_t frame) override;
    std::int64_t read(float* out, std::int64_t frames) override;
    // Stops every note at once; programs and controllers stay as they are.
    void silence() override;

private:
    void send(const MidiEvent& e);
    std::int64_t frameOf(std::size_t event) const;

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::vector<MidiEvent> events_;
    std::size_t next_ = 0;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

// MIDI files are small; a larger one is refused rather than read whole.
inline constexpr std::size_t kMaxMidiBytes = 16u << 20;
// The file's bytes, or its file failure / a device failure when too large.
std::vector<std::uint8_t> readMidiFile(const std::string& path);

}  // namespace vorlen::media
