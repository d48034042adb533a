/*
 * Checks the archive header's layout and parsing, the type codes, and the names derived from
 * paths, against bytes and strings written out by hand. Codes and sizes go in and header bytes
 * come out; parsing gives rows with offsets, from which sizes are then worked out. It all runs on
 * strings in memory, so no archive is needed on disk.
 */
#include <gtest/gtest.h>

#include "DatFormat.h"
#include "TestFiles.h"
#include "TextLines.h"

using namespace vorlen;

TEST(DatFormat, LaysOutTheWorkedExampleByteForByte) {
    // The header is 14 bytes plus 5 per row, so the data starts at 14 + 5 * 2 = 24 and the second
    // entry, after 3 bytes, at 27.
    const std::string header = dat::layoutHeader({2, 3}, {3, 2});
    EXPECT_EQ(header + "\xA1\xA2\xA3\xB1\xB2", test::kExampleArchive);
    EXPECT_EQ(joinLinesCrLf({"LOGO_BMP", "TEMA_MID"}), test::kExampleListing);

    const auto rows = dat::parseHeader(test::kExampleArchive, {}).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, 2);
    EXPECT_EQ(rows[0].offset, 24);
    EXPECT_EQ(rows[1].offset, 27);
    // A size is the next row's offset less the entry's own, and the last entry runs to the file
    // size passed in: 27 - 24 = 3, then 29 - 27 = 2.
    EXPECT_EQ(dat::sizesFromOffsets(rows, 29), (std::vector<std::int32_t>{3, 2}));
}

TEST(DatFormat, EmptyTableIsTheFixedHeaderAlone) {
    // The explicit length keeps the zero bytes: without it the string would stop at the first one,
    // after 10 characters.
    EXPECT_EQ(dat::layoutHeader({}, {}), std::string("QuimbelDAT\0\0\0\0", 14));
    EXPECT_TRUE(dat::sizesFromOffsets({}, 14).empty());
    EXPECT_EQ(joinLinesCrLf({}), "");
}

TEST(DatFormat, HeaderSizes) {
    // The count field has two bytes, so 65535 is its largest value: 14 + 5 * 65535 = 327689.
    EXPECT_EQ(dat::headerSize(65535), 327689);
}

TEST(DatFormat, DescendingOffsetsGiveNegativeSizes) {
    const std::vector<dat::TableRow> rows = {{0, 100}, {0, 40}};
    // The sizes are plain differences, 40 - 100 = -60 and 50 - 40 = 10; a descent shows as a
    // negative size and is not refused at this level.
    EXPECT_EQ(dat::sizesFromOffsets(rows, 50), (std::vector<std::int32_t>{-60, 10}));
}

// The parse takes what a block holds and no more: the header of a file that
// ends early keeps what it has, and a block longer than the table is no
// reason to read rows the count does not give.
TEST(DatFormat, ParsesWhatABlockHoldsOfTheHeader) {
    const std::string example = test::kExampleArchive;
    struct Case {
        std::string block;
        std::uint32_t leadBytes, count, wholeRows;
        bool magicSoFar;
    };
    // The count is given only once all 14 lead bytes are there and the magic matches. With 21
    // bytes, (21 - 14) / 5 gives one whole row and the 2 bytes over are left out; all 29 bytes
    // have room for three rows, but the count of 2 limits them.
    const Case cases[] = {
        {"", 0, 0, 0, true},
        {"Quimb", 5, 0, 0, true},
        {"QuimbX", 6, 0, 0, false},
        {std::string("QUIMBELDAT\0\0\2\0", 14), 14, 0, 0, false},
        {example.substr(0, 13), 13, 0, 0, true},
        {example.substr(0, 14), 14, 2, 0, true},
        {example.substr(0, 21), 14, 2, 1, true},
        {example.substr(0, 24), 14, 2, 2, true},
        {example, 14, 2, 2, true},
    };
    for (const auto& c : cases) {
        const auto fields =
            dat::parseHeaderFields(reinterpret_cast<const unsigned char*>(c.block.data()), c.block.size());
        const std::string what = "block of " + std::to_string(c.block.size()) + " bytes";
        EXPECT_EQ(fields.leadBytes, c.leadBytes) << what;
        EXPECT_EQ(fields.magicSoFar, c.magicSoFar) << what;
        EXPECT_EQ(fields.count, c.count) << what;
        EXPECT_EQ(fields.wholeRows, c.wholeRows) << what;
    }
    // Row 1 starts at 14 + 5 = 19; the pointer passed is the start of the header, not of the
    // table.
    const auto row = dat::parseRow(reinterpret_cast<const unsigned char*>(example.data()), 1);
    EXPECT_EQ(row.code, 3);
    EXPECT_EQ(row.offset, 27);
    // A row whose offset has the top bit set is a negative offset, as the layout rules read it.
    const std::string negative = std::string("QuimbelDAT\0\0\1\0\4\xFF\xFF\xFF\xFF", 19);
    EXPECT_EQ(dat::parseHeader(negative, {}).rows.at(0).offset, -1);
}

