// Opening a MIDI file as the viewer's sequencer does: read, parse, load the
// SoundFont. bench/run times each mode as its own process, so that its peak
// memory is the open's alone.
//   midi_bench make DIR         writes the files below into DIR
//   midi_bench open FILE [seek] opens FILE; with "seek", also seeks to its end

#include <cstdio>
#include <cstring>
#include <string>

#include "Failure.h"
#include "MediaTestFiles.h"
#include "MidiSong.h"
#include "MidiSource.h"
#include "SourceOpener.h"

using namespace vorlen::media;
using namespace vorlen::testing;

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        const std::string dir = argv[2];
        // The largest file the sequencer takes: as long and as full as allowed.
        writeBytes(dir + "/largest.mid", manyEvents(1, kMaxMidiEvents, kMaxMidiBytes));
        // As long, but every two bytes an event: refused.
        writeBytes(dir + "/tiny-events.mid", manyEvents(1, kMaxMidiBytes / 2 - 16));
        // One event: what the synthesizer and its SoundFont cost alone.
        writeBytes(dir + "/one-event.mid", manyEvents(1, 1));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0) {
        try {
            auto source = openSource(argv[2]);
            if (argc >= 4 && std::strcmp(argv[3], "seek") == 0) source->seekFrames(source->lengthFrames());
            std::printf("opened\n");
        } catch (const vorlen::Failure& f) {
            std::printf("refused: %s\n", f.message().c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: midi_bench make DIR | open FILE [seek]\n");
    return 2;
}
