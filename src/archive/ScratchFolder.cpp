#include "ScratchFolder.h"

#include "ByteFile.h"
#include "Failure.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace vorlen {

ScratchFolder::ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/vorlen-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw ioFailureFromErrno(errno, pattern);
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() { remove(); }

std::string ScratchFolder::file(const std::string& name) const { return path_ + "/" + name; }

void ScratchFolder::remove() noexcept {
    if (path_.empty()) return;
    for (const auto& name : fs::listFolder(path_)) ::unlink(file(name).c_str());
    ::rmdir(path_.c_str());
    path_.clear();
}

}  // namespace vorlen
