#pragma once

#include <string>

namespace vorlen {

// A private folder for the run's scratch files (mode 0700, made with
// mkdtemp), so that nobody can plant links under the names the viewer
// writes. Everything in it is removed with it.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& path() const { return path_; }
    // The path of a file named `name` inside the folder.
    std::string file(const std::string& name) const;
    // Removes the folder and what it holds; later calls do nothing.
    void remove() noexcept;

private:
    std::string path_;
};

}  // namespace vorlen
