#include "SoundConvert.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "Bytes.h"
#include "SoundCodec.h"

namespace vorlen::convert {

using detail::le16;
using detail::le32;

namespace {

constexpr int kTagPcm = 1;
constexpr int kTagFloat = 3;
constexpr int kTagExtensible = 0xFFFE;

struct Chunk {
    char id[4];
    std::size_t offset = 0;  // of the chunk's header
    std::uint32_t size = 0;  // of its body, as stored
};

// A WAV's chunks, walked with every size checked against the bytes there are.
struct WavLayout {
    std::vector<Chunk> chunks;
    std::optional<Chunk> fmt;
    std::optional<Chunk> data;
};

bool isId(const char* id, const char* want) {
    return std::memcmp(id, want, 4) == 0;
}

// Nothing when the bytes are no RIFF WAVE; the chunk walk stops at the first
// chunk header that does not fit, and a body that runs past the end ends
// the walk too (the chunk is dropped).
std::optional<WavLayout> wavLayoutOf(Bytes bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavLayout layout;
    std::size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        Chunk chunk;
        std::memcpy(chunk.id, bytes.data() + pos, 4);
        chunk.offset = pos;
        chunk.size = le32(bytes.data() + pos + 4);
        if (chunk.size > bytes.size() - pos - 8) break;
        layout.chunks.push_back(chunk);
        pos += 8 + std::size_t{chunk.size} + (chunk.size & 1);
        if (pos > bytes.size()) break;  // a last odd chunk without its pad byte
    }
    for (const Chunk& chunk : layout.chunks) {
        if (!layout.fmt && isId(chunk.id, "fmt ")) layout.fmt = chunk;
        if (!layout.data && isId(chunk.id, "data")) layout.data = chunk;
    }
    return layout;
}

SampleFormat formatOf(int tag, int bits) {
    if (tag == kTagPcm) {
        switch (bits) {
            case 8:
                return SampleFormat::Pcm8;
            case 16:
                return SampleFormat::Pcm16;
            case 24:
                return SampleFormat::Pcm24;
            case 32:
                return SampleFormat::Pcm32;
            default:
                return SampleFormat::Other;
        }
    }
    if (tag == kTagFloat) {
        if (bits == 32) return SampleFormat::Float32;
        if (bits == 64) return SampleFormat::Float64;
    }
    return SampleFormat::Other;
}

int bitsOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::Pcm8:
            return 8;
        case SampleFormat::Pcm16:
            return 16;
        case SampleFormat::Pcm24:
            return 24;
        case SampleFormat::Pcm32:
        case SampleFormat::Float32:
            return 32;
        case SampleFormat::Float64:
            return 64;
        case SampleFormat::Other:
            return 0;
    }
    return 0;
}

bool isFloat(SampleFormat format) {
    return format == SampleFormat::Float32 || format == SampleFormat::Float64;
}

// --- libsndfile over bytes in memory ---------------------------------------

struct MemoryFile {
    const std::uint8_t* in = nullptr;          // reading
    std::vector<std::uint8_t>* out = nullptr;  // writing
    sf_count_t size = 0;
    sf_count_t pos = 0;
};

sf_count_t memLength(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = f->pos;
    if (whence == SEEK_END) base = f->size;
    const sf_count_t to = base + offset;
    if (to < 0) return -1;
    f->pos = to;
    return to;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->pos >= f->size) return 0;
    const sf_count_t n = std::min(count, f->size - f->pos);
    const std::uint8_t* from = f->in ? f->in : f->out->data();
    std::memcpy(ptr, from + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
sf_count_t memWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    if (!f->out || count <= 0) return 0;
    const auto end = static_cast<std::size_t>(f->pos + count);
    if (end > f->out->size()) f->out->resize(end);
    std::memcpy(f->out->data() + f->pos, ptr, static_cast<std::size_t>(count));
    f->pos += count;
    f->size = static_cast<sf_count_t>(f->out->size());
    return count;
}
sf_count_t memTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

