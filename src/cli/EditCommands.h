#pragma once

#include "Arguments.h"
#include "Reporter.h"

namespace vorlen::cli {

// Commands that change one entry where it stands, each a read-modify-write
// of the pair under the archive lock, as add and remove are. The entry is
// named by its identifier; of a repeated one, --first takes the first and
// "--at K" the one at position K (counted from 0), which must bear it.

// replace DAT ID FILE: the entry takes FILE's bytes.
int replaceCommand(const Arguments& args, Reporter& out);
// rename DAT ID NEW: the entry takes the identifier NEW; only the listing is
// rewritten.
int renameCommand(const Arguments& args, Reporter& out);
// move DAT ID POSITION: the entry goes to POSITION; the others keep their order.
int moveCommand(const Arguments& args, Reporter& out);

}  // namespace vorlen::cli
