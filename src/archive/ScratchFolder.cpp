#include "ScratchFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ByteFile.h"
#include "Failure.h"

namespace vorlen {

namespace {

// Drags leave a folder of their own in the scratch folder for each copy.
void removeFolder(const std::string& folder) noexcept {
    for (const auto& name : fs::listFolder(folder)) {
        const std::string path = folder + "/" + name;
        if (::unlink(path.c_str()) != 0 && errno == EISDIR) removeFolder(path);
    }
    ::rmdir(folder.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/vorlen-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw ioFailureFromErrno(errno, pattern);
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
    remove();
}

std::string ScratchFolder::file(const std::string& name) const {
    return path_ + "/" + name;
}

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    removeFolder(path_);
    path_.clear();
}

}  // namespace vorlen
