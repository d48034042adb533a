#pragma once

#include "Arguments.h"
#include "Reporter.h"

namespace vorlen::cli {

// mount DAT DIR [-f] [-o ro]: hands the archive to the mount front.
int mountCommand(const Arguments& args, Reporter& out);

}  // namespace vorlen::cli
