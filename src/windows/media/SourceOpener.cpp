#include "SourceOpener.h"

#include "Failure.h"
#include "MidiSource.h"
#include "WaveSource.h"

namespace vorlen::media {

std::optional<DeviceType> deviceTypeFor(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "wav") return DeviceType::WaveAudio;
    if (ext == "mid" || ext == "midi" || ext == "rmi") return DeviceType::Sequencer;
    return std::nullopt;
}

std::unique_ptr<PcmSource> openSource(const std::string& path) {
    const auto type = deviceTypeFor(path);
    if (!type) throw deviceFailure("There is no media device for this type of file");
    if (*type == DeviceType::WaveAudio) return std::make_unique<WaveSource>(path);
    MidiSong song = parseMidiSong(readMidiFile(path));
    return std::make_unique<MidiSource>(std::move(song), findSoundFont());
}

}  // namespace vorlen::media
