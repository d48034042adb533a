// The one function the converters' module exports: the window calls it,
// through dlsym, the first time a drop converts a file or a PCX is viewed.

#include "ConvertModule.h"

namespace {

const vorlen::media::ConvertTable kTable{&vorlen::convert::decodeEntryPicture, &vorlen::convert::pictureLike,
                                         &vorlen::convert::soundLike, &vorlen::convert::soundVariantOf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const vorlen::media::ConvertTable* vorlen_convert_table() {
    return &kTable;
}
