#include "MidiSong.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "Failure.h"

// A Standard MIDI File:
//   "MThd" u32be 6  u16be format  u16be tracks  u16be division
//   then chunks "MTrk" u32be length <events>, other chunk ids skipped.
//   event: varlen delta ticks, then a channel message (running status
//   allowed), F0/F7 varlen sysex bytes, or FF type varlen meta bytes
//   (FF 51 03 tempo in microseconds per quarter note, FF 2F 00 end).
// An RMI file wraps that as "RIFF" u32le size "RMID" ... "data" u32le size <SMF>.

namespace vorlen::media {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // 120 beats per minute

struct Reader {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t pos = 0;

    bool has(std::size_t n) const { return size - pos >= n; }
    bool tag(const char* id) const { return has(4) && std::memcmp(p + pos, id, 4) == 0; }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | p[pos++];
        return v;
    }
    std::uint32_t le32() {
        const std::uint32_t v =
            p[pos] | (p[pos + 1] << 8) | (p[pos + 2] << 16) | (std::uint32_t(p[pos + 3]) << 24);
        pos += 4;
        return v;
    }
    // At most four bytes, as the file format allows.
    bool varlen(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!has(1)) return false;
            const std::uint8_t b = p[pos++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
};

[[noreturn]] void refuse(const std::string& why) {
    throw deviceFailure("The file is not a valid MIDI file (" + why + ")");
}

// Walks one track's events in order. It stops quietly where the data ends or
// goes wrong, so a cut track keeps what came before the cut.
class TrackCursor {
public:
    explicit TrackCursor(Reader r) : r_(r) {}

    // Moves to the next channel message or tempo change; false at the end,
    // with `tick` then the track's end.
    bool next() {
        while (r_.has(1)) {
            std::uint32_t delta;
            if (!r_.varlen(delta) || !r_.has(1)) return false;
            tick += delta;
            std::uint8_t status = r_.p[r_.pos];
            if (status & 0x80) {
                ++r_.pos;
            } else if (running_) {
                status = running_;
            } else {
                return false;
            }
            if (status == 0xFF) {
                if (!r_.has(1)) return false;
                const std::uint8_t type = r_.p[r_.pos++];
                std::uint32_t len;
                if (!r_.varlen(len) || !r_.has(len)) return false;
                if (type == 0x2F) return false;
                const std::size_t data = r_.pos;
                r_.pos += len;
                if (type == 0x51 && len >= 3) {
                    Reader t{r_.p, r_.size, data};
                    tempo = t.be(3);
                    if (tempo > 0) return true;
                }
            } else if (status == 0xF0 || status == 0xF7) {
                std::uint32_t len;
                if (!r_.varlen(len) || !r_.has(len)) return false;
                r_.pos += len;
            } else if (status >= 0xF0) {
                return false;
            } else {
                running_ = status;
                const int kind = status & 0xF0;
                const std::size_t need = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (!r_.has(need)) return false;
                event.status = status;
                event.data1 = r_.p[r_.pos++] & 0x7F;
                event.data2 = need == 2 ? r_.p[r_.pos++] & 0x7F : 0;
                tempo = 0;
                return true;
            }
        }
        return false;
    }

    std::uint64_t tick = 0;
    std::uint32_t tempo = 0;  // microseconds a quarter note when this is a tempo change
    MidiEvent event;          // the channel message otherwise

private:
    Reader r_;
    std::uint8_t running_ = 0;
};

// An RMI file's "data" chunk, which holds the Standard MIDI File.
Reader unwrapRmid(Reader r) {
    if (!r.has(12) || std::memcmp(r.p + 8, "RMID", 4) != 0) refuse("RIFF file without RMID");
    r.pos = 12;
    while (r.has(8)) {
        const bool data = r.tag("data");
        r.pos += 4;
        const std::uint32_t len = r.le32();
        if (data) return Reader{r.p + r.pos, std::min<std::size_t>(len, r.size - r.pos)};
        if (!r.has(len)) break;
        // Chunks are padded to even sizes; a padding byte past the end ends the file.
        r.pos = std::min(r.size, r.pos + len + (len & 1));
    }
    refuse("RMID file without data chunk");
}

struct SmfHeader {
    std::uint32_t trackCount = 0;
    double ticksPerQuarter = 0;  // for tempo-based time
    double secondsPerTick = 0;   // fixed for SMPTE time, 0 when the tempo sets it
};

// Reads "MThd" and leaves `r` at the first chunk after it.
SmfHeader readSmfHeader(Reader& r) {
    if (!r.tag("MThd") || !r.has(14)) refuse("no MThd header");
    r.pos += 4;
    const std::uint32_t headerLength = r.be(4);
    if (headerLength < 6) refuse("short header");
    r.be(2);  // format: 0, 1 and 2 are all played as one merged time line
    SmfHeader header;
    header.trackCount = r.be(2);
    const std::uint32_t division = r.be(2);
    if (division == 0) refuse("time division is 0");
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0) refuse("bad SMPTE division");
        header.secondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
    }
    header.ticksPerQuarter = division & 0x7FFF;
    r.pos = 8 + std::min<std::size_t>(headerLength, r.size - 8);
    return header;
}

