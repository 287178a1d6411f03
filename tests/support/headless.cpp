/*
 * Drives one calculator run on its own thread from a script of keys, and turns the pixels of a
 * page back into text and colours. The program thread takes the script entries off itself inside
 * sleep_ms, and the script has no lock, so it has to be complete before start. The run leaves the
 * calculator by an exception, which run_calculator turns into an outcome; finish picks that up
 * under a mutex and joins the thread. Page, boxes and snapshots are to be read after that join.
 */
#include "headless.hpp"

#include "screen/errors.hpp"
#include "screen/font.hpp"
#include "screen/keyboard.hpp"
#include "screen/page.hpp"

#include <png.h>

#include <cstdio>
#include <set>

namespace headless {

// A poll counts only if the ring is empty and its head stands where the last poll saw it, so a key
// that came and went between two polls also resets the count. With 3 polls before waiting, two
// quiet polls give false, the third gives true and the count is back at 0.
bool empty_ring_watch::waiting(const screen::runtime& rt) {
    const std::uint16_t head = rt.keys.head.load();
    if (head != last_head_ || !screen::ring_empty(rt.keys)) {
        last_head_ = head;
        idle_polls_ = 0;
        return false;
    }
    if (++idle_polls_ < polls_before_waiting_) return false;
    idle_polls_ = 0;
    return true;
}

void scripted_platform::sleep_ms(int ms) {
    ++sleeps;
    // A sleep of 0 still gives up the processor, so a polling program does not starve the test
    // thread.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        std::this_thread::yield();
    // A paused program is not waiting for a key.
    if (!rt || script.empty() || rt->pause_flag.load() != 0) return;
    if (!idle.waiting(*rt)) return;
    // The watch has just restarted its count, so the entry after this one needs a full row of
    // quiet polls again.
    const script_entry entry = script.front();
    script.pop_front();
    if (entry.what == script_entry::kind::stop) {
        screen::request_stop(*rt);
        return;
    }
    if (entry.what == script_entry::kind::snapshot) {
        // Copied on the program thread while it sits in its sleep, so the calculator cannot be
        // drawing at the same moment.
        snapshots.push_back(*rt->active);
        return;
    }
    screen::push_key(rt->keys, entry.character, entry.scan_code);
    // Follows the with_next marks: "\r\r" from type_together has the mark on its first key only,
    // so both go in during this one sleep. The last key never carries it, which keeps the chain
    // from swallowing a snapshot or stop entry.
    for (bool more = entry.with_next; more && !script.empty();) {
        const script_entry next = script.front();
        script.pop_front();
        screen::push_key(rt->keys, next.character, next.scan_code);
        more = next.with_next;
    }
}

screen::box_answer recording_platform::ask_yes_no(std::string_view caption,
                                                  std::string_view message) {
    boxes.push_back({std::string(caption), std::string(message), true});
    if (answers.empty()) return screen::box_answer::yes;
    const screen::box_answer a = answers.front();
    answers.pop_front();
    return a;
}

void recording_platform::show_ok(std::string_view caption, std::string_view message) {
    boxes.push_back({std::string(caption), std::string(message), false});
}

// Each row string lists its keys in scan code order, so a code is the row's first code plus the
// position: 'e' is at position 2 of row2 and gives 0x12. Capitals share the code of their small
// letter, and a character found nowhere gives 0.
std::uint8_t scan_code_of(char c) {
    static const std::string row1 = "1234567890-=";
    static const std::string row2 = "qwertyuiop[]";
    static const std::string row3 = "asdfghjkl;'`";
    static const std::string row4 = "\\zxcvbnm,./";
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (c == '\r') return 0x1C;
    if (c == '\b') return 0x0E;
    if (c == '\t') return 0x0F;
    if (c == '\x1b') return 0x01;
    if (c == ' ') return 0x39;
    if (auto p = row1.find(lower); p != std::string::npos)
        return static_cast<std::uint8_t>(0x02 + p);
    if (auto p = row2.find(lower); p != std::string::npos)
        return static_cast<std::uint8_t>(0x10 + p);
    if (auto p = row3.find(lower); p != std::string::npos)
        return static_cast<std::uint8_t>(0x1E + p);
    if (auto p = row4.find(lower); p != std::string::npos)
        return static_cast<std::uint8_t>(0x2B + p);
    // A shifted character has the code of the key it sits on: '(' is at position 8 here and '9' at
    // position 8 of row1, so both give 0x0A.
    static const std::string shifted1 = "!@#$%^&*()_+";
    if (auto p = shifted1.find(c); p != std::string::npos)
        return static_cast<std::uint8_t>(0x02 + p);
    if (c == '"') return 0x28;
    return 0;
}

run::run() {
    // rt is built from the platform, so the pointer back can be set only now that both exist.
    platform.rt = &rt;
}

run::~run() {
    // True only for a run that was started and not finished. Destroying a std::thread that is
    // still joinable would terminate the test program.
    if (program.joinable()) {
        screen::request_stop(rt);
        program.join();
    }
}

void run::type_ahead(std::string_view keys) {
    for (char c : keys)
        screen::push_key(rt.keys, static_cast<std::uint8_t>(c), scan_code_of(c));
}

void run::type(std::string_view keys) {
    for (char c : keys)
        key(static_cast<std::uint8_t>(c), scan_code_of(c));
}

void run::key(std::uint8_t character, std::uint8_t scan_code) {
    platform.script.push_back({script_entry::kind::key, character, scan_code});
}

void run::type_together(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char c = keys[i];
        // All but the last key are marked, so the group ends here whatever is queued next.
        platform.script.push_back({script_entry::kind::key, static_cast<std::uint8_t>(c),
                                   scan_code_of(c), i + 1 < keys.size()});
    }
}

