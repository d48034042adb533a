#include "SoundConvert.h"

// Placeholder until the codecs land: every conversion is refused.

namespace vorlen::convert {

std::optional<SoundVariant> soundVariantOf(Bytes) {
    return std::nullopt;
}
bool flacHolds(const SoundVariant&) {
    return false;
}
Converted soundToFlac(Bytes) {
    return conversionRefused("not built");
}
Converted renderMidi(Bytes, const std::string&, SoundContainer) {
    return conversionRefused("not built");
}
std::string defaultSoundFont() {
    return {};
}
Converted soundLike(Bytes, Bytes, const SoundOptions&) {
    return conversionRefused("not built");
}
Converted soundAsNewWav(Bytes, const SoundOptions&) {
    return conversionRefused("not built");
}
bool isSoundFile(Bytes) {
    return false;
}
std::string describeSoundVariant(const SoundVariant&) {
    return {};
}

}  // namespace vorlen::convert
