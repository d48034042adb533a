#pragma once

// The table's lists as text, for tests that compare a whole table before and
// after: ListDAT, ListTipo, ListTamanho, ListNomes, ListLido, ListLidoTamanho,
// the sizes in decimal as the window shows them.

#include <string>
#include <vector>

#include "EntryTable.h"

namespace vorlen::test {

inline std::vector<std::vector<std::string>> tableLists(const EntryTable& t) {
    const auto decimal = [](const std::vector<std::int64_t>& sizes) {
        std::vector<std::string> texts;
        for (const std::int64_t size : sizes) texts.push_back(std::to_string(size));
        return texts;
    };
    return {t.ListDAT().rows(),   t.ListTipo().rows(), decimal(t.ListTamanho().rows()),
            t.ListNomes().rows(), t.ListLido().rows(), decimal(t.ListLidoTamanho().rows())};
}

}  // namespace vorlen::test
