#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlen::media {

// One channel message of a Standard MIDI File, on the song's time line.
struct MidiEvent {
    double seconds = 0;
    std::uint8_t status = 0;  // 0x80..0xEF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// A Standard MIDI File (format 0, 1 or 2), bare or wrapped in a RIFF "RMID"
// file, flattened to its channel messages in time order with every tempo
// change applied. Meta events and system exclusive messages are dropped.
struct MidiSong {
    std::vector<MidiEvent> events;
    double lengthSeconds = 0;  // the last event's time, end of track included
};

// The most channel messages a song may hold. A 16 MiB file can carry eight
// million; a game's music needs a few thousand. The bound keeps the parse
// and the sequencer's memory (16 bytes an event) small whatever the file.
inline constexpr std::size_t kMaxMidiEvents = std::size_t{1} << 20;

// Throws vorlen::Failure (a device failure) when the bytes are no MIDI file
// or hold more than kMaxMidiEvents channel messages. A track cut short keeps
// the events read before the cut.
MidiSong parseMidiSong(const std::vector<std::uint8_t>& bytes);

}  // namespace vorlen::media