// The "MTrk" chunks, as many as the header announces; others are skipped.
std::vector<Reader> trackChunks(Reader r, std::uint32_t trackCount) {
    std::vector<Reader> tracks;
    while (r.has(8) && tracks.size() < trackCount) {
        const bool track = r.tag("MTrk");
        r.pos += 4;
        const std::uint32_t len = r.be(4);
        const std::size_t avail = std::min<std::size_t>(len, r.size - r.pos);
        if (track) tracks.push_back(Reader{r.p + r.pos, avail});
        r.pos += avail;
    }
    return tracks;
}

// The channel messages of all tracks, counted before anything is kept, so
// a refused file costs no memory and an accepted one exactly its events.
std::size_t countEvents(const std::vector<Reader>& tracks) {
    std::size_t count = 0;
    for (const Reader& track : tracks) {
        TrackCursor cursor(track);
        while (cursor.next())
            if (cursor.tempo == 0 && ++count > kMaxMidiEvents)
                throw deviceFailure("The MIDI file has too many events (more than " +
                                    std::to_string(kMaxMidiEvents) + ")");
    }
    return count;
}

// The tracks merged as they are read, earliest tick first and, at equal
// ticks, in track order, so tempo changes arrive in time order and nothing
// needs sorting afterwards.
MidiSong mergeTracks(const std::vector<Reader>& tracks, const SmfHeader& header, std::size_t count) {
    std::uint64_t anchorTick = 0;
    double anchorSeconds = 0;
    double perTick =
        header.secondsPerTick > 0 ? header.secondsPerTick : kDefaultTempo / 1e6 / header.ticksPerQuarter;
    auto secondsAt = [&](std::uint64_t tick) { return anchorSeconds + double(tick - anchorTick) * perTick; };

    std::vector<TrackCursor> cursors;
    cursors.reserve(tracks.size());
    using Pending = std::pair<std::uint64_t, std::size_t>;  // tick, track
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    std::uint64_t endTick = 0;
    auto advance = [&](std::size_t i) {
        if (cursors[i].next())
            pending.emplace(cursors[i].tick, i);
        else
            endTick = std::max(endTick, cursors[i].tick);
    };
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        cursors.emplace_back(tracks[i]);
        advance(i);
    }

    MidiSong song;
    song.events.reserve(count);
    while (!pending.empty()) {
        const std::size_t i = pending.top().second;
        pending.pop();
        const TrackCursor& at = cursors[i];
        if (at.tempo != 0) {
            if (header.secondsPerTick <= 0) {
                anchorSeconds = secondsAt(at.tick);
                anchorTick = at.tick;
                perTick = at.tempo / 1e6 / header.ticksPerQuarter;
            }
        } else {
            MidiEvent m = at.event;
            m.seconds = secondsAt(at.tick);
            song.events.push_back(m);
        }
        advance(i);
    }
    song.lengthSeconds = secondsAt(endTick);
    return song;
}

}  // namespace

MidiSong parseMidiSong(const std::vector<std::uint8_t>& bytes) {
    Reader r{bytes.data(), bytes.size()};
    if (r.tag("RIFF")) r = unwrapRmid(r);
    const SmfHeader header = readSmfHeader(r);
    const std::vector<Reader> tracks = trackChunks(r, header.trackCount);
    const std::size_t count = countEvents(tracks);
    return mergeTracks(tracks, header, count);
}

}  // namespace vorlen::media
