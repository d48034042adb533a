// The media decoders, without Qt or any sound output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "../../TempFolder.h"
#include "Failure.h"
#include "MediaTestFiles.h"
#include "MidiSong.h"
#include "MidiSource.h"
#include "SourceOpener.h"
#include "WaveSource.h"

using namespace vorlen::media;
using namespace vorlen::testing;
namespace fs = std::filesystem;

namespace {

using vorlen::test::TempFolder;

// Checks how sounds are chosen, refused, decoded and sought, using small files and byte buffers
// the tests build themselves. Wave files go through openSource or straight into WaveSource; MIDI
// bytes go through parseMidiSong into a MidiSong, which MidiSource then renders with a SoundFont.
// Refusals arrive as vorlen::Failure, and failureText turns one into its message so that a test
// can compare the wording. Any other exception passes through it and fails the test, and a call
// that throws nothing gives "(no failure)", which matches none of the expected texts.
std::string failureText(const std::function<void()>& f) {
    try {
        f();
    } catch (const vorlen::Failure& e) {
        return e.message();
    }
    return "(no failure)";
}

TEST(DeviceChoice, FollowsTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        std::optional<DeviceType> type;
    } cases[] = {
        {"a.wav", DeviceType::WaveAudio},    {"/x/$$$vtemp.WAV", DeviceType::WaveAudio},
        {"song.Mid", DeviceType::Sequencer}, {"song.MIDI", DeviceType::Sequencer},
        {"song.rmi", DeviceType::Sequencer}, {"a.wav.bak", std::nullopt},
        {"/x.wav/readme", std::nullopt},     {"wav", std::nullopt},
        {"picture.bmp", std::nullopt},       {"$$$vtemp.---", std::nullopt},
    };
    // Only the last extension of the file name counts: "a.wav.bak" and the folder in
    // "/x.wav/readme" give no device, nor does a bare "wav" without a dot.
    for (const Case& c : cases) EXPECT_EQ(deviceTypeFor(c.path), c.type) << c.path;
}

TEST(OpenSource, RefusalsNameTheirCause) {
    TempFolder dir;
    const Bytes garbage = {'n', 'o', 't', ' ', 'm', 'e', 'd', 'i', 'a', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes aiffAsWav;  // a sound libsndfile reads, but no RIFF WAVE
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((dir / "a.aiff").c_str(), SFM_WRITE, &info);
        short zeros[100] = {};
        sf_writef_short(f, zeros, 100);
        sf_close(f);
        // Copied under a .wav name so that the extension is accepted and the refusal has to come
        // from the content.
        fs::copy_file(dir / "a.aiff", dir / "aiff.wav");
    }
    writeBytes(dir / "garbage.wav", garbage);
    writeBytes(dir / "garbage.mid", garbage);
    // A valid MIDI song under the wrong extension, so the name alone must cause the refusal.
    writeBytes(dir / "song.txt", organSong(1));
    // Pipes would block the window forever: refused like folders.
    ::mkfifo((dir / "pipe.wav").c_str(), 0600);
    ::mkfifo((dir / "pipe.mid").c_str(), 0600);
    fs::create_directory(dir / "folder.wav");
    struct Case {
        std::string file;
        std::string expected;
    } cases[] = {
        {"song.txt", "There is no media device for this type of file"},
        {"garbage.wav", "The file is not a valid wave audio file"},
        {"aiff.wav", "The file is not a RIFF WAVE file"},
        {"garbage.mid", "The file is not a valid MIDI file"},
        {"missing.wav", "File not found"},
        {"missing.mid", "File not found"},
        {"pipe.wav", "File access denied"},
        {"pipe.mid", "File access denied"},
        {"folder.wav", "File access denied"},
    };
    for (const Case& c : cases) {
        const std::string text = failureText([&] { openSource(dir / c.file); });
        // Only the start of the message is compared, so a refusal may add details after its cause.
        // A shorter text is no problem, as substr stops at its end.
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.file << ": " << text;
    }
}

