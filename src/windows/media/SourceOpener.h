#pragma once

#include <memory>
#include <optional>
#include <string>

#include "PcmSource.h"

namespace vorlen::media {

enum class DeviceType { WaveAudio, Sequencer };

// The device for a file, from its extension in any letter case: ".wav" is
// wave audio; ".mid", ".midi" and ".rmi" the sequencer; others have none.
std::optional<DeviceType> deviceTypeFor(const std::string& path);

// Opens the file's decoder without any sound output, so it can run (and be
// fuzzed) with no window and no sound server. Throws vorlen::Failure: the
// file's own failure, or a device failure naming why it is refused.
std::unique_ptr<PcmSource> openSource(const std::string& path);

}  // namespace vorlen::media
