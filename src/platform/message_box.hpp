#pragma once
// Message boxes of our own under X11: drawn with the program's font, on their own connection,
// shown and answered on the thread that raises them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class box_kind { yes_no, ok };
enum class box_result { yes, no, ok, not_shown };

struct box_rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

struct box_layout {
    int width = 0;
    int height = 0;
    std::vector<std::string> lines; // the message split at line feeds
    int text_left = 0;
    int text_top = 0;
    std::vector<std::string> labels; // button labels, left to right
    std::vector<box_rect> buttons;
};

constexpr int box_line_height = 18; // 16 rows of glyph and 2 of space
constexpr std::uint32_t box_paper = 0xFFFFFF;
constexpr std::uint32_t box_ink = 0x000000;
constexpr std::uint32_t box_strip = 0xF0F0F0;
constexpr std::uint32_t box_button_face = 0xE1E1E1;
constexpr std::uint32_t box_button_edge = 0xADADAD;
constexpr std::uint32_t box_focus_edge = 0x0078D7;

box_layout lay_out_box(box_kind kind, std::string_view message);
// The pixel value of an 0xRRGGBB colour on a true-colour visual with these channel masks (each a
// run of bits), every channel scaled to its own width and rounded.
unsigned long pixel_value(std::uint32_t rgb, unsigned long red_mask, unsigned long green_mask,
                          unsigned long blue_mask);
// The box's pixels as 0xRRGGBB, row by row; `focused` is the index of the focused button.
std::vector<std::uint32_t> draw_box(const box_layout& layout, int focused);

// What a key does in a box: choose a button, move the focus, or nothing.
struct box_key_effect {
    int choose = -1; // the index of the chosen button, -1 for none
    int focus = -1;  // the new focused button, -1 for unchanged
};
enum class box_key {
    enter,
    space,
    escape,
    tab,
    back_tab,
    left,
    right,
    up,
    down,
    letter_y,
    letter_n,
    other
};
box_key_effect box_key_press(box_kind kind, box_key key, int focused);

// Shows the box above `owner` (an X window id, 0 for none) and waits for the answer, on the
// screen's own visual when it is TrueColor or DirectColor, else on the deepest such visual of the
// screen. A box that cannot be shown gives not_shown, after a line on stderr.
box_result show_box(box_kind kind, std::string_view caption, std::string_view message,
                    unsigned long owner);

} // namespace platform
