#pragma once

// What a view of a list would be told, for the tests of the list and of the
// table that keeps its lists side by side.

#include <string>
#include <vector>

#include "RowList.h"

namespace vorlen::test {

struct Recorder : RowObserver {
    std::vector<std::string> events;
    void rowsAboutToBeInserted(int first, int last) override {
        events.push_back("insert " + range(first, last));
    }
    void rowsInserted() override {}
    void rowsAboutToBeRemoved(int first, int last) override {
        events.push_back("remove " + range(first, last));
    }
    void rowsRemoved() override {}
    void rowsChanged(int first, int last) override { events.push_back("change " + range(first, last)); }
    void aboutToReset() override { events.push_back("reset"); }
    void reset() override {}
    static std::string range(int a, int b) { return std::to_string(a) + "-" + std::to_string(b); }
};

}  // namespace vorlen::test
