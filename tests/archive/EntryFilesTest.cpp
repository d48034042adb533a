// The pieces of vorlen-dat that turn outside input into names and text.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "EntryFiles.h"
#include "OutputText.h"
#include "ProgressBar.h"

namespace vorlen::cli {
namespace {

TEST(EntryNames, FromIdentifierAndType) {
    struct Case {
        std::string identifier;
        std::string type;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {"LOGO_BMP", "BMP", "LOGO.bmp"},
        {"TIRO_WAV", "WAV", "TIRO.wav"},
        {"A_BMP_BMP", "BMP", "A_BMP.bmp"},
        {"_BMP", "BMP", ".bmp"},          // from a file named ".bmp"
        {"LOGO_BMP", "---", "LOGO_BMP"},  // the type decides, not the text
        {"LOGO_BMP", "PCX", "LOGO_BMP"},
        {"logo_bmp", "BMP", "logo_bmp"},
        {"A\xE7\xE3O_WAV", "WAV", "A\xC3\xA7\xC3\xA3O.wav"},  // Windows-1252 to UTF-8
        {"A B", "---", "A B"},
        {"", "---", std::nullopt},
        {".", "---", std::nullopt},
        {"..", "---", std::nullopt},
        {"../x", "---", std::nullopt},
        {"/etc/passwd", "---", std::nullopt},
        {"a/b", "---", std::nullopt},
        {"C:\\x", "---", std::nullopt},
        {std::string("A\0B", 3), "---", std::nullopt},
        {"\x1B[2J", "---", std::nullopt},
        {"A\x7F", "---", std::nullopt},
        {"A\x9D", "---", std::nullopt},  // a Windows-1252 hole: a C1 control in UTF-8
        {std::string(300, 'A'), "---", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = fileNameFor(c.identifier, c.type);
        ASSERT_EQ(name.has_value(), c.name.has_value()) << c.identifier;
        if (name) {
            EXPECT_EQ(name->full(), *c.name) << c.identifier;
        }
    }
}

TEST(EntryNames, RepeatsGetANumberBeforeTheExtension) {
    NameBook book;
    const EntryName logo{"LOGO", ".bmp"};
    EXPECT_EQ(book.claim(logo), "LOGO.bmp");
    EXPECT_EQ(book.claim(logo), "LOGO~2.bmp");
    EXPECT_EQ(book.claim({"LOGO~3", ".bmp"}), "LOGO~3.bmp");
    EXPECT_EQ(book.claim(logo), "LOGO~4.bmp");  // ~3 was taken by a real entry
    EXPECT_EQ(book.claim(entryNameForRow(7)), "entry-7");
    EXPECT_EQ(book.claim({"entry-7", ""}), "entry-7~2");
}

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

TEST(ProgressBarTest, QuietForHalfASecondThenDrawsAndClears) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    const auto start = ProgressBar::Clock::now();
    const auto read = [&] {
        char buffer[512];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    };
    {
        ProgressBar bar(pipeFds[1], true, start);
        bar.update(10, 100, start + std::chrono::milliseconds(400));
        EXPECT_EQ(read(), "");
        bar.update(50, 100, start + std::chrono::milliseconds(600));
        const std::string drawn = read();
        EXPECT_EQ(drawn.front(), '\r');
        EXPECT_NE(drawn.find("] 50%"), std::string::npos) << drawn;
    }
    EXPECT_EQ(read(), "\r\033[K");  // cleared when it goes

    ProgressBar off(pipeFds[1], false, start);
    off.update(50, 100, start + std::chrono::seconds(5));
    off.finish();
    EXPECT_EQ(read(), "");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace vorlen::cli