void run::snapshot() {
    platform.script.push_back({script_entry::kind::snapshot});
}

void run::stop() {
    platform.script.push_back({script_entry::kind::stop});
}

// Writes exit_status only when the process would have ended; otherwise the caller's value stays.
// Exceptions of other types pass through, which run_key_stream relies on for its runaway.
outcome run_calculator(screen::runtime& rt, const calculator::hooks& h, int& exit_status) {
    try {
        calculator::calculator_main(rt, h);
    } catch (const program_parked&) {
        return outcome::parked;
    } catch (const process_ended& e) {
        exit_status = e.status;
        return outcome::process_ended;
    }
    return outcome::returned;
}

void run::start(calculator::hooks h) {
    // Kept in a member because the thread goes on using the hooks after start has returned.
    hooks_ = std::move(h);
    program = std::thread([this] {
        const outcome o = run_calculator(rt, *hooks_, exit_status);
        // Stores the outcome and done under one lock, so finish cannot see done without its
        // result.
        std::lock_guard lock(done_mutex);
        result = o;
        done = true;
    });
}

outcome run::finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            // The inner block lets go of the mutex before the sleep; the program thread needs it
            // to report.
            std::lock_guard lock(done_mutex);
            if (done) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            screen::request_stop(rt);
            program.join();
            // Replaces the outcome that the stopped program has just stored, so a run that had to
            // be stopped cannot pass for one that parked in time.
            result = outcome::timed_out;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // done is set shortly before the thread function returns, so the join is still needed.
    program.join();
    return result;
}

namespace {

// Compares ink only, whatever its colour, and exactly: a stray pixel fails as much as a missing
// one. Bit 0x80 is the leftmost pixel of a glyph row.
bool cell_matches(const screen::screen_page& page, int row, int column, std::uint8_t code) {
    const std::uint8_t* glyph = screen::font_8x16[code] + screen::font_first_cell_row;
    for (int r = 0; r < screen::cell_height; ++r)
        for (int c = 0; c < screen::cell_width; ++c) {
            const bool ink = page.at((column - 1) * screen::cell_width + c,
                                     (row - 1) * screen::cell_height + r) != 0;
            if (ink != ((glyph[r] & (0x80 >> c)) != 0)) return false;
        }
    return true;
}

} // namespace

// Text crossed by a line of another colour gives -1. A line in the text's own colour goes
// unnoticed here and shows up only when no glyph matches in cell_char.
int cell_colour(const screen::screen_page& page, int row, int column) {
    std::set<int> colours;
    for (int r = 0; r < screen::cell_height; ++r)
        for (int c = 0; c < screen::cell_width; ++c) {
            const int p =
                page.at((column - 1) * screen::cell_width + c, (row - 1) * screen::cell_height + r);
            if (p != 0) colours.insert(p);
        }
    if (colours.empty()) return 0;
    if (colours.size() > 1) return -1;
    return *colours.begin();
}

char cell_char(const screen::screen_page& page, int row, int column) {
    if (cell_colour(page, row, column) < 0) return '?';
    // Printable characters first, so a blank cell reads as a blank and not as code 0.
    for (int code = 32; code < 127; ++code)
        if (cell_matches(page, row, column, static_cast<std::uint8_t>(code)))
            return static_cast<char>(code);
    // Where two codes share a picture the first one tried wins, so the order of these loops
    // decides what a test reads.
    for (int code = 127; code < 256; ++code)
        if (cell_matches(page, row, column, static_cast<std::uint8_t>(code)))
            return static_cast<char>(code);
    for (int code = 1; code < 32; ++code)
        if (cell_matches(page, row, column, static_cast<std::uint8_t>(code)))
            return static_cast<char>(code);
    return '?';
}

std::string row_text(const screen::screen_page& page, int row) {
    std::string s;
    for (int column = 1; column <= screen::text_columns; ++column)
        s += cell_char(page, row, column);
    return s;
}

std::string columns(const screen::screen_page& page, int row, int first, int last) {
    // Columns 65 to 75 become substr(64, 11). A last beyond the row is cut off, while a first more
    // than one past its end throws.
    return row_text(page, row).substr(static_cast<std::size_t>(first - 1),
                                      static_cast<std::size_t>(last - first + 1));
}

bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint32_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so failures in the calls below also
    // end in this clean-up. It copes with either pointer being null.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = rgb[static_cast<std::size_t>(y) * width + x];
            // The cast keeps the low byte, which drops anything above the red: 0xFF112233 is
            // written as 0x11, 0x22, 0x33.
            row[x * 3] = static_cast<png_byte>(c >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes and can fail, so its result decides.
    return std::fclose(f) == 0;
}

bool write_png(const screen::screen_page& page, const std::string& path) {
    std::vector<std::uint32_t> rgb(page.pixels.size());
    // The mask keeps the lookup within 16 colours: a pixel of 17 would take entry 1.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = page.palette[page.pixels[i] & 15];
    return write_rgb_png(path, page.width, page.height, rgb);
}

} // namespace headless
