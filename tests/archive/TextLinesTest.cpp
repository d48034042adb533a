#include <gtest/gtest.h>

#include "TextLines.h"

using namespace vorlen;

TEST(TextLines, LineRule) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},  // the last line needs no line end
        {"A\nB\n", {"A\nB\n"}},  // a lone LF stays in the text
        {"A\rB\r", {"A", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"\r\n", {""}},
        {"", {}},
        {"A\r\nB\x1A"
         "C\r\n",
         {"A", "B"}},  // 0x1A ends the text
        {"\x1A"
         "A\r\n",
         {}},
        {std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(splitLines(text), lines);
}
