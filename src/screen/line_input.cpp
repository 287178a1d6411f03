#include "screen/line_input.hpp"

#include "screen/errors.hpp"
#include "screen/keyboard.hpp"
#include "screen/number_rules.hpp"
#include "screen/text_output.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace screen {

namespace {

constexpr std::size_t longest_line = 255;
constexpr int poll_interval_ms = 10;

constexpr char key_bell = 7;
constexpr char key_backspace = 8;
constexpr char key_tab = 9;
constexpr char key_enter = 13;

// Codes that would move the cursor, start a line or clear the screen if printed.
bool ignored_control(char c) {
    switch (c) {
    case 10:
    case 11:
    case 12:
    case 28:
    case 29:
    case 30:
    case 31:
        return true;
    default:
        return false;
    }
}

// One call of the line input: the line typed so far and everything it needs to put the page
// back the way it was before a dropped character.
class line_editor {
  public:
    line_editor(runtime& rt, screen_page& page, std::vector<std::uint8_t>& saved, screen_page& work,
                float* target)
        : rt(rt), page(page), saved(saved), work(work), target(target), saved_row(page.cursor_row),
          saved_column(page.cursor_column), saved_wrap(page.pending_wrap) {}

    // Returns false when the call has to end at once because the run is being stopped.
    bool run(bool line_end) {
        store(0);
        check();
        for (;;) {
            char key = 0;
            if (!wait_for_key(key)) return false;
            if (key == key_enter) {
                if (line_end) print_text(rt, page, {}, true);
                return true;
            }
            handle(key);
            check();
        }
    }

  private:
    bool wait_for_key(char& key) {
        for (;;) {
            if (!cursor_shown) toggle_cursor();
            text k;
            if (blanks_to_insert > 0) {
                --blanks_to_insert;
                k.assign(1, ' ');
            } else {
                rt.platform.sleep_ms(poll_interval_ms);
                k = read_key(rt);
            }
            if (rt.stop_flag.load() != 0) return false; // the cursor stays as it is
            if (k.size() == 1) {
                key = k[0];
                break;
            }
        }
        toggle_cursor();
        return true;
    }

    void handle(char key) {
        if (key == key_backspace) {
            if (line.empty()) return;
            line.pop_back();
            redraw();
            return;
        }
        if (key == key_tab) {
            blanks_to_insert = 8 - static_cast<int>(line.size() % 8);
            return;
        }
        if (key == key_bell) {
            print_text(rt, page, text(1, key_bell), false);
            return;
        }
        if (ignored_control(key)) return;
        if (line.size() >= longest_line) return;
        line += key;
        print_text(rt, page, text(1, key), false);
    }

    // Drops characters from the end until the line is a number or the beginning of one; since
    // the line was valid before the last key, this drops at most the character just typed.
    void check() {
        for (;;) {
            const line_verdict verdict = check_number_line(line);
            if (verdict.valid) {
                store(verdict.value);
                return;
            }
            if (line.empty()) return;
            line.pop_back();
            redraw();
        }
    }

    void store(float value) {
        if (target) *target = value;
    }

    // The cell at the text cursor; with a pending wrap that is the one in column 80.
    void toggle_cursor() {
        cursor_shown = !cursor_shown;
        const int column = page.pending_wrap ? text_columns : page.cursor_column;
        const int left = (column - 1) * cell_width;
        const int top = (page.cursor_row - 1) * cell_height;
        if (left < 0 || top < 0 || left + cell_width > page.width ||
            top + cell_height > page.height)
            return;
        const auto mask = static_cast<std::uint8_t>(page.foreground);
        for (int y = top; y < top + cell_height; ++y)
            for (int x = left; x < left + cell_width; ++x)
                page.at(x, y) ^= mask;
    }

    // Composes the line on the work page from the page as the call found it, then puts the
    // result on the page in one copy, so the page never shows the line missing.
    void redraw() {
        std::copy(saved.begin(), saved.end(), work.pixels.begin());
        work.cursor_row = saved_row;
        work.cursor_column = saved_column;
        work.pending_wrap = saved_wrap;
        for (char c : line)
            print_text(rt, work, text(1, c), false);
        std::copy(work.pixels.begin(), work.pixels.end(), page.pixels.begin());
        page.cursor_row = work.cursor_row;
        page.cursor_column = work.cursor_column;
        page.pending_wrap = work.pending_wrap;
    }

    runtime& rt;
    screen_page& page;
    std::vector<std::uint8_t>& saved;
    screen_page& work;
    float* target;
    const std::int16_t saved_row;
    const std::int16_t saved_column;
    const std::uint8_t saved_wrap;
    std::string line;
    bool cursor_shown = false;
    int blanks_to_insert = 0;
};

} // namespace

void input_values(runtime& rt, std::span<const input_target> targets, bool line_end) {
    if (rt.pending_error.load() != 0) return;
    screen_page& page = *rt.active;

    std::vector<std::uint8_t> saved;
    screen_page work;
    std::int32_t failed_copy = 0;
    try {
        saved = page.pixels;
    } catch (const std::bad_alloc&) {
        failed_copy = error_saved_page_copy;
    }
    if (failed_copy == 0) {
        try {
            work = page;
        } catch (const std::bad_alloc&) {
            failed_copy = error_work_page_copy;
        }
    }
    if (failed_copy != 0) {
        raise_error(rt, failed_copy); // critical: does not come back
        return;
    }

    // The calculator reads one single-precision value; other kinds of target are not read.
    float* target = nullptr;
    if (!targets.empty() && targets[0].descriptor == single_descriptor) target = targets[0].single;

    line_editor editor(rt, page, saved, work, target);
    editor.run(line_end);
}

} // namespace screen
