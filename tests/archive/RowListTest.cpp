/*
 * Checks which events RowList sends its observer and which text toInt32 accepts. One Recorder
 * gathers the events of a whole run of edits, so each edit works on the rows the one before left
 * behind.
 */
#include <gtest/gtest.h>

#include "Failure.h"
#include "RowList.h"
#include "RowRecorder.h"

using namespace vorlen;
using test::Recorder;

TEST(RowList, TellsItsObserverOfEachChange) {
    RowList list;
    Recorder recorder;
    list.setObserver(&recorder);
    list.append("a");
    list.append("b");
    list.set(0, "c");
    list.deleteAt(1);
    list.assign({"x", "y"});
    list.clear();
    list.clear();  // already empty: nothing to tell
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"insert 0-0", "insert 1-1", "change 0-0",
                                                         "remove 1-1", "reset", "reset"}));
}

TEST(RowList, DecimalConversion) {
    EXPECT_EQ(toInt32("0"), 0);
    EXPECT_EQ(toInt32("1234"), 1234);
    EXPECT_EQ(toInt32("-60"), -60);
    EXPECT_EQ(toInt32("2147483647"), 2147483647);
    // 2147483648 is one past the 32-bit maximum, and the message must quote the text unchanged,
    // even when empty.
    for (const char* bad : {"", "12a", " 1", "2147483648", "+1", "--1"}) {
        try {
            (void)toInt32(bad);
            ADD_FAILURE() << bad;
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}
