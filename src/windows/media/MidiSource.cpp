/*
 * Renders a parsed MIDI song to stereo float frames with FluidSynth, and holds the helpers that
 * find a SoundFont and read the song's bytes. read() alternates between sending the events that
 * are due and rendering up to the next one. It relies on next_, the first event not yet sent,
 * agreeing with position_, the frame to render next; seekFrames() rebuilds both. Nothing here
 * locks, so calls on one source must not overlap.
 */
#include "MidiSource.h"

#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "ByteFile.h"
#include "Failure.h"

namespace vorlen::media {

namespace {

// At 44100 frames a second this is 4.41e13 frames, well within 64 bits.
constexpr double kMaxSeconds = 1e9;  // keeps frame counts far from overflow

std::int64_t framesAt(double seconds) {
    return static_cast<std::int64_t>(std::llround(std::clamp(seconds, 0.0, kMaxSeconds) * MidiSource::kRate));
}

void quietSynthLog() {
    // A static's initializer runs once per process, even when several threads arrive together.
    static const bool done = [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

}  // namespace

std::string findSoundFont(const std::string& folder) {
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"}) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        // A directory or an unreadable file of that name is passed over, and the next name is
        // tried.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0)
            return path;
    }
    return {};
}

std::vector<std::uint8_t> readMidiFile(const std::string& path) {
    ByteFile file = ByteFile::openExisting(path);
    const std::int64_t size = file.size();
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > static_cast<std::int64_t>(kMaxMidiBytes)) throw deviceFailure("The MIDI file is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Cuts the buffer to the count really read, so no zero bytes trail the data.
    bytes.resize(file.readSome(bytes.data(), bytes.size()));
    file.close();
    return bytes;
}

// A constructor that throws never reaches the destructor, so each failing step below frees what
// was made before it.
MidiSource::MidiSource(MidiSong song, const std::string& soundFont) : events_(std::move(song.events)) {
    quietSynthLog();
    if (soundFont.empty())
        throw deviceFailure("No General MIDI SoundFont was found in " + std::string(kSoundFontFolder));
    settings_ = new_fluid_settings();
    if (!settings_) throw deviceFailure("The MIDI synthesizer could not be started");
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);  // the device locks around every call
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid_settings_setnum(settings_, "synth.gain", 0.5);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        delete_fluid_settings(settings_);
        throw deviceFailure("The MIDI synthesizer could not be started");
    }
    if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
        throw deviceFailure("The SoundFont " + soundFont + " could not be loaded");
    }
    // Only the events were moved out of `song`; its length is still valid.
    length_ = framesAt(song.lengthSeconds);
}

MidiSource::~MidiSource() {
    // The synthesizer goes first, since it was built on the settings.
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
}

// Worked out when needed rather than kept beside each event: it is cheap, and
// a second array would add half again to the song's memory.
std::int64_t MidiSource::frameOf(std::size_t event) const {
    return framesAt(events_[event].seconds);
}

// The low four bits of the status are the channel and the high four the kind: 0x93 is a note on
// for channel 3, counted from 0.
void MidiSource::send(const MidiEvent& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, e.data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, channel, e.data1, e.data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, e.data1);
            break;
        case 0xE0:
            // Two 7-bit halves, low one first: 0x00 and 0x40 make 8192, the centre.
            fluid_synth_pitch_bend(synth_, channel, e.data1 | (e.data2 << 7));
            break;
        default:
            break;
    }
}

void MidiSource::silence() {
    // Channel -1 means all channels.
    fluid_synth_all_sounds_off(synth_, -1);
}

// Notes before the target are not replayed, so one that began earlier and would still be sounding
// stays silent. Events exactly at the target are left for read(), which sends those at or before
// its position.
void MidiSource::seekFrames(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    silence();
    fluid_synth_system_reset(synth_);
    // Bring programs, banks, controllers and bends to where the song has them.
    next_ = 0;
    while (next_ < events_.size() && frameOf(next_) < frame) {
        const int kind = events_[next_].status & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xA0) send(events_[next_]);
        ++next_;
    }
    position_ = frame;
}

// With events at frames 0 and 300, a call for 1000 frames from the start sends the first, renders
// 300 frames, sends the second and renders 700.
std::int64_t MidiSource::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames && position_ < length_) {
        while (next_ < events_.size() && frameOf(next_) <= position_) send(events_[next_++]);
        std::int64_t until = length_;
        if (next_ < events_.size()) until = std::min(until, frameOf(next_));
        // At least 1, because events due by now have been sent and the next lies ahead; so the
        // loop always advances. The cap keeps the count within an int.
        const int n = static_cast<int>(std::min({frames - done, until - position_, std::int64_t{8192}}));
        float* at = out + 2 * done;
        // Both channels go to the same buffer, left from offset 0 and right from offset 1, each in
        // steps of 2.
        fluid_synth_write_float(synth_, n, at, 0, 2, at, 1, 2);
        done += n;
        position_ += n;
    }
    return done;
}

}  // namespace vorlen::media
