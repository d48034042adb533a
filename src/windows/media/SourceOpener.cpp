/*
 * Picks the decoder from the file's extension alone; a wave file's path goes straight to its
 * source, while a MIDI file is read and parsed first.
 */
#include "SourceOpener.h"

#include "DatFormat.h"
#include "Failure.h"
#include "MidiSource.h"
#include "WaveSource.h"

namespace vorlen::media {

std::optional<DeviceType> deviceTypeFor(const std::string& path) {
    const std::string ext = dat::lowerAscii(dat::extensionOf(path));
    if (ext == "wav") return DeviceType::WaveAudio;
    if (ext == "mid" || ext == "midi" || ext == "rmi") return DeviceType::Sequencer;
    return std::nullopt;
}

std::unique_ptr<PcmSource> openSource(const std::string& path) {
    const auto type = deviceTypeFor(path);
    if (!type) throw deviceFailure("There is no media device for this type of file");
    if (*type == DeviceType::WaveAudio) return std::make_unique<WaveSource>(path);
    // Parsing precedes the SoundFont search, so a malformed file is reported even where no
    // SoundFont is installed.
    MidiSong song = parseMidiSong(readMidiFile(path));
    return std::make_unique<MidiSource>(std::move(song), findSoundFont());
}

}  // namespace vorlen::media
