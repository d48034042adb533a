#pragma once

#include <string>

// Where a help file ("help.txt", "dat.txt") is read from: the working folder
// first, then the installed data folder, then beside the executable. The
// name as given when none of them has it, so that reading reports it missing.
std::string helpFilePath(const std::string& name);
