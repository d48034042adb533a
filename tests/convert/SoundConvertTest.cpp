// Sounds out of and back into WAV entries: variants read from hand-built
// WAVs, FLAC checked sample by sample against sox, the way back exact where
// nothing changes and measured (frequency, level) where it resamples, and
// MIDI rendered through the installed SoundFont.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "../TempFolder.h"
#include "SoundConvert.h"

using namespace vorlen::convert;

namespace {

using ByteVec = std::vector<std::uint8_t>;

// Low byte first, for n up to 8: 22050 in four bytes becomes 22 56 00 00 in hexadecimal.
void putLe(ByteVec& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putText(ByteVec& out, const char* t) {
    for (; *t; ++t) out.push_back(static_cast<std::uint8_t>(*t));
}
// The caller must make sure that four bytes exist at `at`. The top byte is widened to unsigned
// before its shift, because a value of 0x80 or more moved up 24 bits does not fit a signed int.
std::uint32_t le32(const ByteVec& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The size field counts the body alone, without the pad byte that keeps the next chunk on an even
// offset. A body of 'xyz' states size 3 but takes 12 bytes in all.
ByteVec chunk(const char* id, const ByteVec& body) {
    ByteVec out;
    putText(out, id);
    putLe(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}

// Gives the plain 16-byte body, or 40 bytes when the tag is 0xFFFE, the only case in which subTag
// is used. The block align and byte rate are derived: 2 channels of 24 bits at 96000 Hz give 6
// bytes a frame and 576000 bytes a second.
ByteVec fmtBody(int tag, int channels, std::uint32_t rate, int bits, int subTag = 0) {
    ByteVec f;
    const int align = channels * bits / 8;
    putLe(f, static_cast<std::uint64_t>(tag), 2);
    putLe(f, static_cast<std::uint64_t>(channels), 2);
    putLe(f, rate, 4);
    putLe(f, rate * static_cast<std::uint32_t>(align), 4);
    putLe(f, static_cast<std::uint64_t>(align), 2);
    putLe(f, static_cast<std::uint64_t>(bits), 2);
    if (tag == 0xFFFE) {
        putLe(f, 22, 2);
        putLe(f, static_cast<std::uint64_t>(bits), 2);  // valid bits
        putLe(f, channels == 1 ? 4 : 3, 4);             // channel mask
        putLe(f, static_cast<std::uint64_t>(subTag), 2);
        // These 14 bytes follow the two of the sub-format tag and complete the 16-byte identifier
        // that names the coding in an extensible header.
        for (std::uint8_t b :
             {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            f.push_back(b);
    }
    return f;
}

// The RIFF size covers "WAVE" and the chunks but not the 8 bytes before them. A 24-byte fmt chunk
// and a data chunk of 8 + 2000 bytes give 2036 in a file of 2044.
ByteVec wav(const std::vector<ByteVec>& chunks) {
    ByteVec body;
    putText(body, "WAVE");
    for (const ByteVec& c : chunks) body.insert(body.end(), c.begin(), c.end());
    ByteVec out;
    putText(out, "RIFF");
    putLe(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Integer samples spread over the whole range, the extremes included.
std::vector<std::int32_t> testSamples(int bits, std::size_t count) {
    // The remainder by 2 * top + 2, which is 2 to the power `bits`, is moved down to start at the
    // lowest sample: for 8 bits, 0..255 becomes -128..127. The 64-bit arithmetic keeps this from
    // overflowing at 32 bits.
    const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
    std::vector<std::int32_t> s(count);
    // The fixed seed makes equal arguments give equal samples, so tests call this again to get the
    // expected values instead of passing them along.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        s[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(state % (2 * top + 2)) - top - 1);
    }
    // Overwrites the first two samples with the extremes, so count must be at least 2.
    s[0] = static_cast<std::int32_t>(-top - 1);
    s[1] = static_cast<std::int32_t>(top);
    return s;
}

// 8-bit WAV samples are unsigned around 128, so -128 is stored as 0 and 127 as 255. Wider ones are
// the low bytes of the two's complement value: -1 in 24 bits is FF FF FF.
ByteVec pcmData(const std::vector<std::int32_t>& samples, int bits) {
    ByteVec d;
    for (std::int32_t s : samples) {
        if (bits == 8)
            d.push_back(static_cast<std::uint8_t>(s + 128));
        else
            putLe(d, static_cast<std::uint32_t>(s), bits / 8);
    }
    return d;
}

// Writes the bit patterns of the floating-point values; 32 bits narrows each to float first, and
// any other width is stored as a full double.
ByteVec floatData(const std::vector<double>& samples, int bits) {
    ByteVec d;
    for (double s : samples) {
        if (bits == 32) {
            const auto f = static_cast<float>(s);
            std::uint32_t v;
            std::memcpy(&v, &f, 4);
            putLe(d, v, 4);
        } else {
            std::uint64_t v;
            std::memcpy(&v, &s, 8);
            putLe(d, v, 8);
        }
    }
    return d;
}

// The chunks a WAV's bytes hold, as id and body, with the RIFF size checked.
std::vector<std::pair<std::string, ByteVec>> chunksOf(const ByteVec& w) {
    // Problems are reported with EXPECT and ADD_FAILURE because the fatal ASSERT forms need a
    // function returning void. Bodies come back without their pad byte, so passing one to chunk()
    // rebuilds the stored chunk.
    std::vector<std::pair<std::string, ByteVec>> out;
    EXPECT_EQ(le32(w, 4), w.size() - 8) << "RIFF size";
    // Starts after "RIFF", the size and "WAVE", and goes on while a whole 8-byte chunk header is
    // left.
    for (std::size_t pos = 12; pos + 8 <= w.size();) {
        const std::uint32_t size = le32(w, pos + 4);
        if (pos + 8 + size > w.size()) {
            ADD_FAILURE() << "chunk past the end";
            break;
        }
        out.emplace_back(std::string(w.begin() + pos, w.begin() + pos + 4),
                         ByteVec(w.begin() + pos + 8, w.begin() + pos + 8 + size));
        // Steps over the pad byte of an odd body: size 3 moves on by 12. If the file ends without
        // that byte, the position lands one past the end, which the next check reports.
        pos += 8 + size + (size & 1);
        if (pos > w.size()) ADD_FAILURE() << "no pad byte";
    }
    return out;
}

// sox's reading of a file: its samples as signed integers of `bits` bits.
std::vector<std::int32_t> soxSamples(const ByteVec& file, const std::string& type, int bits) {
    // The folder must live until sox has finished reading. The file's extension comes from `type`,
    // which is how sox learns the format.
    vorlen::test::TempFolder folder;
    const std::string path = folder / ("in." + type);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::string line =
        "sox '" + path + "' -t raw -e signed-integer -b " + std::to_string(bits) + " -L -";
    FILE* pipe = ::popen(line.c_str(), "r");
    std::string raw;
    if (pipe) {
        char buffer[65536];
        // Appends by count, since raw samples contain zero bytes that would end a C string.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) raw.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "sox failed (is it installed?): " << line;
    } else {
        ADD_FAILURE() << "cannot run sox";
    }
    std::vector<std::int32_t> out;
    const int n = bits / 8;
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= raw.size(); i += static_cast<std::size_t>(n)) {
        std::uint32_t v = 0;
        for (int b = 0; b < n; ++b)
            v |= std::uint32_t{static_cast<std::uint8_t>(raw[i + static_cast<std::size_t>(b)])} << (8 * b);
        // Extends the sign by moving the sample to the top of 32 bits and back. A 24-bit FFFFFF
        // becomes FFFFFF00, which is -256, and the arithmetic shift right by 8 gives -1.
        out.push_back(static_cast<std::int32_t>(v << (32 - bits)) >> (32 - bits));
    }
    return out;
}

// A file sox makes: `args` between "sox -n" and the output's name.
ByteVec soxMakes(const std::string& args, const std::string& type) {
    vorlen::test::TempFolder folder;
    const std::string path = folder / ("out." + type);
    // With no input file, sox synthesises half a second of a 440 Hz sine at half amplitude, in the
    // rate, channels and depth that `args` asks for.
    const std::string line = "sox -n " + args + " '" + path + "' synth 0.5 sine 440 vol 0.5 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sox failed (is it installed?): " << line;
    std::ifstream in(path, std::ios::binary);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Frequency by rising zero crossings and RMS level, away from the edges.
struct Measured {
    double hertz = 0, rms = 0;
};
// Needs more than 2000 samples, as 1000 are skipped at each end. With 22050 samples at 22050 Hz
// the window is 20050 samples or 0.909 s, so a 1 kHz tone gives about 909 crossings and one
// crossing more or less shifts the result by 1.1 Hz.
Measured measure(const std::vector<double>& x, double rate) {
    int crossings = 0;
    double sum = 0;
    const std::size_t from = 1000, to = x.size() - 1000;
    for (std::size_t i = from; i < to; ++i) {
        sum += x[i] * x[i];
        if (x[i - 1] < 0 && x[i] >= 0) ++crossings;
    }
    return {crossings / (static_cast<double>(to - from) / rate),
            std::sqrt(sum / static_cast<double>(to - from))};
}

// A 'smpl' chunk with one loop, a LIST of text, a cue and a chunk of an odd
// size: what games keep beside their samples.
std::vector<ByteVec> extraChunks() {
    // The chunk is a 36-byte head and one 24-byte loop record, whose start and end sit 8 and 12
    // bytes in. The loop from 10 to 90 fits the 101 frames that variantWav makes by default, so a
    // round trip has no reason to move it.
    ByteVec smpl(36 + 24, 0);
    smpl[28] = 1;  // one loop
    smpl[36 + 8] = 10;
    smpl[36 + 12] = 90;
    ByteVec list;
    putText(list, "INFO");
    // An INAM entry whose size of 5 counts the text's closing zero; the second zero is its pad
    // byte.
    list.insert(list.end(), {'I', 'N', 'A', 'M', 5, 0, 0, 0, 'b', 'o', 'o', 'm', 0, 0});
    ByteVec cue(4 + 24, 0);
    cue[0] = 1;
    // An odd size, so the pad byte after it must stay.
    const ByteVec odd{'x', 'y', 'z'};
    return {chunk("smpl", smpl), chunk("LIST", list), chunk("cue ", cue), chunk("junk", odd)};
}

// tag, subTag, channels, rate and bits go into the header that a test builds; format and text are
// what reading that header must give.
struct VariantCase {
    std::string name;
    int tag, subTag, channels;
    std::uint32_t rate;
    int bits;
    SampleFormat format;
    std::string text;
};

// Tests pick entries by position: 0 is the narrow 8-bit mono entry, 1 the 16-bit stereo source and
// 2 the 24-bit mono one. Reordering the list changes what those tests check.
std::vector<VariantCase> variantCases() {
    return {
        {"pcm8_mono", 1, 0, 1, 22050, 8, SampleFormat::Pcm8, "WAV 22050 Hz, mono, PCM de 8 bits"},
        {"pcm16_stereo", 1, 0, 2, 44100, 16, SampleFormat::Pcm16, "WAV 44100 Hz, estéreo, PCM de 16 bits"},
        {"pcm24_mono", 1, 0, 1, 48000, 24, SampleFormat::Pcm24, "WAV 48000 Hz, mono, PCM de 24 bits"},
        {"pcm24_extensible", 0xFFFE, 1, 2, 96000, 24, SampleFormat::Pcm24,
         "WAV 96000 Hz, estéreo, PCM de 24 bits"},
        {"pcm32_stereo", 1, 0, 2, 44100, 32, SampleFormat::Pcm32, "WAV 44100 Hz, estéreo, PCM de 32 bits"},
        {"float32_stereo", 3, 0, 2, 48000, 32, SampleFormat::Float32,
         "WAV 48000 Hz, estéreo, ponto flutuante de 32 bits"},
        {"float64_6ch", 0xFFFE, 3, 6, 8000, 64, SampleFormat::Float64,
         "WAV 8000 Hz, 6 canais, ponto flutuante de 64 bits"},
    };
}

// The first half of `extra` goes before the data chunk and the rest after it. With extraChunks()
// the order is fmt, smpl, LIST, data, cue, junk, which puts the data at index 3. The default of
// 101 frames gives 8-bit and 24-bit mono data an odd size, so the pad byte is tested too.
ByteVec variantWav(const VariantCase& c, const std::vector<ByteVec>& extra = {}, std::size_t frames = 101) {
    const std::size_t count = frames * static_cast<std::size_t>(c.channels);
    ByteVec data;
    if (c.format == SampleFormat::Float32 || c.format == SampleFormat::Float64) {
        std::vector<double> s(count);
        for (std::size_t i = 0; i < count; ++i) s[i] = std::sin(static_cast<double>(i) * 0.37) * 0.9;
        data = floatData(s, c.bits);
    } else {
        data = pcmData(testSamples(c.bits, count), c.bits);
    }
    std::vector<ByteVec> chunks{chunk("fmt ", fmtBody(c.tag, c.channels, c.rate, c.bits, c.subTag))};
    chunks.insert(chunks.end(), extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(extra.size() / 2));
    chunks.push_back(chunk("data", data));
    chunks.insert(chunks.end(), extra.begin() + static_cast<std::ptrdiff_t>(extra.size() / 2), extra.end());
    return wav(chunks);
}

}  // namespace

TEST(SoundVariant, ReadFromTheFmtChunkAndDescribed) {
    for (const VariantCase& c : variantCases()) {
        SCOPED_TRACE(c.name);
        const auto v = soundVariantOf(variantWav(c));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->sampleRate, c.rate);
        EXPECT_EQ(v->channels, c.channels);
        EXPECT_EQ(v->format, c.format);
        EXPECT_EQ(v->formatTag, c.tag);
        EXPECT_EQ(describeSoundVariant(*v), c.text);
        // In this list the integer variants up to 24 bits fit into FLAC, while 32-bit integers and
        // both float widths do not.
        EXPECT_EQ(flacHolds(*v), c.bits <= 24);
    }
    // ADPCM and codings nobody converts into are named, and refused both ways.
    ByteVec adpcmFmt = fmtBody(2, 1, 11025, 4);
    // fmtBody works out 1 * 4 / 8 = 0 for the align, so bytes 12 and 13 are set by hand to 0 and
    // 1, making 256, the length of the data chunk below.
    adpcmFmt[12] = 0;  // block align of ADPCM blocks, not of samples
    adpcmFmt[13] = 1;
    const ByteVec adpcm = wav({chunk("fmt ", adpcmFmt), chunk("data", ByteVec(256, 0))});
    const auto v = soundVariantOf(adpcm);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->format, SampleFormat::Other);
    EXPECT_EQ(describeSoundVariant(*v), "WAV 11025 Hz, mono, ADPCM");
    // An unnamed coding is described by its tag in decimal: 0x50 is 80.
    EXPECT_EQ(describeSoundVariant(SoundVariant{8000, 1, SampleFormat::Other, 0x50}),
              "WAV 8000 Hz, mono, formato 80");
    EXPECT_FALSE(soundToFlac(adpcm));
    EXPECT_FALSE(soundLike(variantWav(variantCases()[1]), adpcm));

    // Not WAVs, or a fmt chunk cut short or running past the end.
    ByteVec good = variantWav(variantCases()[0]);
    // Thirty bytes hold the 12-byte RIFF head, the 8-byte chunk head and only 10 of the 16 fmt
    // bytes that the chunk claims.
    EXPECT_FALSE(soundVariantOf(ByteVec(good.begin(), good.begin() + 30)));
    // Here the chunk lies whole within the file, but its 14 bytes are two short of the plain fmt
    // fields.
    EXPECT_FALSE(soundVariantOf(wav({chunk("fmt ", ByteVec(14, 1))})));
    // Byte 8 is the first letter of "WAVE"; the fmt chunk behind it is still good, so the refusal
    // comes from the form type alone.
    good[8] = 'X';
    EXPECT_FALSE(soundVariantOf(good));
    EXPECT_FALSE(soundVariantOf(ByteVec{}));
}

// Each variant either makes the trip through FLAC or must be refused with an error text. sox is
// the independent reader, so an encoder and decoder that share a mistake would still be noticed.
TEST(SoundFlac, SamplesExactAsSoxReadsThemAndBackToTheSameBytes) {
    for (const VariantCase& c : variantCases()) {
        SCOPED_TRACE(c.name);
        const ByteVec entry = variantWav(c, extraChunks());
        const Converted flac = soundToFlac(entry);
        if (!flacHolds(*soundVariantOf(entry))) {
            EXPECT_FALSE(flac);
            EXPECT_FALSE(flac.error.empty());
            // Such entries still take their own samples back unchanged.
            const Converted same = soundLike(entry, entry);
            ASSERT_TRUE(same) << same.error;
            EXPECT_EQ(same.bytes, entry);
            EXPECT_FALSE(same.soundResampled);
            continue;
        }
        ASSERT_TRUE(flac) << flac.error;
        ASSERT_GE(flac.bytes.size(), 4U);
        EXPECT_EQ(std::string(flac.bytes.begin(), flac.bytes.begin() + 4), "fLaC");
        EXPECT_TRUE(isSoundFile(flac.bytes));
        // testSamples gives the sequence that variantWav stored, interleaved by channel, so 101
        // frames of stereo are 202 values.
        EXPECT_EQ(soxSamples(flac.bytes, "flac", c.bits),
                  testSamples(c.bits, 101 * static_cast<std::size_t>(c.channels)));
        const Converted back = soundLike(flac.bytes, entry);
        ASSERT_TRUE(back) << back.error;
        // Comparing whole files also checks the order of the chunks, the loop points and the pad
        // bytes, not only the samples.
        EXPECT_EQ(back.bytes, entry);
        EXPECT_FALSE(back.soundResampled);
    }
}

TEST(SoundLike, ResampledMixedAndDitheredSineKeepsFrequencyLevelAndChunks) {
    // 48 kHz stereo float, a 1 kHz sine at half scale, the same on both sides.
    constexpr double kFreq = 1000, kAmp = 0.5;
    constexpr std::size_t kFrames = 48000;
    std::vector<double> s;
    // Both sides carry the same value, so mixing them to mono by averaging leaves the amplitude at
    // 0.5 for the level check at the end.
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double v = kAmp * std::sin(2 * std::numbers::pi * kFreq * static_cast<double>(i) / 48000);
        s.push_back(v);
        s.push_back(v);
    }
    const ByteVec file = wav({chunk("fmt ", fmtBody(3, 2, 48000, 32)), chunk("data", floatData(s, 32))});
    const std::vector<ByteVec> extra = extraChunks();
    // The entry's 'fact' chunk counts frames and follows the new count.
    ByteVec fact;
    // The entry starts with 3 frames, matching its 3-byte data chunk of 8-bit mono, so a count
    // left at its old value is easy to see.
    putLe(fact, 3, 4);
    const ByteVec entry = wav({chunk("fmt ", fmtBody(1, 1, 22050, 8)), extra[0], chunk("fact", fact),
                               chunk("data", ByteVec(3, 128)), extra[1], extra[2]});

    const Converted out = soundLike(file, entry);
    ASSERT_TRUE(out) << out.error;
    EXPECT_TRUE(out.soundResampled);
    EXPECT_EQ(soundVariantOf(out.bytes), soundVariantOf(entry));
    const auto chunks = chunksOf(out.bytes);
    ASSERT_EQ(chunks.size(), 6U);
    const std::vector<std::string> order{"fmt ", "smpl", "fact", "data", "LIST", "cue "};
    for (std::size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i].first, order[i]);
    // The bodies are wrapped again by chunk() because extraChunks() returns complete chunks with
    // id, size and pad.
    EXPECT_EQ(chunk("smpl", chunks[1].second), extra[0]);
    EXPECT_EQ(chunk("LIST", chunks[4].second), extra[1]);
    EXPECT_EQ(chunk("cue ", chunks[5].second), extra[2]);
    const ByteVec& data = chunks[3].second;
    // 48000 frames at 48 kHz last one second, which is 22050 frames of one byte each at the
    // entry's rate. The resampler may round by two. For the same reason the fact count must equal
    // the byte count.
    EXPECT_NEAR(static_cast<double>(data.size()), 22050, 2);
    EXPECT_EQ(le32(chunks[2].second, 0), data.size());

    std::vector<double> x;
    // Undoes the unsigned 8-bit storage: 128 is silence, 0 becomes -1.0 and 255 becomes about
    // 0.99.
    for (std::uint8_t b : data) x.push_back((b - 128) / 128.0);
    const Measured m = measure(x, 22050);
    EXPECT_NEAR(m.hertz, kFreq, 5);  // 0.5 %; dither at 8 bits adds a few crossings at most
    // A sine's RMS is its amplitude over the square root of 2, here 0.354. The limit of 0.2 dB
    // allows about 2.3 % either way.
    EXPECT_NEAR(20 * std::log10(m.rms / (kAmp / std::sqrt(2.0))), 0, 0.2);  // dB
}

TEST(SoundLike, FilesAnotherProgramWrote) {
    // sox's FLAC into an entry of its own variant: the samples sox reads, exactly.
    const ByteVec flac = soxMakes("-r 44100 -c 2 -b 16", "flac");
    // The entry's data is left empty because only its variant shapes the result; the samples come
    // from the FLAC file.
    const ByteVec entry16 = wav({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", {})});
    const Converted same = soundLike(flac, entry16);
    ASSERT_TRUE(same) << same.error;
    EXPECT_FALSE(same.soundResampled);
    // The data chunk is the second one. at() throws if it is absent, instead of reading past the
    // vector.
    EXPECT_EQ(chunksOf(same.bytes).at(1).second, pcmData(soxSamples(flac, "flac", 16), 16));

    // Ogg Vorbis into 22,050 Hz mono 16-bit: the 440 Hz tone at its level.
    const ByteVec ogg = soxMakes("-r 44100 -c 2", "ogg");
    EXPECT_TRUE(isSoundFile(ogg));
    const ByteVec entry = wav({chunk("fmt ", fmtBody(1, 1, 22050, 16)), chunk("data", {})});
    const Converted out = soundLike(ogg, entry);
    ASSERT_TRUE(out) << out.error;
    EXPECT_TRUE(out.soundResampled);
    const ByteVec data = chunksOf(out.bytes).at(1).second;
    // Half a second at 22050 Hz is 11025 frames of two bytes. The margin of 10 leaves room for
    // rounding in the resampler.
    EXPECT_NEAR(static_cast<double>(data.size()) / 2, 11025, 10);
    std::vector<double> x;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        x.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)) / 32768.0);
    const Measured m = measure(x, 22050);
    EXPECT_NEAR(m.hertz, 440, 3);
    EXPECT_NEAR(20 * std::log10(m.rms / (0.5 / std::sqrt(2.0))), 0, 0.5);  // Vorbis loses a little
}

TEST(SoundLike, ChannelsAndFormatsBetweenEveryVariant) {
    // A 16-bit stereo file into each variant: the entry's variant comes out,
    // mono from the two sides' average (equal sides here, so the same wave).
    const VariantCase from = variantCases()[1];
    // 4410 frames at 44100 Hz are a tenth of a second, long enough for each target rate to give a
    // predictable length.
    const ByteVec file = variantWav(from, {}, 4410);
    for (const VariantCase& c : variantCases()) {
        SCOPED_TRACE(c.name);
        const ByteVec entry = variantWav(c, extraChunks());
        const Converted out = soundLike(file, entry);
        ASSERT_TRUE(out) << out.error;
        EXPECT_EQ(soundVariantOf(out.bytes), soundVariantOf(entry));
        // The flag reports a change of rate, channels or sample format, so it is also set when the
        // rate stays the same, as for pcm32_stereo. Only pcm16_stereo matches the source in all
        // three.
        EXPECT_EQ(out.soundResampled, c.rate != from.rate || c.channels != 2 || c.format != from.format);
        const auto chunks = chunksOf(out.bytes);
        // Multiplying before dividing keeps the count exact: 4410 * 48000 / 44100 is 4800, and
        // 22050 Hz gives 2205. The size may then differ by one frame.
        const std::size_t frames = 4410ull * c.rate / from.rate;
        const std::size_t frameBytes = static_cast<std::size_t>(c.channels * c.bits / 8);
        EXPECT_NEAR(static_cast<double>(chunks.at(3).second.size()), static_cast<double>(frames * frameBytes),
                    static_cast<double>(frameBytes));
        EXPECT_TRUE(isSoundFile(out.bytes));
        if (c.channels == 6) {
            // Stereo widened to six: each channel a copy of the side it falls on.
            const ByteVec& data = chunks.at(3).second;
            // A frame is 6 channels of 8 bytes, so 48. Channels 2 and 4 must equal channel 0, and
            // 3 and 5 must equal channel 1, byte for byte.
            for (std::size_t at = 0; at + 48 <= data.size(); at += 48)
                for (std::size_t ch = 2; ch < 6; ++ch)
                    ASSERT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(at + 8 * ch),
                                           data.begin() + static_cast<std::ptrdiff_t>(at + 8 * ch + 8),
                                           data.begin() + static_cast<std::ptrdiff_t>(at + 8 * (ch % 2))))
                        << "frame at " << at << ", channel " << ch;
        }
    }
    // 8-bit mono widened to 24-bit stereo at the same rate moves exactly.
    const auto narrow = testSamples(8, 50);
    const ByteVec mono = wav({chunk("fmt ", fmtBody(1, 1, 22050, 8)), chunk("data", pcmData(narrow, 8))});
    const ByteVec wide = wav({chunk("fmt ", fmtBody(1, 2, 22050, 24)), chunk("data", {})});
    const Converted out = soundLike(mono, wide);
    ASSERT_TRUE(out) << out.error;
    std::vector<std::int32_t> expected;
    // Going from 8 to 24 bits multiplies by 2 to the power 16, so -128 becomes -8388608, the
    // lowest 24-bit value. Each sample is inserted twice, once for each side.
    for (std::int32_t v : narrow) expected.insert(expected.end(), 2, v * 65536);
    EXPECT_EQ(out.bytes,
              wav({chunk("fmt ", fmtBody(1, 2, 22050, 24)), chunk("data", pcmData(expected, 24))}));
}

