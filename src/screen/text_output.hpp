#pragma once
#include "screen/runtime.hpp"
#include "screen/text.hpp"

#include <cstdint>

namespace screen {

// `passed` masks: bit 0 is the first optional argument, bit 1 the second, and so on.
void set_screen_mode(runtime& rt, std::int32_t mode, std::uint32_t passed);
void set_text_colour(runtime& rt, std::uint32_t colour, std::uint32_t background,
                     std::uint32_t border, std::uint32_t passed);
void clear_screen(runtime& rt, std::int32_t kind, std::int32_t fill, std::uint32_t passed);
void locate_cursor(runtime& rt, std::int32_t row, std::int32_t column, std::uint32_t passed);
void print_text(runtime& rt, const text& t, bool newline);
// The same on a page other than the active one (the line input composes its line on its own).
void print_text(runtime& rt, screen_page& page, const text& t, bool newline);
void wrap_before_print(runtime& rt, const text& t);
void new_line(runtime& rt);
void draw_glyph(runtime& rt, std::uint32_t code);
text skip_columns(runtime& rt, std::int32_t count);
text char_to_string(runtime& rt, std::int32_t code);
text repeat_char(std::int32_t count, std::int32_t code);
void set_text_viewport(runtime& rt, std::int32_t first, std::int32_t last, std::uint32_t passed);

} // namespace screen
