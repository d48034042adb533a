#pragma once

#include <string>

#include "Folder.h"

namespace vorlen {

// A private folder for the run's scratch files (mode 0700, made with mkdtemp
// as vorlen-XXXXXX in $TMPDIR, or /tmp), so that nobody can plant links under
// the names the viewer writes. Everything in it is removed with it.
//
// The run holds a lock (flock) on its folder for as long as the folder
// lives, so that a folder of ours whose lock is free belongs to a run that
// is gone (killed, or crashed) and may go. Every program that keeps a user's
// bytes in such a folder makes it through this class, and so never loses
// them to another run's clean-up while it lives.
class ScratchFolder {
public:
    // Makes and locks the run's folder, then removes the folders that runs
    // now gone left beside it.
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& path() const { return path_; }
    // The folder, held open: files are made and removed relative to it.
    const fs::Folder& folder() const { return folder_; }
    // The path of a file named `name` inside the folder.
    std::string file(const std::string& name) const;
    // A new, empty folder inside for one drag's copy, so that a copy never
    // replaces another's that a drop may still be reading.
    std::string newDragFolder() const;
    // Removes the drag folders with their copies.
    void removeDragFolders() const noexcept;
    // Removes the folder and what it holds; later calls do nothing.
    void remove() noexcept;

    // Removes from `base` the folders of runs that are gone: real folders
    // (not links) of our name, owned by this user, whose lock is free. A
    // folder whose lock is held belongs to a live run and stays.
    static void removeAbandoned(const std::string& base) noexcept;
    // Where runs make their folders: $TMPDIR, or /tmp.
    static std::string base();

private:
    std::string path_;
    fs::Folder folder_;  // the folder itself, open and locked
};

}  // namespace vorlen
