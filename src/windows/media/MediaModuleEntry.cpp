// The one function the media module exports: the window calls it, through
// dlsym, the first time a MID or WAV is opened.

#include "StreamDevice.h"

extern "C" __attribute__((visibility("default"))) vorlen::media::MediaDevice* vorlen_media_make_device() {
    return new vorlen::media::StreamDevice();
}
