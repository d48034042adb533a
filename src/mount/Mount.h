#pragma once

// `vorlen-dat mount`: an archive shown as a folder through FUSE, for every
// other program to read and write. The command line parses the arguments
// and calls mountMain; everything else is here and in the core.

#include <functional>
#include <string>

namespace vorlen::mount {

struct MountRequest {
    std::string archive;
    std::string folder;
    bool foreground = false;
    bool readOnly = false;
};

// Tells the user something about a file (or nothing, `about` empty).
using Say = std::function<void(const std::string& about, const std::string& text)>;

// Mounts, serves until the folder is unmounted or the process is told to
// end, commits what is pending and returns the exit status: 0, or 1 when
// the mount could not start (said through `say`) or a change made in the
// folder was refused and left out of the archive (logged when refused). Without `foreground` the
// process goes to the background once the folder is mounted, and its
// messages go to the system log.
int mountMain(const MountRequest& request, const Say& say);

}  // namespace vorlen::mount