TEST(WaveSource, DecodesEveryWaveKind) {
    TempFolder dir;
    struct Case {
        const char* name;
        int subtype;
        int rate;
        int channels;
    } cases[] = {
        {"u8", SF_FORMAT_PCM_U8, 8000, 1},    {"s16", SF_FORMAT_PCM_16, 44100, 2},
        {"s24", SF_FORMAT_PCM_24, 22050, 1},  {"s32", SF_FORMAT_PCM_32, 48000, 2},
        {"float", SF_FORMAT_FLOAT, 11025, 1}, {"ima", SF_FORMAT_IMA_ADPCM, 22050, 2},
        {"ms", SF_FORMAT_MS_ADPCM, 22050, 1}, {"ulaw", SF_FORMAT_ULAW, 8000, 1},
        {"alaw", SF_FORMAT_ALAW, 8000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The upper-case extension also takes the any-case choice of device through openSource
        // itself.
        const std::string path = dir / std::string(c.name) + ".WAV";
        writeSineWav(path, c.subtype, c.rate, c.channels, 0.5);
        auto source = openSource(path);
        EXPECT_EQ(source->sampleRate(), c.rate);
        // ADPCM rounds up to whole blocks.
        EXPECT_NEAR(double(source->lengthFrames()) / c.rate, 0.5, 0.06);
        // Output is stereo whatever the file holds, so a frame takes two floats. The 64 extra
        // floats are room for the 32 frames requested past the end below.
        std::vector<float> out(static_cast<std::size_t>(source->lengthFrames() * 2 + 64));
        const auto got = source->read(out.data(), source->lengthFrames() + 32);
        EXPECT_EQ(got, source->lengthFrames());
        EXPECT_EQ(source->positionFrames(), source->lengthFrames());
        // A full sine has an RMS of its amplitude over the square root of 2, here 0.5 / 1.414 =
        // 0.354. The count is in floats: at 8000 Hz, 8000 floats are 4000 stereo frames, the whole
        // half second.
        EXPECT_NEAR(rms(out.data(), static_cast<std::size_t>(2 * c.rate / 2)), 0.5 / std::sqrt(2.0), 0.03);
        // Both output channels carry the sound, mono included.
        EXPECT_EQ(out[2 * 100], out[2 * 100 + 1]);
        // At the end a read returns 0 rather than failing, which is how a caller knows the sound
        // is over.
        EXPECT_EQ(source->read(out.data(), 16), 0);
    }
}

TEST(WaveSource, SeekLandsOnTheFrameAndClamps) {
    TempFolder dir;
    const std::string path = dir / "a.wav";
    writeSineWav(path, SF_FORMAT_FLOAT, 8000, 1, 1.0);
    WaveSource source(path);
    float frame[2];
    source.seekFrames(1234);
    EXPECT_EQ(source.positionFrames(), 1234);
    ASSERT_EQ(source.read(frame, 1), 1);
    // Float samples are stored without rounding to integers, so the value can be checked against
    // the formula in writeSineWav. Frame 1234 is 67.87 cycles in, about -0.36; a neighbouring
    // frame would differ clearly.
    EXPECT_FLOAT_EQ(frame[0], float(0.5 * std::sin(2 * M_PI * 440.0 * 1234 / 8000)));
    source.seekFrames(-5);
    EXPECT_EQ(source.positionFrames(), 0);
    source.seekFrames(1'000'000);
    // One second at 8000 Hz is 8000 frames, so a seek beyond it stops just after the last frame,
    // where nothing is left to read.
    EXPECT_EQ(source.positionFrames(), 8000);
    EXPECT_EQ(source.read(frame, 1), 0);
}

// Track 0: tempo 1 s a beat, then 0.25 s a beat from beat 1. Track 1: a
// note on at beat 0 and, by running status, its note off at beat 2.
Bytes tempoSong() {
    SmfTrack tempo;
    // The three bytes after the length are microseconds a beat: 0F 42 40 is 1,000,000 and 03 D0 90
    // is 250,000. Delta 96 is one beat at the division of 96 used below.
    tempo.at(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}).at(96, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}).end();
    SmfTrack notes;
    notes.at(0, {0xC1, 19}).at(0, {0x91, 60, 100}).at(192, {60, 0}).end(96);
    return smf(1, 96, {tempo, notes});
}

