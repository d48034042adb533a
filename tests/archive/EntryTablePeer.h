#pragma once

#include "EntryTable.h"

namespace vorlen::test {

// Tables that no command leaves, built to show how a command copes with one.
struct EntryTablePeer {
    // Unnamed while it describes an archive.
    static void markUnnamed(EntryTable& table) { table.SemNome_ = true; }
};

}  // namespace vorlen::test
