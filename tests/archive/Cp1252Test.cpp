/*
 * Pins the conversion between Windows-1252 and UTF-8 both ways: all 256 byte values, undefined
 * ones included, must come back unchanged.
 */
#include <gtest/gtest.h>

#include "Cp1252.h"

using namespace vorlen;

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(cp1252ToUtf8("\xE7"), "\xC3\xA7");
    EXPECT_EQ(cp1252ToUtf8("\x81"), "\xC2\x81");  // undefined in Windows-1252: the control code point
}