TEST(MidiSong, MergesTracksOnTheTempoMap) {
    for (const Bytes& file : {tempoSong(), rmi(tempoSong())}) {
        const MidiSong song = parseMidiSong(file);
        // Tempo changes and track ends shape the times but are not kept as events, leaving the
        // program change, the note on and the note off.
        ASSERT_EQ(song.events.size(), 3u);
        EXPECT_EQ(song.events[0].status, 0xC1);
        EXPECT_EQ(song.events[1].status, 0x91);
        EXPECT_EQ(song.events[2].status, 0x91);  // running status kept
        EXPECT_EQ(song.events[2].data2, 0);
        // Tick 192 is beat 2: the first beat lasts 1 s and the second 0.25 s. The tempo in track 0
        // must therefore also time the notes in track 1.
        EXPECT_DOUBLE_EQ(song.events[2].seconds, 1.25);
        EXPECT_DOUBLE_EQ(song.lengthSeconds, 1.25 + 0.25);  // the end of track one beat later
    }
}

TEST(MidiSong, InterleavesTracksInTimeThenTrackOrder) {
    // data1 is the tick; at tick 10 the first track's note comes first.
    SmfTrack first, second;
    first.at(0, {0x90, 0, 1}).at(10, {0x90, 10, 1}).at(10, {0x90, 20, 1}).end();
    // The deltas add up to ticks 5, 10, 10 and 15. The value 3 marks the second of the two notes
    // at tick 10, so the order within one track is checked as well.
    second.at(5, {0x91, 5, 2}).at(5, {0x91, 10, 2}).at(0, {0x91, 10, 3}).at(5, {0x91, 15, 2}).end();
    const MidiSong song = parseMidiSong(smf(1, 96, {first, second}));
    std::vector<std::pair<int, int>> order;  // tick, data2
    for (const MidiEvent& e : song.events) order.emplace_back(e.data1, e.data2);
    const std::vector<std::pair<int, int>> expected = {{0, 1},  {5, 2},  {10, 1}, {10, 2},
                                                       {10, 3}, {15, 2}, {20, 1}};
    EXPECT_EQ(order, expected);
}

TEST(MidiSong, SmpteTimeAndCutTracks) {
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    SmfTrack t;
    t.at(0, {0x90, 60, 100}).at(500, {0x80, 60, 0}).at(500, {0x90, 62, 100});
    // The high byte E7 is -25 as a signed byte, which marks SMPTE time; the low byte 28 is 40
    // ticks a frame.
    const Bytes whole = smf(0, 0xE728, {t.end()});
    const MidiSong song = parseMidiSong(whole);
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);

    // Cut inside the last message: what came before it stays.
    const Bytes cut(whole.begin(), whole.end() - 5);
    const MidiSong partial = parseMidiSong(cut);
    EXPECT_EQ(partial.events.size(), 2u);
}

TEST(MidiSong, RefusesWhatIsNoMidiFile) {
    Bytes zeroDivision = tempoSong();
    // Bytes 12 and 13 hold the division, after the 8-byte chunk header, the format and the track
    // count. Zero would leave no ticks in a beat to reckon time with.
    zeroDivision[12] = zeroDivision[13] = 0;
    const Bytes riffWave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes shortHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0};
    for (const Bytes& b : {Bytes{}, shortHeader, zeroDivision, riffWave, Bytes(64, 0x90)}) {
        const std::string text = failureText([&] { parseMidiSong(b); });
        EXPECT_EQ(text.rfind("The file is not a valid MIDI file", 0), 0u) << text;
    }
}

