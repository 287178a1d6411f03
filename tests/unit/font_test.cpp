/*
 * Checks the 8 x 16 font table by turning its bytes into strings of '#' and '.' that can be
 * compared with drawn shapes. cell_row reads one row of the 14-row cell from the table, and cell
 * builds the expected 14 rows for six double-line box glyphs. The remaining tests look at blank
 * codes over all 16 stored rows and at the letter A, which needs ink in more than five rows.
 */
#include "screen/font.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of a cell as a string of 8 characters, '#' for a set pixel.
std::string cell_row(std::uint8_t code, int row) {
    // The highest bit is the leftmost pixel, so 0x36 (00110110) reads as "..##.##.".
    const std::uint8_t bits = screen::font_8x16[code][screen::font_first_cell_row + row];
    std::string s;
    for (int c = 0; c < 8; ++c)
        s += (bits & (0x80 >> c)) ? '#' : '.';
    return s;
}

struct box_glyph {
    std::uint8_t code;
    std::vector<std::string> rows; // 14 rows of the 8 x 14 cell
};

std::vector<std::string> cell(const std::string& top4, const std::string& r4, const std::string& r5,
                              const std::string& r6, const std::string& rest) {
    // Four equal rows, three single ones and seven equal ones make up the 14.
    std::vector<std::string> rows(4, top4);
    rows.push_back(r4);
    rows.push_back(r5);
    rows.push_back(r6);
    for (int i = 0; i < 7; ++i)
        rows.push_back(rest);
    return rows;
}

const std::string empty = "........";
const std::string verticals = "..##.##.";

TEST(Font, DoubleLineBoxGlyphsHaveTheirShapes) {
    const box_glyph glyphs[] = {
        {205, cell(empty, "########", empty, "########", empty)},
        {186, cell(verticals, verticals, verticals, verticals, verticals)},
        {201, cell(empty, "..######", "..##....", "..##.###", verticals)},
        {187, cell(empty, "#######.", ".....##.", "####.##.", verticals)},
        {200, cell(verticals, "..##.###", "..##....", "..######", empty)},
        {188, cell(verticals, "####.##.", ".....##.", "#######.", empty)},
    };
    for (const box_glyph& g : glyphs)
        for (int r = 0; r < 14; ++r)
            EXPECT_EQ(cell_row(g.code, r), g.rows[r]) << "code " << int(g.code) << " row " << r;
}

TEST(Font, NulAndBlankAreEmpty) {
    for (std::uint8_t code : {std::uint8_t{0}, std::uint8_t{32}})
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(screen::font_8x16[code][r], 0) << int(code);
}

TEST(Font, LettersHaveInk) {
    int ink = 0;
    for (int r = 0; r < 14; ++r)
        ink += cell_row('A', r) != empty;
    EXPECT_GT(ink, 5);
}

} // namespace
