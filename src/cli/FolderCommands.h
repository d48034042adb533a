#pragma once

#include "Arguments.h"
#include "Reporter.h"

namespace vorlen::cli {

// unpack DAT DIR: every entry as a file of DIR, and the manifest.
int unpackCommand(const Arguments& args, Reporter& out);
// pack DIR DAT: the archive and its listing from DIR's manifest.
int packCommand(const Arguments& args, Reporter& out);

}  // namespace vorlen::cli