SF_VIRTUAL_IO memoryIo() {
    return SF_VIRTUAL_IO{memLength, memSeek, memRead, memWrite, memTell};
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// A sound file opened for reading from its bytes.
struct SoundReader {
    MemoryFile mem;
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    SndfilePtr file;

    explicit SoundReader(Bytes bytes) {
        mem.in = bytes.data();
        mem.size = static_cast<sf_count_t>(bytes.size());
        file.reset(sf_open_virtual(&io, SFM_READ, &info, &mem));
        if (file && (info.channels <= 0 || info.samplerate <= 0)) file.reset();
    }
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;
};

// The bits of an integer PCM file's samples, or 0 for any other coding
// (float, compressed with loss, ADPCM...), whose samples have no exact
// integer form.
int integerBitsOf(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
            return 32;
        default:
            return 0;
    }
}

SampleFormat sampleFormatOf(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return SampleFormat::Pcm8;
        case SF_FORMAT_PCM_16:
            return SampleFormat::Pcm16;
        case SF_FORMAT_PCM_24:
            return SampleFormat::Pcm24;
        case SF_FORMAT_PCM_32:
            return SampleFormat::Pcm32;
        case SF_FORMAT_FLOAT:
            return SampleFormat::Float32;
        case SF_FORMAT_DOUBLE:
            return SampleFormat::Float64;
        default:
            return SampleFormat::Other;
    }
}

// --- channels and rate ------------------------------------------------------

// Mono to all, all to mono by their average, and otherwise each output
// channel the average of the inputs that fall on it in turn (a wider file's
// extra channels folded onto the entry's, a narrower one's repeated).
void mixChannels(const double* in, std::size_t frames, int from, int to, std::vector<double>& out) {
    out.assign(frames * static_cast<std::size_t>(to), 0.0);
    if (from == to) {
        std::copy(in, in + frames * static_cast<std::size_t>(from), out.begin());
        return;
    }
    std::vector<int> counts(static_cast<std::size_t>(to), 0);
    if (from > to)
        for (int c = 0; c < from; ++c) ++counts[static_cast<std::size_t>(c % to)];
    for (std::size_t f = 0; f < frames; ++f) {
        const double* src = in + f * static_cast<std::size_t>(from);
        double* dst = out.data() + f * static_cast<std::size_t>(to);
        if (from > to) {
            for (int c = 0; c < from; ++c) dst[c % to] += src[c];
            for (int c = 0; c < to; ++c) dst[c] /= counts[static_cast<std::size_t>(c)];
        } else {
            for (int c = 0; c < to; ++c) dst[c] = src[c % from];
        }
    }
}

struct SoxrDeleter {
    void operator()(soxr_t s) const { soxr_delete(s); }
};

// --- sample bytes -----------------------------------------------------------

