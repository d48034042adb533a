#pragma once

// Turning what a user typed into entries. Typed text is UTF-8 and an
// identifier is Windows-1252 bytes, as the listing holds it, so a typed
// identifier that Windows-1252 cannot hold exactly names no entry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlen {

// How one typed identifier picks entries.
enum class Naming {
    Every,     // every entry of that identifier
    Matching,  // as Every; text holding "*", "?" or "[" is a pattern, matched
               // as the shell matches file names ("\" quotes the next character)
    First,     // the first entry of that identifier
    Next,      // the first entry of that identifier not picked yet, so that
               // naming it again takes the one after
    Only,      // the one entry of that identifier; several are ambiguous
};

// The entries a command works on, picked from the identifiers in archive
// order. Picking is cumulative; nothing is picked at first.
class EntrySelection {
public:
    enum class Outcome { Picked, NotFound, Ambiguous };

    // `identifiers` must outlive the selection and stay as they are.
    explicit EntrySelection(const std::vector<std::string>& identifiers);
    explicit EntrySelection(std::vector<std::string>&&) = delete;

    Outcome pick(const std::string& typed, Naming naming);
    // The entry at `position` (counted from 0), only when `typed` is its
    // identifier: a position typed wrong names nothing rather than another entry.
    Outcome pickAt(const std::string& typed, std::int64_t position);
    void pickAll();

    bool picked(std::size_t entry) const { return picked_[entry]; }
    // The picked entries, in archive order.
    std::vector<std::size_t> entries() const;

private:
    // The entries of an identifier, in archive order.
    std::vector<std::size_t> entriesWith(const std::string& identifier);
    Outcome pickMatching(const std::string& pattern);

    const std::vector<std::string>& identifiers_;
    std::vector<bool> picked_;
    // Built for the second lookup: one lookup scans, many share the index.
    std::unordered_map<std::string, std::vector<std::size_t>> index_;
    int lookups_ = 0;
};

}  // namespace vorlen
