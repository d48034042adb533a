#include "MidiSong.h"

#include <algorithm>
#include <cstring>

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

struct RawEvent {
    std::uint64_t tick;
    MidiEvent event;
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsPerQuarter;
};

[[noreturn]] void refuse(const std::string& why) {
    throw deviceFailure("The file is not a valid MIDI file (" + why + ")");
}

// Reads one track; stops quietly where the data ends or goes wrong.
std::uint64_t readTrack(Reader r, std::vector<RawEvent>& events, std::vector<TempoChange>& tempos) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (r.has(1)) {
        std::uint32_t delta;
        if (!r.varlen(delta) || !r.has(1)) break;
        tick += delta;
        std::uint8_t status = r.p[r.pos];
        if (status & 0x80) {
            ++r.pos;
        } else if (running) {
            status = running;
        } else {
            break;
        }
        if (status == 0xFF) {
            if (!r.has(1)) break;
            const std::uint8_t type = r.p[r.pos++];
            std::uint32_t len;
            if (!r.varlen(len) || !r.has(len)) break;
            if (type == 0x2F) return tick;
            if (type == 0x51 && len >= 3) {
                Reader t{r.p, r.size, r.pos};
                const std::uint32_t tempo = t.be(3);
                if (tempo > 0) tempos.push_back({tick, tempo});
            }
            r.pos += len;
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len;
            if (!r.varlen(len) || !r.has(len)) break;
            r.pos += len;
        } else if (status >= 0xF0) {
            break;
        } else {
            running = status;
            const int kind = status & 0xF0;
            const std::size_t need = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (!r.has(need)) break;
            MidiEvent e;
            e.status = status;
            e.data1 = r.p[r.pos++] & 0x7F;
            if (need == 2) e.data2 = r.p[r.pos++] & 0x7F;
            events.push_back({tick, e});
        }
    }
    return tick;
}

}  // namespace

MidiSong parseMidiSong(const std::vector<std::uint8_t>& bytes) {
    Reader r{bytes.data(), bytes.size()};
    if (r.tag("RIFF")) {
        if (!r.has(12) || std::memcmp(bytes.data() + 8, "RMID", 4) != 0) refuse("RIFF file without RMID");
        r.pos = 12;
        bool found = false;
        while (r.has(8)) {
            const bool data = r.tag("data");
            r.pos += 4;
            const std::uint32_t len = r.le32();
            if (data) {
                r.size = r.pos + std::min<std::size_t>(len, r.size - r.pos);
                found = true;
                break;
            }
            if (!r.has(len)) break;
            // Chunks are padded to even sizes; a padding byte past the end ends the file.
            r.pos = std::min(r.size, r.pos + len + (len & 1));
        }
        if (!found) refuse("RMID file without data chunk");
        r.p += r.pos;
        r.size -= r.pos;
        r.pos = 0;
    }
    if (!r.tag("MThd") || !r.has(14)) refuse("no MThd header");
    r.pos += 4;
    const std::uint32_t headerLength = r.be(4);
    if (headerLength < 6) refuse("short header");
    r.be(2);  // format: 0, 1 and 2 are all played as one merged time line
    const std::uint32_t trackCount = r.be(2);
    const std::uint32_t division = r.be(2);
    if (division == 0) refuse("time division is 0");
    double secondsPerTick = 0;  // fixed for SMPTE time, else from the tempo
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0) refuse("bad SMPTE division");
        secondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
    }
    r.pos = 8 + std::min<std::size_t>(headerLength, r.size - 8);

    std::vector<RawEvent> raw;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0;
    std::uint32_t tracksRead = 0;
    while (r.has(8) && tracksRead < trackCount) {
        const bool track = r.tag("MTrk");
        r.pos += 4;
        const std::uint32_t len = r.be(4);
        const std::size_t avail = std::min<std::size_t>(len, r.size - r.pos);
        if (track) {
            std::vector<RawEvent> trackEvents;
            endTick = std::max(endTick, readTrack(Reader{r.p + r.pos, avail}, trackEvents, tempos));
            raw.insert(raw.end(), trackEvents.begin(), trackEvents.end());
            ++tracksRead;
        }
        r.pos += avail;
    }

    // Tracks were appended one after another: a stable sort keeps each
    // track's order and, at equal ticks, the order of the tracks.
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawEvent& a, const RawEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    const double ticksPerQuarter = division & 0x7FFF;
    std::size_t nextTempo = 0;
    std::uint64_t anchorTick = 0;
    double anchorSeconds = 0;
    double perTick = secondsPerTick > 0 ? secondsPerTick : kDefaultTempo / 1e6 / ticksPerQuarter;
    auto secondsAt = [&](std::uint64_t tick) {
        if (secondsPerTick <= 0) {
            while (nextTempo < tempos.size() && tempos[nextTempo].tick <= tick) {
                anchorSeconds += double(tempos[nextTempo].tick - anchorTick) * perTick;
                anchorTick = tempos[nextTempo].tick;
                perTick = tempos[nextTempo].microsPerQuarter / 1e6 / ticksPerQuarter;
                ++nextTempo;
            }
        }
        return anchorSeconds + double(tick - anchorTick) * perTick;
    };

    MidiSong song;
    song.events.reserve(raw.size());
    for (const RawEvent& e : raw) {
        MidiEvent m = e.event;
        m.seconds = secondsAt(e.tick);
        song.events.push_back(m);
    }
    if (!raw.empty()) endTick = std::max(endTick, raw.back().tick);
    song.lengthSeconds = secondsAt(endTick);
    return song;
}

}  // namespace vorlen::media
