/*
 * Checks that errorBoxText adds a full stop only when the last character's code is above the
 * dot's: "1" gets one, ")" and "!" do not.
 */
#include <gtest/gtest.h>

#include "Failure.h"

using namespace vorlen;

TEST(Failure, ErrorBoxAddsAFullStopAfterCharactersAboveTheDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"I/O error 1", "I/O error 1."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Erro!", "Erro!"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(errorBoxText(message), shown);
}
