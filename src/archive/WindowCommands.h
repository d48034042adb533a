#pragma once

// What the window's own commands need from the core: View and a drag up to
// the file they show or hand over, and the information window's figures.
// The command line's info reads the figures too.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "EntryTable.h"
#include "Outcome.h"
#include "ScratchFolder.h"

namespace vorlen {

// View, up to what the viewer window shows. An archive-origin entry is first
// copied into `scratchFolder` as "$$$vtemp." plus its type text, whatever its
// type; `beforeRewrite` is told the scratch file's path just before it is
// rewritten, so that a player holding that very file can let it go. A BMP is
// a Picture the toolkit reads by the file's extension; a PCX an EntryPicture,
// whose bytes the conversion library decodes whatever the file's name.
struct ViewRequest {
    enum class Show { Nothing, Picture, EntryPicture, Media };
    Show show = Show::Nothing;
    Outcome notice;          // the refusal when nothing is shown
    std::string file;        // the file to show
    std::string identifier;  // for the caption
};
ViewRequest prepareView(const EntryTable& table, int selected, const std::string& scratchFolder,
                        const std::function<void(const std::string&)>& beforeRewrite = {});

// A drag of an entry out of the window, up to the file it hands over. An
// added entry offers its source file. An archive-origin entry is copied, with
// Extract's refusals, into a new drag folder of `scratch` (so that the copy
// of one drag never replaces another's that may still be dropping), named as
// extract-all names an entry's file, without the "~2" of a repeat: the copy
// is alone in its folder. Every drag first discards the previous drag's copy:
// only the last drop may still be reading it.
struct DragRequest {
    Outcome notice;    // the refusal when nothing is offered
    std::string file;  // the file to offer
};
DragRequest prepareDrag(const EntryTable& table, int entry, const ScratchFolder& scratch);

// The figures of the information window.
struct ArchiveFigures {
    std::string fileName;
    std::int64_t entries = 0;
    std::int64_t headerSize = 0;
    std::int64_t dataSize = 0;
    std::int64_t totalSize = 0;
};
// Those of the table: its document's name and its entries' sizes.
ArchiveFigures archiveFigures(const EntryTable& table);
// Those of an archive as read, named by the path it was read from, without a
// table: the sizes are all they take.
ArchiveFigures archiveFigures(const std::string& archivePath, std::span<const std::int32_t> sizes);

}  // namespace vorlen