void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putText(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

// Writes the canonical 44-byte header over the first 44 bytes of `wav`,
// whose samples follow them, and the pad byte after an odd count.
void finishCanonicalWav(std::vector<std::uint8_t>& wav, std::uint32_t rate, int channels, int bits) {
    const auto dataSize = static_cast<std::uint32_t>(wav.size() - 44);
    if (dataSize & 1) wav.push_back(0);
    std::vector<std::uint8_t> header;
    const auto blockAlign = static_cast<std::uint32_t>(channels * (bits / 8));
    putText(header, "RIFF");
    putLe(header, 36 + dataSize + (dataSize & 1), 4);
    putText(header, "WAVEfmt ");
    putLe(header, 16, 4);
    putLe(header, kTagPcm, 2);
    putLe(header, static_cast<std::uint32_t>(channels), 2);
    putLe(header, rate, 4);
    putLe(header, rate * blockAlign, 4);
    putLe(header, blockAlign, 2);
    putLe(header, static_cast<std::uint32_t>(bits), 2);
    putText(header, "data");
    putLe(header, dataSize, 4);
    std::copy(header.begin(), header.end(), wav.begin());
}

void appendIntSamples(std::vector<std::uint8_t>& out, const std::vector<std::int32_t>& samples, int bits) {
    const int bytes = bits / 8;
    for (const std::int32_t s : samples) {
        if (bits == 8)
            out.push_back(static_cast<std::uint8_t>(s + 128));  // WAV's 8-bit PCM is unsigned
        else
            putLe(out, static_cast<std::uint32_t>(s), bytes);
    }
}

void appendFloatSamples(std::vector<std::uint8_t>& out, const std::vector<double>& samples,
                        SampleFormat format) {
    for (const double s : samples) {
        if (format == SampleFormat::Float32) {
            const auto f = static_cast<float>(s);
            std::uint32_t v = 0;
            std::memcpy(&v, &f, 4);
            putLe(out, v, 4);
        } else {
            std::uint64_t v = 0;
            std::memcpy(&v, &s, 8);
            putLe(out, v, 8);
        }
    }
}

// A WAV entry's samples as signed integers of the entry's bits.
std::vector<std::int32_t> wavIntSamples(Bytes entry, const Chunk& data, int bits) {
    const int bytes = bits / 8;
    const std::uint8_t* p = entry.data() + data.offset + 8;
    const std::size_t count = data.size / static_cast<std::size_t>(bytes);
    std::vector<std::int32_t> samples(count);
    for (std::size_t i = 0; i < count; ++i, p += bytes) {
        if (bits == 8) {
            samples[i] = int{p[0]} - 128;
            continue;
        }
        std::uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) v |= std::uint32_t{p[b]} << (8 * b);
        const int shift = 32 - bits;
        samples[i] = static_cast<std::int32_t>(v << shift) >> shift;
    }
    return samples;
}

// What samplesIn did.
struct SamplesWritten {
    std::size_t frames = 0;
    bool changed = false;
    std::string error;
};

constexpr const char* kTooLong = "sound is too long for an entry after conversion";

// Samples a block holds at most: a block is this many over the wider side's
// channels, so an entry claiming thousands of channels costs no more.
constexpr std::size_t kBlockSamples = std::size_t{1} << 18;