TEST(SoundLike, LoopAndCuePointsPastAShorterSoundsEndGoToItsLastFrame) {
    // One loop and one cue point, in frames of the entry's 1,000.
    const auto smplBody = [](std::uint32_t loopsClaimed, std::uint32_t start, std::uint32_t end) {
        // 28 zero bytes, then the claimed loop count and one more field make the 36-byte head; one
        // 24-byte loop record follows whatever the count says. That lets a case claim 9 loops in a
        // chunk with room for one.
        ByteVec b(28, 0);
        putLe(b, loopsClaimed, 4);
        putLe(b, 0, 4);
        putLe(b, 7, 4);  // cue point identifier
        putLe(b, 0, 4);  // forward loop
        putLe(b, start, 4);
        putLe(b, end, 4);
        putLe(b, 0, 8);  // fraction, play count
        return b;
    };
    const auto cueBody = [](std::uint32_t position, const char* chunkId, std::uint32_t offset) {
        // A count of 1 and one 24-byte cue record. The position and the sample offset are passed
        // separately, because the converter may move one and leave the other.
        ByteVec b;
        putLe(b, 1, 4);
        putLe(b, 7, 4);
        putLe(b, position, 4);
        putText(b, chunkId);
        putLe(b, 0, 8);  // chunk start, block start
        putLe(b, offset, 4);
        return b;
    };
    // The want fields are what the loop and cue must hold after the conversion; the other numbers
    // go into the entry beforehand.
    struct Case {
        const char* name;
        std::size_t frames;  // the replacement's
        std::uint32_t loopsClaimed, start, end, cue;
        const char* cueChunk;
        std::uint32_t wantStart, wantEnd, wantPosition, wantOffset;
    };
    // The limit is the new sound's last frame, one less than its length: 500 frames cap at 499,
    // and 100 frames cap both ends of a loop at 99. A sound without frames has no last one, so the
    // points go to 0.
    const Case cases[] = {
        {"all within", 500, 1, 10, 400, 300, "data", 10, 400, 300, 300},
        {"last frame kept", 500, 1, 10, 499, 499, "data", 10, 499, 499, 499},
        {"end and cue past", 500, 1, 10, 900, 800, "data", 10, 499, 499, 499},
        {"all past", 100, 1, 200, 900, 950, "data", 99, 99, 99, 99},
        {"no samples", 0, 1, 10, 900, 800, "data", 0, 0, 0, 0},
        // A loop count beyond the chunk's room reads only the loops there are;
        // a cue in another chunk ('slnt', silence) keeps its position.
        {"count past the chunk", 500, 9, 10, 900, 800, "slnt", 10, 499, 800, 499},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVec entry = wav({chunk("fmt ", fmtBody(1, 1, 22050, 8)),
                                   chunk("smpl", smplBody(c.loopsClaimed, c.start, c.end)),
                                   chunk("data", pcmData(testSamples(8, 1000), 8)),
                                   chunk("cue ", cueBody(c.cue, c.cueChunk, c.cue))});
        // File and entry share one variant, so the frame count passes through unchanged and the
        // limits are exact. Zero frames use an empty body because testSamples writes its first two
        // elements unconditionally.
        const ByteVec file =
            wav({chunk("fmt ", fmtBody(1, 1, 22050, 8)),
                 chunk("data", c.frames ? pcmData(testSamples(8, c.frames), 8) : ByteVec{})});
        const Converted out = soundLike(file, entry);
        ASSERT_TRUE(out) << out.error;
        const auto chunks = chunksOf(out.bytes);
        ASSERT_EQ(chunks.size(), 4U);
        EXPECT_EQ(chunks[2].second.size(), c.frames);
        // Comparing the complete body shows that nothing but the loop's start and end moved; the
        // claimed count of 9, for one, stays as it was.
        EXPECT_EQ(chunks[1].second, smplBody(c.loopsClaimed, c.wantStart, c.wantEnd));
        EXPECT_EQ(chunks[3].second, cueBody(c.wantPosition, c.cueChunk, c.wantOffset));
    }
}

