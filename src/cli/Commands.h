#pragma once

#include <optional>
#include <string>

#include "ArchiveLock.h"
#include "Arguments.h"
#include "EntryFiles.h"
#include "Reporter.h"

namespace vorlen::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// One command of vorlen-dat: what it accepts and what it does. A command
// returns its exit status; a Failure of the core that it does not handle
// itself is reported by the caller and ends it with kFailure.
struct Command {
    Grammar grammar;
    int (*run)(const Arguments& args, Reporter& out);
};

// Nothing for a name that is no command.
const Command* findCommand(const std::string& name);

// ---- Shared by the files of commands ----

inline constexpr const char* kExists = "Erro! O arquivo já existe! Use --force para substituí-lo.";
inline constexpr const char* kIdNotFound = "Erro! Identificador não encontrado!";

// The writers' lock on the archive; nothing when another writer holds it
// (and said so).
std::optional<ArchiveLock> lockArchive(const std::string& archive, Reporter& out);
// True when the archive or its listing already stands there (and said so):
// a command that makes a new pair keeps them unless given --force.
bool pairExists(const std::string& archive, Reporter& out);
// Tells why an entry's file was not written; false when it was not.
bool reportOutcome(EntryFolder::Outcome outcome, const std::string& shownPath, Reporter& out);

}  // namespace vorlen::cli
