#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace screen {

constexpr int page_width = 640;
constexpr int page_height = 350;
constexpr int cell_width = 8;
constexpr int cell_height = 14;
constexpr int text_columns = page_width / cell_width; // 80
constexpr int text_rows = page_height / cell_height;  // 25

// 32-bit colour: alpha, red, green, blue, 8 bits each, alpha in the top byte.
using argb = std::uint32_t;

struct graphics_point {
    float x = 0;
    float y = 0;
};

struct screen_page {
    int mode = 0; // 0: the runtime's initial text screen, 9: the calculator's 640 x 350 page
    int width = page_width;
    int height = page_height;
    std::vector<std::uint8_t> pixels; // one palette index per pixel, row by row from the top left
    std::array<argb, 16> palette{};
    std::uint32_t foreground = 15;
    std::uint32_t background_index = 0;
    std::int16_t cursor_row = 1;
    std::int16_t cursor_column = 1;
    std::int16_t viewport_top = 1;
    std::int16_t viewport_bottom = 24;
    std::uint8_t pending_wrap = 0;
    graphics_point graphics_cursor{320, 175};

    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// EGA colour numbers 0-63 as 32-bit colours.
argb ega_colour(unsigned number);
// The 16-entry default palette of mode 9.
std::array<argb, 16> mode9_default_palette();
// The page of mode 9 as a freshly selected mode leaves it.
screen_page make_mode9_page();
// The runtime's initial 80 x 25 text screen, shown until the calculator selects mode 9.
screen_page make_initial_text_screen();

} // namespace screen
