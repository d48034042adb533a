#pragma once

// The -T list reader of vorlen-dat create (src/cli/NameList.h), against the
// rule it is written to: names end at the separator, a line's final CR goes,
// empty names are dropped but counted, and a list past one of its limits or
// with a NUL among lines is refused. Header-only like CoreTargets.h, so the
// test suite replays the corpus through it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CoreTargets.h"
#include "NameList.h"

namespace vorlen::fuzz {

// What the rule says of a whole list: its names, and which limits it breaks.
struct ListByRule {
    std::vector<std::string> names;
    bool nulAmongLines = false, tooManyBytes = false, nameTooLong = false, tooManyNames = false;
};

inline ListByRule listByRule(std::string_view text, bool nulSeparated, const cli::NameListLimits& limits) {
    ListByRule rule;
    const char separator = nulSeparated ? '\0' : '\n';
    rule.tooManyBytes = text.size() > limits.listBytes;
    rule.nulAmongLines = !nulSeparated && text.find('\0') != std::string_view::npos;
    std::size_t counted = 0;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        std::string_view name = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!nulSeparated && name.ends_with('\r')) name.remove_suffix(1);
        rule.nameTooLong = rule.nameTooLong || name.size() > limits.nameBytes;
        ++counted;
        if (!name.empty()) rule.names.emplace_back(name);
    }
    rule.tooManyNames = counted > limits.names;
    return rule;
}

// Input: a byte of flags (bit 0: NUL-separated; bit 1: the real limits, not
// small ones), three bytes for the small limits, then the list.
inline int nameListTarget(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const bool nulSeparated = (data[0] & 1) != 0;
    cli::NameListLimits limits;
    if ((data[0] & 2) == 0) limits = {data[1] % 16u, data[2] % 16u, data[3] * 2u};
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::string path = workFolder() + "/names.txt";
    spill(path, text);

    const cli::NameList list = cli::readNameList(path, nulSeparated, limits);
    const ListByRule rule = listByRule(text, nulSeparated, limits);
    if (list.refusal.empty()) {
        require(!rule.nulAmongLines && !rule.tooManyBytes && !rule.nameTooLong && !rule.tooManyNames,
                "a list within its limits, and only such a list, is taken");
        require(list.names == rule.names, "a taken list holds its names in order, without CR or empty ones");
        return 0;
    }
    const std::string& why = list.refusal;
    const bool named = (rule.nulAmongLines && why.find("NUL") != std::string::npos) ||
                       (rule.tooManyBytes && why.find(" bytes (") != std::string::npos) ||
                       (rule.nameTooLong && why.find("um nome com mais de") != std::string::npos) ||
                       (rule.tooManyNames && why.find("os vazios também contam") != std::string::npos);
    require(named, "a refused list is refused for a limit it breaks");
    return 0;
}

}  // namespace vorlen::fuzz