// The samples of `file`, in the given variant (rate, channels, format),
// appended to `out` as a WAV 'data' chunk's body holds them.
SamplesWritten samplesIn(Bytes file, const SoundVariant& want, std::uint64_t maxDataBytes,
                         std::vector<std::uint8_t>& out) {
    SamplesWritten result;
    const std::size_t start = out.size();
    SoundReader reader(file);
    if (!reader.file) {
        result.error = "the file is no sound this program reads";
        return result;
    }
    const int wantBits = bitsOf(want.format);
    const auto frameBytes =
        static_cast<std::uint64_t>(want.channels) * static_cast<std::uint64_t>(wantBits / 8);
    const auto fromRate = static_cast<std::uint32_t>(reader.info.samplerate);
    const int fromChannels = reader.info.channels;
    const std::uint64_t maxFrames = maxDataBytes / frameBytes;
    // A file whose header already says it is too long is refused before
    // its samples are read; the frames written are counted all the same.
    const double ratio = static_cast<double>(want.sampleRate) / fromRate;
    if (reader.info.frames > 0 &&
        static_cast<double>(reader.info.frames) * ratio > static_cast<double>(maxFrames) + 1) {
        result.error = kTooLong;
        return result;
    }
    result.changed = fromRate != want.sampleRate || fromChannels != want.channels ||
                     sampleFormatOf(reader.info) != want.format;
    const auto inChannels = static_cast<std::size_t>(fromChannels);
    const auto outChannels = static_cast<std::size_t>(want.channels);
    const auto blockFrames =
        static_cast<sf_count_t>(std::max<std::size_t>(1, kBlockSamples / std::max(inChannels, outChannels)));
    // Reserved once where the file says its length, rather than grown by
    // doubling (which holds twice the sound at its peak).
    if (reader.info.frames > 0)
        out.reserve(start +
                    static_cast<std::size_t>(
                        std::min<double>(std::ceil(static_cast<double>(reader.info.frames) * ratio) + 64,
                                         static_cast<double>(maxFrames)) *
                        static_cast<double>(frameBytes)) +
                    64 * 1024);
    auto fits = [&](std::size_t moreFrames) {
        if (result.frames + moreFrames > maxFrames) {
            result.error = kTooLong;
            return false;
        }
        result.frames += moreFrames;
        return true;
    };

    // Integer samples that fit the entry's bits at the entry's rate move
    // exactly, with no dither: a FLAC made of a WAV comes back as that WAV.
    const int fromBits = integerBitsOf(reader.info);
    if (!isFloat(want.format) && fromBits > 0 && fromBits <= wantBits && fromRate == want.sampleRate &&
        (fromChannels == want.channels || fromChannels == 1)) {
        const int shift = 32 - wantBits;
        std::vector<int> in(static_cast<std::size_t>(blockFrames) * inChannels);
        std::vector<std::int32_t> samples;
        for (sf_count_t got; (got = sf_readf_int(reader.file.get(), in.data(), blockFrames)) > 0;) {
            const auto frames = static_cast<std::size_t>(got);
            if (!fits(frames)) return result;
            samples.clear();
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < outChannels; ++c)
                    samples.push_back(in[f * inChannels + (fromChannels == 1 ? 0 : c)] >> shift);
            appendIntSamples(out, samples, wantBits);
        }
        return result;
    }

    // Otherwise block by block: mixed to the entry's channels, resampled,
    // then dithered to its bits (or kept as floats). The resampler works on
    // the narrower side's channels (mixed down before it, copied out after
    // it), since its cost grows with them.
    const int midChannels = std::min(fromChannels, want.channels);
    const auto mid = static_cast<std::size_t>(midChannels);
    std::unique_ptr<soxr, SoxrDeleter> resampler;
    if (fromRate != want.sampleRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t fault = nullptr;
        resampler.reset(soxr_create(fromRate, want.sampleRate, static_cast<unsigned>(midChannels), &fault,
                                    &io, &quality, &runtime));
        if (!resampler || fault) {
            result.error = std::string("the sound could not be resampled: ") + (fault ? fault : "no memory");
            return result;
        }
    }
    detail::Ditherer ditherer(wantBits);
    std::vector<std::int32_t> quantised;
    std::vector<double> converted;
    std::vector<double> widened;
    // Frames of `mid` channels out to the entry's.
    auto emit = [&](const double* samples, std::size_t frames) {
        if (!fits(frames)) return false;
        if (mid != outChannels) {
            mixChannels(samples, frames, midChannels, want.channels, widened);
            samples = widened.data();
        }
        const std::size_t count = frames * outChannels;
        if (isFloat(want.format)) {
            converted.assign(samples, samples + count);
            appendFloatSamples(out, converted, want.format);
        } else {
            quantised.resize(count);
            for (std::size_t i = 0; i < count; ++i) quantised[i] = ditherer(samples[i]);
            appendIntSamples(out, quantised, wantBits);
        }
        return true;
    };
    // soxr keeps what does not fit for the next call.
    const auto room = static_cast<std::size_t>(std::min(
        std::ceil(static_cast<double>(blockFrames) * ratio) + 256, static_cast<double>(blockFrames)));
    std::vector<double> resampled(room * mid);
    // Feeds soxr until it has taken every frame given (none: the end).
    auto resample = [&](const double* in, std::size_t frames) {
        do {
            std::size_t taken = 0, made = 0;
            const soxr_error_t fault = soxr_process(resampler.get(), in, frames, in ? &taken : nullptr,
                                                    resampled.data(), room, &made);
            if (fault) {
                result.error = std::string("the sound could not be resampled: ") + fault;
                return false;
            }
            if (!emit(resampled.data(), made)) return false;
            if (!in && made == 0) return true;
            if (in && taken == 0 && made == 0) {
                result.error = "the resampler stopped taking samples";
                return false;
            }
            if (in) {
                in += taken * mid;
                frames -= taken;
            }
        } while (!in || frames > 0);
        return true;
    };
    std::vector<double> in(static_cast<std::size_t>(blockFrames) * inChannels);
    std::vector<double> mixed;
    for (sf_count_t got; (got = sf_readf_double(reader.file.get(), in.data(), blockFrames)) > 0;) {
        const auto frames = static_cast<std::size_t>(got);
        const double* samples = in.data();
        if (mid != inChannels) {
            mixChannels(in.data(), frames, fromChannels, midChannels, mixed);
            samples = mixed.data();
        }
        if (!(resampler ? resample(samples, frames) : emit(samples, frames))) return result;
    }
    if (resampler) resample(nullptr, 0);
    return result;
}

