#pragma once
// Runs the real calculator on the real screen runtime with a scripted keyboard and scripted
// answers to the message boxes, and reads the finished page back.
#include "calculator/calculator.hpp"
#include "screen/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace headless {

// Thrown on the program thread to leave it when it parks or the process would end.
struct program_parked {};
struct process_ended {
    int status;
};

struct box_call {
    std::string caption;
    std::string message;
    bool yes_no;
};

enum class outcome { running, parked, process_ended, returned, timed_out };

// One entry of the keyboard script.
struct script_entry {
    enum class kind { key, snapshot, stop } what = kind::key;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool with_next = false; // the next entry reaches the ring at the same moment
};

// What every headless platform shares: the boxes are recorded and answered from a list (Yes
// once it runs out), and parking or ending the process leaves the calculator by an exception.
class recording_platform : public screen::platform_services {
  public:
    screen::box_answer ask_yes_no(std::string_view caption, std::string_view message) override;
    void show_ok(std::string_view caption, std::string_view message) override;
    [[noreturn]] void end_process(int status) override { throw process_ended{status}; }
    [[noreturn]] void park_forever() override {
        if (on_park) on_park();
        throw program_parked{};
    }

    // Runs on the program thread as it parks, while the calculator's state still exists.
    std::function<void()> on_park;

    std::deque<screen::box_answer> answers;
    std::vector<box_call> boxes;
};

// Tells, poll by poll, when the program has found the ring empty often enough in a row to count
// as waiting for a key.
class empty_ring_watch {
  public:
    explicit empty_ring_watch(int polls_before_waiting)
        : polls_before_waiting_(polls_before_waiting) {}
    // True once the program waits; counting starts afresh after it.
    bool waiting(const screen::runtime& rt);
    void restart() { idle_polls_ = 0; }

  private:
    const int polls_before_waiting_;
    std::uint16_t last_head_ = 0;
    int idle_polls_ = 0;
};

// Real sleeps; the script is fed one entry at a time while the program waits for a key.
class scripted_platform : public recording_platform {
  public:
    void sleep_ms(int ms) override;

    screen::runtime* rt = nullptr;
    std::deque<script_entry> script;
    std::vector<screen::screen_page> snapshots;
    std::uint64_t sleeps = 0;

  private:
    empty_ring_watch idle{3};
};

// Runs the calculator on the calling thread until it parks, ends the process or returns.
outcome run_calculator(screen::runtime& rt, const calculator::hooks& h, int& exit_status);

// Scan codes of the keys the tests type.
std::uint8_t scan_code_of(char c);

class run {
  public:
    run();
    ~run();
    run(const run&) = delete;
    run& operator=(const run&) = delete;

    // Keys already in the ring when the run starts.
    void type_ahead(std::string_view keys);
    // Keys fed one at a time, each once the program waits for a key with the ring empty.
    // '\r' is Enter, '\b' Backspace, '\t' Tab, '\x1b' Esc.
    void type(std::string_view keys);
    void key(std::uint8_t character, std::uint8_t scan_code);
    // Keys that reach the ring together, as when typed faster than the program reads.
    void type_together(std::string_view keys);
    // Copies the page the next time the program waits for a key.
    void snapshot();
    // Asks the program to stop, as closing the window does, the next time it waits for a key.
    void stop();
    void answer(screen::box_answer a) { platform.answers.push_back(a); }

    void start(calculator::hooks h = {});
    // Waits for the program thread to leave the calculator.
    outcome finish(std::chrono::milliseconds limit = std::chrono::seconds(20));

    scripted_platform platform;
    screen::runtime rt{platform};
    outcome result = outcome::running;
    int exit_status = -1;

  private:
    std::thread program;
    std::optional<calculator::hooks> hooks_;
    std::mutex done_mutex;
    bool done = false;
};

// Reading a page back.
// The character in a text cell (1-based row and column), decoded from its pixels; '?' when the
// cell holds no glyph of the font (a drawing crosses it).
char cell_char(const screen::screen_page& page, int row, int column);
// The colour of the glyph pixels in a cell, 0 for a blank cell, -1 when it holds several.
int cell_colour(const screen::screen_page& page, int row, int column);
// The 80 characters of a text row.
std::string row_text(const screen::screen_page& page, int row);
// The text of columns first to last (1-based, inclusive) of a text row.
std::string columns(const screen::screen_page& page, int row, int first, int last);
// Writes 0xRRGGBB pixels, row by row, as a PNG.
bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint32_t>& rgb);
// Writes the page as a PNG, coloured through its palette.
bool write_png(const screen::screen_page& page, const std::string& path);

} // namespace headless
