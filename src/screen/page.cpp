/*
 * Builds the two starting pages, the 640 x 350 one of mode 9 and the initial text screen, which
 * share one palette made from EGA colour numbers.
 */
#include "screen/page.hpp"

namespace screen {

// Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 in the same order. Number 20
// has bits 2 and 4 set and gives 0xFFAA5500.
argb ega_colour(unsigned number) {
    const unsigned blue = ((number & 1) ? 0xAA : 0) + ((number & 8) ? 0x55 : 0);
    const unsigned green = ((number & 2) ? 0xAA : 0) + ((number & 16) ? 0x55 : 0);
    const unsigned red = ((number & 4) ? 0xAA : 0) + ((number & 32) ? 0x55 : 0);
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

std::array<argb, 16> mode9_default_palette() {
    static constexpr unsigned ega_numbers[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                 56, 57, 58, 59, 60, 61, 62, 63};
    std::array<argb, 16> palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = ega_colour(ega_numbers[i]);
    return palette;
}

screen_page make_mode9_page() {
    screen_page page;
    page.mode = 9;
    page.width = page_width;
    page.height = page_height;
    page.pixels.assign(static_cast<std::size_t>(page_width) * page_height, 0);
    page.palette = mode9_default_palette();
    return page;
}

screen_page make_initial_text_screen() {
    // 80 x 25 cells of 8 x 16 pixels, blank.
    screen_page page;
    page.mode = 0;
    page.width = 640;
    page.height = 400;
    page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0);
    page.palette = mode9_default_palette();
    // Replaces the default of 15.
    page.foreground = 7;
    return page;
}

} // namespace screen