// A sample position in a kept chunk, clamped to the new sound's last frame.
void clampPosition(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t lastFrame) {
    if (le32(out.data() + at) <= lastFrame) return;
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lastFrame >> (8 * i));
}

// Loop points ('smpl') and cue points ('cue ') count frames of the entry's
// old samples; the new sound is at the same rate, so they keep their
// values, but any past the new sound's end would make a player read past
// its samples: those go to its last frame. `body` is where the chunk's
// body starts in `out`, `size` its length.
void clampSamplePositions(std::vector<std::uint8_t>& out, const char* id, std::size_t body,
                          std::uint32_t size, std::uint32_t frames) {
    const std::uint32_t last = frames == 0 ? 0 : frames - 1;
    if (isId(id, "smpl")) {
        // 36 bytes of header, the loop count at 28, then 24 bytes a loop:
        // identifier, type, start, end, fraction, play count.
        if (size < 36) return;
        const std::uint64_t loops = std::min<std::uint64_t>(le32(out.data() + body + 28), (size - 36) / 24);
        for (std::uint64_t k = 0; k < loops; ++k) {
            const std::size_t loop = body + 36 + static_cast<std::size_t>(k) * 24;
            clampPosition(out, loop + 8, last);
            clampPosition(out, loop + 12, last);
        }
    } else if (isId(id, "cue ")) {
        // The point count, then 24 bytes a point: identifier, position,
        // chunk, chunk start, block start, sample offset. The position
        // counts frames in play order, which with one 'data' chunk are its
        // frames too.
        if (size < 4) return;
        const std::uint64_t points = std::min<std::uint64_t>(le32(out.data() + body), (size - 4) / 24);
        for (std::uint64_t k = 0; k < points; ++k) {
            const std::size_t point = body + 4 + static_cast<std::size_t>(k) * 24;
            if (isId(reinterpret_cast<const char*>(out.data() + point + 8), "data"))
                clampPosition(out, point + 4, last);
            clampPosition(out, point + 20, last);
        }
    }
}

}  // namespace

// --- shared with MidiRender.cpp ----------------------------------------------