TEST(SoundLike, RefusesWhatIsNoSoundAndWhatWouldBeTooLong) {
    const ByteVec entry = variantWav(variantCases()[0], extraChunks());
    const ByteVec file = variantWav(variantCases()[1], {}, 44100);  // 1 s
    const Converted fits = soundLike(file, entry);
    ASSERT_TRUE(fits) << fits.error;
    SoundOptions tight;
    // The limit applies to the whole output file, extra chunks included, and is inclusive: one
    // byte below the real size is refused, while the exact size passes further down.
    tight.maxBytes = fits.bytes.size() - 1;
    const Converted refused = soundLike(file, entry, tight);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, "sound is too long for an entry after conversion");
    tight.maxBytes = fits.bytes.size();
    EXPECT_TRUE(soundLike(file, entry, tight));
    EXPECT_FALSE(soundLike(file, entry, SoundOptions{100}));

    const ByteVec junk(1000, 0x55);
    EXPECT_FALSE(isSoundFile(junk));
    EXPECT_FALSE(soundLike(junk, entry));
    // Neither side may be junk: the file must decode as a sound, and the entry must be a WAV that
    // says which variant to produce.
    EXPECT_FALSE(soundLike(file, junk));
    EXPECT_FALSE(soundAsNewWav(junk));
}