TEST(MidiSong, HoldsABoundedNumberOfEvents) {
    TempFolder dir;
    const std::string tooMany = "The MIDI file has too many events";
    struct Case {
        const char* name;
        Bytes file;
        std::string outcome;
    } cases[] = {
        // The largest file the sequencer takes: as long and as full as allowed.
        {"largest", manyEvents(1, kMaxMidiEvents, kMaxMidiBytes), "opened " + std::to_string(kMaxMidiEvents)},
        {"one event more", manyEvents(1, kMaxMidiEvents + 1), tooMany},
        {"counted over all tracks", manyEvents(2, kMaxMidiEvents / 2 + 1), tooMany},
        {"a file full of tiny events", manyEvents(1, kMaxMidiBytes / 2 - 16), tooMany},
        {"one byte too long", manyEvents(1, 10, kMaxMidiBytes + 1), "The MIDI file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "song.mid";
        // Each case replaces the same file; opening it for writing truncates it, so nothing of a
        // longer earlier case remains.
        writeBytes(path, c.file);
        std::string outcome;
        try {
            const MidiSong song = parseMidiSong(readMidiFile(path));
            outcome = "opened " + std::to_string(song.events.size());
            // Every event a tick after the one before: 1/192 s at the default tempo.
            EXPECT_DOUBLE_EQ(song.lengthSeconds, double(song.events.size() - 1) / 192);
        } catch (const vorlen::Failure& f) {
            outcome = f.message();
        }
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << outcome;
    }
}

TEST(SoundFont, FoundInTheGeneralMidiOrder) {
    TempFolder dir;
    EXPECT_EQ(findSoundFont(dir / ""), "");
    EXPECT_NE(failureText([] { MidiSource(MidiSong{}, ""); }).find("SoundFont"), std::string::npos);
    // Written from the least preferred name to the most preferred, so each new file must win over
    // those already there. One byte is enough because the search goes by name, not content.
    for (const char* name : {"FluidR3_GM.sf2", "TimGM6mb.sf2", "default-GM.sf2"}) {
        writeBytes(dir / name, Bytes{1});
        EXPECT_EQ(findSoundFont(dir.path()), dir / name);
    }
}

TEST(MidiSource, RendersTheSongAndStopsItsNotes) {
    const std::string soundFont = findSoundFont();
    if (soundFont.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    MidiSource source(parseMidiSong(organSong(2)), soundFont);
    // Eight chords of 240 ticks each, at 960 ticks a second. The last note off is at tick 1900, or
    // 1.98 s, hence the tolerance.
    EXPECT_NEAR(double(source.lengthFrames()) / MidiSource::kRate, 2.0, 0.05);

    // 0.1 s into the second chord, which sounds until 0.46 s.
    std::vector<float> out(2 * MidiSource::kRate);
    ASSERT_EQ(source.read(out.data(), MidiSource::kRate * 35 / 100), MidiSource::kRate * 35 / 100);
    // Offsets and counts are in floats, two a frame: this skips 0.25 s and measures the 0.1 s up
    // to where the read ended.
    const double playing = rms(out.data() + 2 * MidiSource::kRate / 4, 2 * MidiSource::kRate / 10);
    EXPECT_GT(playing, 0.02);

    source.silence();
    source.read(out.data(), MidiSource::kRate / 20);
    // Skips the first 0.025 s of the block so that the notes can die away, then measures the other
    // 0.025 s. The song has the chord still held here, so only silence() can have stopped it.
    const double silenced = rms(out.data() + MidiSource::kRate / 20, MidiSource::kRate / 20);
    EXPECT_LT(silenced, playing / 10);

    // From one second on, the next chord sounds with the same organ.
    source.seekFrames(MidiSource::kRate);
    EXPECT_EQ(source.positionFrames(), MidiSource::kRate);
    source.read(out.data(), MidiSource::kRate / 5);
    // The organ is selected only at tick 0, so a seek past that point must still leave it in
    // force. Measured from 0.05 s to 0.15 s into the chord, clear of its attack.
    EXPECT_NEAR(rms(out.data() + MidiSource::kRate / 10, MidiSource::kRate / 5), playing, playing / 2);
}

}  // namespace
