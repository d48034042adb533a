/*
 * Converts typed identifiers, patterns and positions to Windows-1252 and sets one flag for each
 * entry they pick out of a borrowed identifier list. Literal text goes through entriesWith, which
 * returns ascending positions, and the naming then decides which of those are flagged. No call
 * clears a flag, and entries() reads the flags back by position.
 */
#include "EntrySelection.h"

#include <fnmatch.h>

#include "Cp1252.h"

namespace vorlen {

EntrySelection::EntrySelection(const std::vector<std::string>& identifiers)
    : identifiers_(identifiers), picked_(identifiers.size(), false) {}

std::vector<std::size_t> EntrySelection::entriesWith(const std::string& identifier) {
    if (lookups_++ == 0) {
        std::vector<std::size_t> found;
        for (std::size_t k = 0; k < identifiers_.size(); ++k)
            if (identifiers_[k] == identifier) found.push_back(k);
        return found;
    }
    // Positions are pushed in ascending order, so an indexed lookup lists them in the same order
    // as the scan.
    if (index_.empty())
        for (std::size_t k = 0; k < identifiers_.size(); ++k) index_[identifiers_[k]].push_back(k);
    const auto found = index_.find(identifier);
    return found == index_.end() ? std::vector<std::size_t>{} : found->second;
}

EntrySelection::Outcome EntrySelection::pickMatching(const std::string& pattern) {
    bool found = false;
    for (std::size_t k = 0; k < identifiers_.size(); ++k) {
        // No setlocale: fnmatch compares the Windows-1252 bytes one by one.
        if (::fnmatch(pattern.c_str(), identifiers_[k].c_str(), 0) == 0) picked_[k] = found = true;
    }
    return found ? Outcome::Picked : Outcome::NotFound;
}

EntrySelection::Outcome EntrySelection::pick(const std::string& typed, Naming naming) {
    const auto identifier = utf8ToCp1252Exactly(typed);
    if (!identifier) return Outcome::NotFound;
    // The wildcards are looked for in the UTF-8 text, where a byte of a longer character cannot
    // equal an ASCII one. A backslash alone makes no pattern, so such text is compared literally.
    if (naming == Naming::Matching && typed.find_first_of("*?[") != std::string::npos)
        return pickMatching(*identifier);
    const std::vector<std::size_t> found = entriesWith(*identifier);
    if (found.empty()) return Outcome::NotFound;
    if (naming == Naming::Only && found.size() > 1) return Outcome::Ambiguous;
    // With identifiers A, B, A, naming A three times picks entry 0, then entry 2, then gives
    // NotFound.
    if (naming == Naming::Next) {
        for (const std::size_t k : found) {
            if (picked_[k]) continue;
            picked_[k] = true;
            return Outcome::Picked;
        }
        return Outcome::NotFound;
    }
    if (naming == Naming::First || naming == Naming::Only) {
        picked_[found.front()] = true;
        return Outcome::Picked;
    }
    for (const std::size_t k : found) picked_[k] = true;
    return Outcome::Picked;
}

EntrySelection::Outcome EntrySelection::pickAt(const std::string& typed, std::int64_t position) {
    const auto identifier = utf8ToCp1252Exactly(typed);
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (!identifier || position < 0 || static_cast<std::uint64_t>(position) >= identifiers_.size() ||
        identifiers_[static_cast<std::size_t>(position)] != *identifier)
        return Outcome::NotFound;
    picked_[static_cast<std::size_t>(position)] = true;
    return Outcome::Picked;
}

void EntrySelection::pickAll() {
    picked_.assign(identifiers_.size(), true);
}

std::vector<std::size_t> EntrySelection::entries() const {
    std::vector<std::size_t> entries;
    for (std::size_t k = 0; k < picked_.size(); ++k)
        if (picked_[k]) entries.push_back(k);
    return entries;
}

}  // namespace vorlen