TEST(SoundAsNewWav, SixteenBitAtTheFilesOwnRateAndChannels) {
    const VariantCase c = variantCases()[2];  // 24-bit mono 48 kHz
    const ByteVec file = variantWav(c, extraChunks(), 1000);
    const Converted flac = soundToFlac(file);
    ASSERT_TRUE(flac) << flac.error;
    const Converted out = soundAsNewWav(flac.bytes);
    ASSERT_TRUE(out) << out.error;
    // The rate stays at 48 kHz, yet the flag is set, because going from 24 to 16 bits alters the
    // samples.
    EXPECT_TRUE(out.soundResampled);
    // The 44 bytes are the 12-byte RIFF head, the 24-byte fmt chunk and the 8-byte data head; 1000
    // mono frames of two bytes follow. No other chunk is added.
    EXPECT_EQ(out.bytes.size(), 44U + 2000U);
    EXPECT_EQ(soundVariantOf(out.bytes), (SoundVariant{48000, 1, SampleFormat::Pcm16, 1}));
    const auto chunks = chunksOf(out.bytes);
    ASSERT_EQ(chunks.size(), 2U);
    // Within the dither's one step of the 24-bit samples.
    const auto wide = testSamples(24, 1000);
    // Dividing by 256 brings a 24-bit sample to the 16-bit scale: -8388608 becomes -32768. The
    // tolerance of 1.5 is half a step of rounding on top of the dither.
    for (std::size_t i = 0; i < 1000; ++i) {
        const auto v =
            static_cast<std::int16_t>(chunks[1].second[2 * i] | (chunks[1].second[2 * i + 1] << 8));
        ASSERT_NEAR(v, wide[i] / 256.0, 1.5) << i;
    }
    // A 16-bit file moves exactly.
    const ByteVec plain = variantWav(variantCases()[1], {}, 300);
    const Converted same = soundAsNewWav(plain);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same.soundResampled);
    // The source was built without extra chunks, so even the complete file must come back
    // identical.
    EXPECT_EQ(same.bytes, plain);
}