namespace detail {

struct SoundWriter::Flac {
    MemoryFile mem;
    SF_VIRTUAL_IO io = memoryIo();
    SndfilePtr file;
    std::vector<int> block;
};

SoundWriter::SoundWriter(SoundContainer container, std::uint32_t sampleRate, int channels, int bits)
    : container_(container), sampleRate_(sampleRate), channels_(channels), bits_(bits) {
    if (container_ == SoundContainer::Wav) {
        out_.resize(44);  // the header, once the size is known
        return;
    }
    flac_ = std::make_unique<Flac>();
    flac_->mem.out = &out_;
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    const int sub = bits == 8 ? SF_FORMAT_PCM_S8 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    info.format = SF_FORMAT_FLAC | sub;
    if (!sf_format_check(&info)) {
        error_ = "FLAC cannot hold this sound (" + std::to_string(channels) + " channels at " +
                 std::to_string(sampleRate) + " Hz)";
        return;
    }
    flac_->file.reset(sf_open_virtual(&flac_->io, SFM_WRITE, &info, &flac_->mem));
    if (!flac_->file) error_ = std::string("the FLAC encoder refused the sound: ") + sf_strerror(nullptr);
}

SoundWriter::~SoundWriter() = default;

void SoundWriter::add(const std::int32_t* samples, std::size_t count) {
    if (!error_.empty()) return;
    if (container_ == SoundContainer::Wav) {
        const int bytes = bits_ / 8;
        for (std::size_t i = 0; i < count; ++i) {
            if (bits_ == 8)
                out_.push_back(static_cast<std::uint8_t>(samples[i] + 128));  // WAV's 8-bit PCM is unsigned
            else
                putLe(out_, static_cast<std::uint32_t>(samples[i]), bytes);
        }
        return;
    }
    // libsndfile takes ints left-justified in 32 bits and keeps the top bits.
    const int shift = 32 - bits_;
    flac_->block.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        flac_->block[i] = static_cast<int>(static_cast<std::uint32_t>(samples[i]) << shift);
    if (sf_write_int(flac_->file.get(), flac_->block.data(), static_cast<sf_count_t>(count)) !=
        static_cast<sf_count_t>(count))
        error_ = std::string("the FLAC encoder failed: ") + sf_strerror(flac_->file.get());
}

std::vector<std::uint8_t> SoundWriter::finish(std::string& error) {
    if (error_.empty() && container_ == SoundContainer::Flac && sf_close(flac_->file.release()) != 0)
        error_ = "the FLAC encoder failed to finish the file";
    if (error_.empty() && container_ == SoundContainer::Wav && out_.size() - 44 > UINT32_MAX - 36)
        error_ = "the sound is too long for a WAV";
    if (!error_.empty()) {
        error = error_;
        return {};
    }
    if (container_ == SoundContainer::Wav) finishCanonicalWav(out_, sampleRate_, channels_, bits_);
    return std::move(out_);
}

std::vector<std::uint8_t> encodeCanonicalWav(const IntSamples& s) {
    SoundWriter writer(SoundContainer::Wav, s.sampleRate, s.channels, s.bits);
    writer.add(s.samples.data(), s.samples.size());
    std::string ignored;  // a WAV's writer fails only past 4 GiB, which no caller reaches
    return writer.finish(ignored);
}

std::vector<std::uint8_t> encodeFlac(const IntSamples& s, std::string& error) {
    SoundWriter writer(SoundContainer::Flac, s.sampleRate, s.channels, s.bits);
    constexpr std::size_t kBlock = 65536;
    for (std::size_t at = 0; at < s.samples.size(); at += kBlock)
        writer.add(s.samples.data() + at, std::min(kBlock, s.samples.size() - at));
    return writer.finish(error);
}

Ditherer::Ditherer(int bits) : scale_(std::ldexp(1.0, bits - 1)), dither_(bits < 32) {}

double Ditherer::uniform() {
    // xorshift64*: fast, and the same noise for the same input every run
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
}

std::int32_t Ditherer::operator()(double sample) {
    double v = sample * scale_;
    if (dither_) v += uniform() - uniform();
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -scale_, scale_ - 1));
}

void quantiseWithDither(const std::vector<double>& in, int bits, std::vector<std::int32_t>& out) {
    Ditherer ditherer(bits);
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = ditherer(in[i]);
}

}  // namespace detail

// --- the interface -----------------------------------------------------------

