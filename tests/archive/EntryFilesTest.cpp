// The file names an entry gets when it is copied out: made from outside
// input, so every name that could leave the folder is refused.

#include <gtest/gtest.h>

#include "EntryFiles.h"

namespace vorlen {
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

}  // namespace
}  // namespace vorlen