namespace {

// One track: a piano note of one second at 120 beats a minute (480 ticks a beat).
ByteVec tinyMidi() {
    ByteVec m;
    putText(m, "MThd");
    // MIDI numbers are big-endian: a header length of 6, format 0, one track, and 0x01E0 = 480
    // ticks a beat.
    m.insert(m.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0});
    // The delay before the note off is a variable-length number with 7 bits in each byte: 0x87
    // 0x40 is 7 * 128 + 64 = 960.
    const ByteVec track{0x00, 0xC0, 0x00,          // program: piano
                        0x00, 0x90, 60,   100,     // note on
                        0x87, 0x40, 0x80, 60,  0,  // 960 ticks later, note off
                        0x00, 0xFF, 0x2F, 0x00};   // end of track
    putText(m, "MTrk");
    // Only the lowest of the four length bytes is filled, so the track must stay under 256 bytes;
    // it has 16 now.
    m.insert(m.end(), {0, 0, 0, static_cast<std::uint8_t>(track.size())});
    m.insert(m.end(), track.begin(), track.end());
    return m;
}

}  // namespace

// Needs an installed SoundFont, and fails rather than skips without one. How the piano sounds
// depends on that font, so the checks use wide bounds for length and loudness instead of exact
// samples.
TEST(MidiRender, TinyFileGivesAboutItsLengthOfStereoSound) {
    const std::string font = defaultSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI SoundFont installed";
    const Converted out = renderMidi(tinyMidi(), font, SoundContainer::Wav);
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ(soundVariantOf(out.bytes), (SoundVariant{44100, 2, SampleFormat::Pcm16, 1}));
    const auto chunks = chunksOf(out.bytes);
    ASSERT_EQ(chunks.size(), 2U);
    const ByteVec& data = chunks[1].second;
    // A stereo frame of 16-bit samples takes 4 bytes.
    const double seconds = static_cast<double>(data.size()) / 4 / 44100;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 5.5);  // the note, its release, the player's 2 s of grace for the reverb
    int peak = 0;
    // Looks through the first second of both channels, 4 * 44100 bytes, while the note is held. A
    // peak above 300 of 32768 shows that something was really played, even with a quiet font.
    for (std::size_t i = 0; i + 1 < data.size() && i < 4 * 44100; i += 2)
        peak = std::max(peak, std::abs(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8))));
    EXPECT_GT(peak, 300);

    const Converted flac = renderMidi(tinyMidi(), font, SoundContainer::Flac);
    ASSERT_TRUE(flac) << flac.error;
    // Both containers must hold equally many samples, counted over both channels; the values
    // themselves are not compared.
    EXPECT_EQ(soxSamples(flac.bytes, "flac", 16).size(), data.size() / 2);

    ByteVec broken = tinyMidi();
    // Leaves 10 of the track's 16 bytes, ending inside the note off, while the track header still
    // claims 16.
    broken.resize(broken.size() - 6);  // the track's length now runs past the end
    EXPECT_FALSE(renderMidi(broken, font, SoundContainer::Wav));
    EXPECT_FALSE(renderMidi(ByteVec(100, 7), font, SoundContainer::Wav));
    EXPECT_FALSE(renderMidi(tinyMidi(), "/nonexistent/font.sf2", SoundContainer::Wav));
    EXPECT_FALSE(renderMidi(tinyMidi(), "", SoundContainer::Wav));
}