std::optional<SoundVariant> soundVariantOf(Bytes entry) {
    const auto layout = wavLayoutOf(entry);
    if (!layout || !layout->fmt || layout->fmt->size < 16) return std::nullopt;
    const std::uint8_t* f = entry.data() + layout->fmt->offset + 8;
    SoundVariant v;
    v.formatTag = le16(f);
    v.channels = le16(f + 2);
    v.sampleRate = le32(f + 4);
    const int blockAlign = le16(f + 12);
    const int bits = le16(f + 14);
    int tag = v.formatTag;
    if (tag == kTagExtensible) {
        // The real coding is the sub-format GUID's first two bytes, when the
        // rest is the standard base GUID.
        static constexpr std::uint8_t kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        tag = 0;
        if (layout->fmt->size >= 40 && le16(f + 16) >= 22 && std::memcmp(f + 26, kBase, 14) == 0)
            tag = le16(f + 24);
    }
    v.format = formatOf(tag, bits);
    if (v.format != SampleFormat::Other &&
        (v.channels == 0 || v.sampleRate == 0 || blockAlign != v.channels * bitsOf(v.format) / 8))
        v.format = SampleFormat::Other;
    return v;
}

bool flacHolds(const SoundVariant& variant) {
    return variant.format == SampleFormat::Pcm8 || variant.format == SampleFormat::Pcm16 ||
           variant.format == SampleFormat::Pcm24;
}

Converted soundToFlac(Bytes entry) {
    const auto variant = soundVariantOf(entry);
    if (!variant) return conversionRefused("the entry is no WAV sound");
    if (!flacHolds(*variant)) return conversionRefused("FLAC holds only 8, 16 and 24-bit PCM sounds");
    const auto layout = wavLayoutOf(entry);
    if (!layout->data) return conversionRefused("the WAV has no samples ('data' chunk)");
    detail::IntSamples s;
    s.sampleRate = variant->sampleRate;
    s.channels = variant->channels;
    s.bits = bitsOf(variant->format);
    s.samples = wavIntSamples(entry, *layout->data, s.bits);
    // A last partial frame has no place in FLAC.
    s.samples.resize(s.samples.size() - s.samples.size() % static_cast<std::size_t>(s.channels));
    Converted result;
    result.bytes = detail::encodeFlac(s, result.error);
    return result;
}

