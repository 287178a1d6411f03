/*
 * Carries out the text statements of the screen runtime by editing a screen_page in memory:
 * cursor, text viewport, colours and palette-index pixels. The statements that check for it do
 * nothing while pending_error is set, and those that validate their arguments do so before they
 * change the page. Printed text goes through print_text, which draws each glyph at the cursor,
 * advances it and leaves line breaks and scrolling to new_line_on. A row filled to its last column
 * may leave pending_wrap set, which the next print, cursor move or viewport change settles.
 */
#include "screen/text_output.hpp"

#include "screen/errors.hpp"
#include "screen/font.hpp"

#include <algorithm>
#include <cstring>

namespace screen {

namespace {

bool error_pending(const runtime& rt) {
    return rt.pending_error.load() != 0;
}

// Bit n of a `passed` mask says that the statement's optional argument n, counted from 0, was
// given.
constexpr std::uint32_t bit(int n) {
    return 1u << n;
}

} // namespace

void set_screen_mode(runtime& rt, std::int32_t mode, std::uint32_t passed) {
    if (error_pending(rt) || !(passed & bit(0))) return;
    if ((mode >= 3 && mode <= 6) || mode > 13) {
        raise_illegal_function_call(rt);
        return;
    }
    if (mode != 9) return; // other modes are not part of this program
    if (rt.page.mode == 9) return;

    // Keep build_frame off the page while it is replaced.
    bool handed_over = false;
    if (rt.threads_started.load()) {
        int idle = 0;
        // The request goes from 0 to 1 here, and the loop yields until the other side answers 2.
        // The page may be replaced only then, and storing 0 at the end releases the other side.
        rt.mode_change_request.compare_exchange_strong(idle, 1);
        while (rt.mode_change_request.load() != 2)
            rt.platform.sleep_ms(0);
        handed_over = true;
    }
    rt.last_frame_valid.store(false);
    rt.page = make_mode9_page();
    rt.active = &rt.page;
    if (handed_over) rt.mode_change_request.store(0);
}

void set_text_colour(runtime& rt, std::uint32_t colour, std::uint32_t background,
                     std::uint32_t border, std::uint32_t passed) {
    if (error_pending(rt) || passed == 0) return;
    // A given border is an error whatever its value.
    if ((passed & bit(2)) || ((passed & bit(0)) && colour > 15) ||
        ((passed & bit(1)) && background > 63)) {
        raise_illegal_function_call(rt);
        return;
    }
    (void)border;
    screen_page& page = *rt.active;
    if (passed & bit(0)) page.foreground = colour;
    // The background is changed through palette entry 0, so pixels already drawn with index 0
    // change colour without being rewritten.
    if (passed & bit(1)) page.palette[0] = ega_colour(background);
}

void clear_screen(runtime& rt, std::int32_t kind, std::int32_t fill, std::uint32_t passed) {
    if (error_pending(rt)) return;
    // Both arguments are only checked: the whole page is cleared whatever they hold. The unsigned
    // cast also turns a negative fill into a value above 15.
    if (((passed & bit(0)) && (kind < 0 || kind > 2)) ||
        ((passed & bit(1)) && static_cast<std::uint32_t>(fill) > 15)) {
        raise_illegal_function_call(rt);
        return;
    }
    screen_page& page = *rt.active;
    page.cursor_row = page.viewport_top;
    page.cursor_column = 1;
    std::fill(page.pixels.begin(), page.pixels.end(),
              static_cast<std::uint8_t>(page.background_index));
    page.graphics_cursor = {static_cast<float>(page.width / 2),
                            static_cast<float>(page.height / 2)};
}

void locate_cursor(runtime& rt, std::int32_t row, std::int32_t column, std::uint32_t passed) {
    if (error_pending(rt)) return;
    screen_page& page = *rt.active;
    const bool row_given = passed & bit(0);
    const bool column_given = passed & bit(1);
    // Row 25 is accepted even below the viewport: with the viewport at rows 1 to 24, the cursor
    // can still be put on row 25.
    if ((row_given &&
         (row < page.viewport_top || (row != text_rows && row > page.viewport_bottom))) ||
        (column_given && (column < 1 || column > text_columns))) {
        raise_illegal_function_call(rt);
        return;
    }
    if (row_given) page.cursor_row = static_cast<std::int16_t>(row);
    if (column_given) page.cursor_column = static_cast<std::int16_t>(column);
    // Without this, the next print would first move down a line from the position just set.
    page.pending_wrap = 0;
}

namespace {

// Moves to the start of the next row. From the viewport's last row, or from row 25 below it, the
// viewport scrolls and the cursor lands on its last row.
void new_line_on(screen_page& page) {
    page.cursor_row += 1;
    page.cursor_column = 1;
    if (page.cursor_row <= page.viewport_bottom) return;

    // Scroll the viewport one text row up and free its last row.
    const std::size_t row_bytes = static_cast<std::size_t>(page.width) * cell_height;
    std::uint8_t* top = &page.at(0, (page.viewport_top - 1) * cell_height);
    const std::size_t moved_rows =
        static_cast<std::size_t>(page.viewport_bottom - page.viewport_top);
    // Source and destination overlap, hence memmove. With rows 1 to 24, 23 rows of 640 * 14 = 8960
    // bytes move up.
    std::memmove(top, top + row_bytes, moved_rows * row_bytes);
    std::uint8_t* last = &page.at(0, (page.viewport_bottom - 1) * cell_height);
    std::memset(last, static_cast<int>(page.background_index), row_bytes);
    page.cursor_row = page.viewport_bottom;
}

// Overwrites the whole cell at the cursor, paper included, and leaves the cursor where it is. The
// cursor must lie on the page, since at() checks no bounds.
void draw_glyph_on(screen_page& page, std::uint32_t code) {
    const std::uint8_t* glyph = font_8x16[code & 0xFF] + font_first_cell_row;
    const int left = (page.cursor_column - 1) * cell_width;
    const int top = (page.cursor_row - 1) * cell_height;
    const auto ink = static_cast<std::uint8_t>(page.foreground);
    const auto paper = static_cast<std::uint8_t>(page.background_index);
    for (int r = 0; r < cell_height; ++r) {
        std::uint8_t* row = &page.at(left, top + r);
        for (int c = 0; c < cell_width; ++c)
            row[c] = (glyph[r] & (0x80 >> c)) ? ink : paper;
    }
}

} // namespace

void new_line(runtime& rt) {
    new_line_on(*rt.active);
}

void draw_glyph(runtime& rt, std::uint32_t code) {
    draw_glyph_on(*rt.active, code);
}

void print_text(runtime& rt, const text& t, bool newline) {
    print_text(rt, *rt.active, t, newline);
}

void print_text(runtime& rt, screen_page& page, const text& t, bool newline) {
    if (error_pending(rt)) return;
    if (page.pending_wrap) {
        // With an empty text and a newline, only the flag is dropped: the newline at the end of
        // the function makes the single line break.
        if (!t.empty()) {
            page.pending_wrap = 0;
            new_line_on(page);
        } else if (newline) {
            page.pending_wrap = 0;
        }
    }
    bool newline_made = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        newline_made = false;
        const auto code = static_cast<std::uint8_t>(t[i]);
        if (code == 7) {
            rt.platform.sleep_ms(250);
            continue;
        }
        // Each of the two codes breaks the line, so a CR LF pair moves down two rows.
        if (code == 10 || code == 13) {
            new_line_on(page);
            continue;
        }
        draw_glyph_on(page, code);
        page.cursor_column += 1;
        if (page.cursor_column == text_columns + 1) {
            // A text that ends exactly in column 80 without a newline keeps the cursor there, so
            // filling the last row does not scroll yet.
            if (i + 1 == t.size() && !newline) {
                page.cursor_column = text_columns;
                page.pending_wrap = 1;
            } else {
                new_line_on(page);
                // Keeps 80 characters printed from column 1 with a newline from leaving an empty
                // row behind them.
                newline_made = true;
            }
        }
    }
    if (newline && !newline_made) new_line_on(page);
}

