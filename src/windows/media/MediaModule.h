#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MediaDevice.h"

namespace vorlen::media {

// The sound devices (Qt Multimedia, FluidSynth, libsndfile and the sound
// servers they reach) live in a module of their own, so that the window
// starts without them and loads them when a MID or WAV is first opened.

// The module's file name and the function it exports, which makes a device.
inline constexpr const char* kMediaModuleName = "vorlen-media.so";
inline constexpr const char* kMediaModuleEntry = "vorlen_media_make_device";

// Where the module is looked for, in order: the program's own folder (the
// build folder), the library folder of the prefix it is installed in, found
// from the program's folder, and the build folder the program came from.
std::vector<std::string> mediaModuleFolders(const std::string& programFolder);

// The function `entry` exports, of the module `name` loaded from the first
// of `folders` that holds it. Throws a device failure, "`what` cannot be
// loaded: " and the cause, when none holds it or it cannot be loaded.
void* moduleFunction(const std::vector<std::string>& folders, const std::string& name, const char* entry,
                     const std::string& what);

// Loads the module from the first of `folders` that holds it and makes a
// device with it. Throws a device failure, naming the cause, when none holds
// it or it cannot be loaded. A loaded module stays for the rest of the run.
std::unique_ptr<MediaDevice> makeDeviceFromModuleIn(const std::vector<std::string>& folders);

// A device that loads the module on its first open and hands every call to
// the module's device from then on; until then it is a closed device. A
// module that cannot be loaded fails that open with a device failure.
std::unique_ptr<MediaDevice> makeModuleDevice();

}  // namespace vorlen::media