Converted soundLike(Bytes file, Bytes entry, const SoundOptions& options) {
    const auto variant = soundVariantOf(entry);
    if (!variant) return conversionRefused("the entry is no WAV sound");
    if (variant->format == SampleFormat::Other)
        return conversionRefused("the entry's sound format (" + describeSoundVariant(*variant) +
                                 ") is not one sounds can be converted into");
    const auto layout = wavLayoutOf(entry);

    // Everything but the samples stays as the entry has it.
    std::uint64_t keptBytes = 12 + 8;
    for (const Chunk& chunk : layout->chunks)
        if (!isId(chunk.id, "data")) keptBytes += 8 + std::uint64_t{chunk.size} + (chunk.size & 1);
    const std::uint64_t limit = std::min<std::uint64_t>(options.maxBytes, UINT32_MAX);
    if (keptBytes >= limit) return conversionRefused(kTooLong);
    // The data chunk's body; its pad byte, if any, is checked at the end.
    const std::uint64_t maxData = std::min<std::uint64_t>(limit - keptBytes, UINT32_MAX - 1);

    Converted result;
    std::vector<std::uint8_t>& out = result.bytes;
    putText(out, "RIFF");
    putLe(out, 0, 4);  // set once the size is known
    putText(out, "WAVE");
    std::size_t factAt = 0;
    std::vector<std::pair<std::size_t, Chunk>> positioned;  // kept chunks that hold sample positions
    std::uint32_t frames = 0;
    auto appendData = [&] {
        putText(out, "data");
        const std::size_t sizeAt = out.size();
        putLe(out, 0, 4);
        SamplesWritten written = samplesIn(file, *variant, maxData, out);
        if (!written.error.empty()) {
            result = conversionRefused(written.error);
            return false;
        }
        result.soundResampled = written.changed;
        frames = static_cast<std::uint32_t>(written.frames);
        const std::size_t size = out.size() - sizeAt - 4;
        for (int i = 0; i < 4; ++i)
            out[sizeAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        if (size & 1) out.push_back(0);
        return true;
    };
    bool dataWritten = false;
    for (const Chunk& chunk : layout->chunks) {
        if (isId(chunk.id, "data")) {
            if (!dataWritten && !appendData()) return result;
            dataWritten = true;
            continue;
        }
        const std::uint8_t* from = entry.data() + chunk.offset;
        const std::size_t length = std::min<std::size_t>(8 + std::size_t{chunk.size} + (chunk.size & 1),
                                                         entry.size() - chunk.offset);
        if (isId(chunk.id, "fact") && chunk.size >= 4) factAt = out.size() + 8;
        if (isId(chunk.id, "smpl") || isId(chunk.id, "cue ")) positioned.push_back({out.size() + 8, chunk});
        out.insert(out.end(), from, from + length);
        if (length < 8 + std::size_t{chunk.size} + (chunk.size & 1)) out.push_back(0);
    }
    if (!dataWritten && !appendData()) return result;
    if (out.size() > limit) return conversionRefused(kTooLong);
    // A 'fact' chunk counts the frames, which are new.
    if (factAt != 0)
        for (int i = 0; i < 4; ++i)
            out[factAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frames >> (8 * i));
    for (const auto& [body, chunk] : positioned)
        clampSamplePositions(out, chunk.id, body, chunk.size, frames);
    const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return result;
}

Converted soundAsNewWav(Bytes file, const SoundOptions& options) {
    SoundVariant want;
    {
        SoundReader reader(file);
        if (!reader.file) return conversionRefused("the file is no sound this program reads");
        want.sampleRate = static_cast<std::uint32_t>(reader.info.samplerate);
        want.channels = reader.info.channels;
    }
    want.format = SampleFormat::Pcm16;
    want.formatTag = kTagPcm;
    if (want.channels > 0xFFFF) return conversionRefused("the sound has too many channels for a WAV");
    const std::uint64_t limit = std::min<std::uint64_t>(options.maxBytes, UINT32_MAX);
    if (limit <= 45) return conversionRefused(kTooLong);
    Converted result;
    result.bytes.resize(44);
    const SamplesWritten written = samplesIn(file, want, limit - 45, result.bytes);
    if (!written.error.empty()) return conversionRefused(written.error);
    result.soundResampled = written.changed;
    finishCanonicalWav(result.bytes, want.sampleRate, want.channels, 16);
    return result;
}

bool isSoundFile(Bytes file) {
    if (file.empty()) return false;
    SoundReader reader(file);
    return reader.file != nullptr;
}

std::string describeSoundVariant(const SoundVariant& variant) {
    std::string text = "WAV " + std::to_string(variant.sampleRate) + " Hz, ";
    if (variant.channels == 1)
        text += "mono";
    else if (variant.channels == 2)
        text += "estéreo";
    else
        text += std::to_string(variant.channels) + " canais";
    text += ", ";
    switch (variant.format) {
        case SampleFormat::Pcm8:
        case SampleFormat::Pcm16:
        case SampleFormat::Pcm24:
        case SampleFormat::Pcm32:
            text += "PCM de " + std::to_string(bitsOf(variant.format)) + " bits";
            break;
        case SampleFormat::Float32:
        case SampleFormat::Float64:
            text += "ponto flutuante de " + std::to_string(bitsOf(variant.format)) + " bits";
            break;
        case SampleFormat::Other:
            // MS and IMA ADPCM are the compressed codings games use most.
            if (variant.formatTag == 2 || variant.formatTag == 0x11)
                text += "ADPCM";
            else
                text += "formato " + std::to_string(variant.formatTag);
            break;
    }
    return text;
}

}  // namespace vorlen::convert