void wrap_before_print(runtime& rt, const text& t) {
    screen_page& page = *rt.active;
    if (page.pending_wrap || page.cursor_column == 1) return;
    const int width = static_cast<int>(t.size()) * cell_width;
    // At column 75, six characters end at 592 + 48 = 640 and stay, while seven would reach 648 and
    // go to a new line.
    if ((page.cursor_column - 1) * cell_width + width > page.width) new_line(rt);
}

// Returns the skip as text to print and does not move the cursor. Negative counts give an empty
// text, and whole rows drop out: 85 skips 5.
text skip_columns(runtime& rt, std::int32_t count) {
    if (error_pending(rt)) return {};
    if (count < -32768 || count > 32767) {
        raise_error(rt, error_out_of_memory);
        return {};
    }
    if (count < 0) count = 0;
    const std::int32_t cells_left = text_columns - rt.active->cursor_column + 1;
    count %= text_columns;
    if (count <= cells_left) return text(static_cast<std::size_t>(count), ' ');
    // The carriage return acts as a line break in print_text. At column 78 three cells are left,
    // so a count of 5 gives the break and two spaces.
    return "\r" + text(static_cast<std::size_t>(count - cells_left), ' ');
}

text char_to_string(runtime& rt, std::int32_t code) {
    if (code < 0 || code > 255) {
        raise_illegal_function_call(rt);
        return {};
    }
    return text(1, static_cast<char>(code));
}

// Only the low byte of the code is used: 321 repeats character 65.
text repeat_char(std::int32_t count, std::int32_t code) {
    if (count <= 0) return {};
    return text(static_cast<std::size_t>(count), static_cast<char>(code & 0xFF));
}

void set_text_viewport(runtime& rt, std::int32_t first, std::int32_t last, std::uint32_t passed) {
    if (error_pending(rt)) return;
    screen_page& page = *rt.active;
    if ((passed & bit(0)) && (passed & bit(1))) {
        if (!(1 <= first && first <= last && last <= text_rows)) {
            raise_illegal_function_call(rt);
            return;
        }
        page.viewport_top = static_cast<std::int16_t>(first);
        page.viewport_bottom = static_cast<std::int16_t>(last);
        page.cursor_row = static_cast<std::int16_t>(first);
    } else {
        // Unless both rows are given, the viewport becomes the full 25 rows.
        page.viewport_top = 1;
        page.viewport_bottom = text_rows;
        page.cursor_row = 1;
    }
    page.cursor_column = 1;
    page.pending_wrap = 0;
}

} // namespace screen
