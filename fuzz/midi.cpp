// A MIDI file as the sequencer reads it: parsed into one time line of
// channel messages, which must be in order, cost no more than the input and
// stay within the sequencer's bound.

#include <cstdint>
#include <vector>

#include "CoreTargets.h"
#include "MidiSong.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlen;
    try {
        const media::MidiSong song = media::parseMidiSong(std::vector<std::uint8_t>(data, data + size));
        fuzz::require(song.events.size() <= size, "every event costs an input byte");
        fuzz::require(song.events.size() <= media::kMaxMidiEvents, "the event count is bounded");
        double previous = 0;
        for (const auto& e : song.events) {
            fuzz::require(e.status >= 0x80 && e.status <= 0xEF, "only channel messages");
            fuzz::require(e.data1 < 0x80 && e.data2 < 0x80, "data bytes are seven bits");
            fuzz::require(e.seconds >= previous, "events in time order");
            previous = e.seconds;
        }
        fuzz::require(song.lengthSeconds >= previous, "the song lasts to its last event");
    } catch (const Failure&) {
    }
    return 0;
}
