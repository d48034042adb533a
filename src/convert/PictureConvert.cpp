#include "PictureConvert.h"

// Placeholder until the codecs land: every conversion is refused.

namespace vorlen::convert {

std::optional<PictureVariant> pictureVariantOf(Bytes) { return std::nullopt; }
PictureResult decodeEntryPicture(Bytes) { return PictureResult{std::nullopt, "not built"}; }
Converted pictureToPng(Bytes) { return conversionRefused("not built"); }
Converted pictureLike(Bytes, Bytes, const PictureOptions&) { return conversionRefused("not built"); }
Converted pictureAsNewBmp(Bytes, const PictureOptions&) { return conversionRefused("not built"); }
bool isPictureFile(Bytes) { return false; }
std::string describePictureVariant(const PictureVariant&) { return {}; }

}  // namespace vorlen::convert