TEST(DatFormat, TypeCodesAndTexts) {
    // Matching is exact in letter case, and a text that is not known gives code 0.
    const std::pair<const char*, int> cases[] = {{"---", 0}, {"PCX", 1}, {"BMP", 2}, {"MID", 3},
                                                 {"WAV", 4}, {"bmp", 0}, {"Wav", 0}, {"", 0}};
    for (const auto& [text, code] : cases) EXPECT_EQ(dat::typeCodeForText(text), code) << text;
    for (int code = 0; code < 5; ++code)
        EXPECT_EQ(dat::typeCodeForText(dat::typeTextForCode(static_cast<std::uint8_t>(code))), code);
    // Codes above 4 share the text of code 0, so such a code cannot be recovered from its text.
    EXPECT_EQ(dat::typeTextForCode(5), "---");
    EXPECT_EQ(dat::typeTextForCode(255), "---");
}

TEST(DatFormat, IdentifierAndTypeOfAnAddedFile) {
    struct Case {
        const char* path;
        const char* identifier;
        const char* type;
    };
    // Dots become underscores and only ASCII letters are raised, so ç and ã keep their lower-case
    // bytes. The type looks at the file name's last extension in any letter case, and a dot in a
    // folder name plays no part.
    const Case cases[] = {
        {"/Jogos/Sons/Tiro.wav", "TIRO_WAV", "WAV"},
        {"/img/logo.BMP", "LOGO_BMP", "BMP"},
        {"/img/Foto.Final.Bmp", "FOTO_FINAL_BMP", "BMP"},
        {"/dados/LEIAME", "LEIAME", "---"},
        {"/dados.old/leiame", "LEIAME", "---"},
        {"/x/musica.midi", "MUSICA_MIDI", "---"},
        {"/x/a b.pcx", "A B_PCX", "PCX"},
        {"/x/a\xC3\xA7\xC3\xA3o.wav", "A\xE7\xE3O_WAV",
         "WAV"},  // ação.wav in UTF-8 → AçãO_WAV in Windows-1252
        {"/x/.bmp", "_BMP", "BMP"},
        {"/x/capa.Pcx", "CAPA_PCX", "PCX"},
        {"/x/back\\slash.mid", "BACK\\SLASH_MID", "MID"},         // "\" is an ordinary character here
        {"/x/linha\nquebrada.bmp", "LINHA?QUEBRADA_BMP", "BMP"},  // would split the listing
        {"/x/\xE6\x97\xA5.wav", "?_WAV", "WAV"},                  // no Windows-1252 character
        {"/x/\xFF\xFE.wav", "??_WAV", "WAV"},                     // no valid UTF-8
        {"/x/pre\xE2\x82\xAC.wav", "PRE\x80_WAV", "WAV"},         // € is 0x80
        {"relativo.wav", "RELATIVO_WAV", "WAV"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dat::identifierFor(c.path), c.identifier) << c.path;
        EXPECT_EQ(dat::typeTextFor(c.path), c.type) << c.path;
    }
}

TEST(DatFormat, ListingPathCutsAtTheFileNamesLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/JOGO/DADOS.DAT", "/JOGO/DADOS.inc"},
        {"/JOGO/FASE.1.DAT", "/JOGO/FASE.1.inc"},
        {"/V1.0/DADOS", "/V1.0/DADOS.inc"},  // a dotted folder no longer moves the listing
        {"/JOGO/DADOS", "/JOGO/DADOS.inc"},  // nor does a name without a dot
        {"/home/joao.silva/.jogo/a.dat", "/home/joao.silva/.jogo/a.inc"},
        {"DADOS.DAT", "DADOS.inc"},
        {"/x/.dat", "/x/.inc"},
        {"/x/dados.", "/x/dados.inc"},
        {"/x/dados.inc", "/x/dados.inc"},
    };
    for (const auto& [archive, listing] : cases) EXPECT_EQ(dat::listingPathFor(archive), listing) << archive;
}
