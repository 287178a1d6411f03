#pragma once
#include <cstdint>

namespace screen {
// The code-page-437 console font, 16 rows of 8 pixels per glyph (bit 7 is the leftmost pixel).
// A mode 9 text cell shows rows 1 to 14 of it.
extern const std::uint8_t font_8x16[256][16];
constexpr int font_first_cell_row = 1;
} // namespace screen
