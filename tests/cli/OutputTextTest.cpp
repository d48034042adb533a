// Outside text made safe for a terminal and for JSON.

#include <gtest/gtest.h>

#include "OutputText.h"

namespace vorlen::cli {
namespace {

TEST(OutputText, TerminalTextDisarmsControls) {
    EXPECT_EQ(terminalText("A\xC3\xA7\xC3\xA3O"), "A\xC3\xA7\xC3\xA3O");
    EXPECT_EQ(terminalText("\x1B]0;x\x07"), "\\x1B]0;x\\x07");
    EXPECT_EQ(terminalText("a\tb\nc\x7F"), "a\\x09b\\x0Ac\\x7F");
    EXPECT_EQ(terminalText("\xC2\x9D"), "\\u009D");  // C1 in UTF-8
    EXPECT_EQ(terminalText("\x9B"
                           "2J"),
              "\\x9B2J");  // a lone byte that is no UTF-8
    EXPECT_EQ(terminalText("\xE2\x82"), "\\xE2\\x82");
}

TEST(OutputText, JsonStringsAlwaysParse) {
    EXPECT_EQ(jsonString("LOGO_BMP"), "\"LOGO_BMP\"");
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString("\n\r\t\x01\x7F"), "\"\\n\\r\\t\\u0001\\u007f\"");
    EXPECT_EQ(jsonString("\xC3\xA7\xC2\x81"), "\"\xC3\xA7\\u0081\"");
    EXPECT_EQ(jsonString("a\xFF"
                         "b"),
              "\"a\\ufffdb\"");
    EXPECT_EQ(jsonString("\xED\xA0\x80"), "\"\\ufffd\\ufffd\\ufffd\"");  // a surrogate is no UTF-8
}

}  // namespace
}  // namespace vorlen::cli
