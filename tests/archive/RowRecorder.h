#pragma once

// What a view of the table's entries would be told, for the tests of the
// table.

#include <string>
#include <vector>

#include "EntryTable.h"

namespace vorlen::test {

struct Recorder : EntryObserver {
    // The fields whose changes are recorded, as a view showing only those would see them.
    explicit Recorder(unsigned watched = ~0u) : watched(watched) {}
    unsigned watched;
    std::vector<std::string> events;
    void entriesAboutToBeInserted(int first, int last) override {
        events.push_back("insert " + range(first, last));
    }
    void entriesInserted() override {}
    void entriesAboutToBeRemoved(int first, int last) override {
        events.push_back("remove " + range(first, last));
    }
    void entriesRemoved() override {}
    void entriesChanged(int first, int last, unsigned fields) override {
        if (fields & watched) events.push_back("change " + range(first, last));
    }
    void aboutToReset() override { events.push_back("reset"); }
    void reset() override {}
    static std::string range(int a, int b) { return std::to_string(a) + "-" + std::to_string(b); }
};

}  // namespace vorlen::test
