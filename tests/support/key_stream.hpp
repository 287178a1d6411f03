#pragma once
// A whole run of the calculator driven by a stream of bytes, on the calling thread, with every
// sleep instant: the platform of the whole-run fuzz target, shared with the tests that replay
// what it found.
//
// The stream, byte by byte:
//   0x00 s    the extended key (0, s)
//   0xF8 c s  the pair (c, s): any character with any scan code
//   0xF9      Pause
//   0xFA      Ctrl+Break
//   0xFB      the window is closed
//   0xFC a    an answer to a report box: bit 0 set is No, clear Yes; with bit 1 the window
//             is also closed while that box is shown
//   0xFD n    Pause, pressed as the program enters its (n % 128 + 1)-th step from then on
//   0xFE n    the window closed as the program enters its (n % 128 + 1)-th step from then on;
//             with bit 7 the program sees the stop flag before the check flag, which follows
//             at its next sleep or step
//   0xFF      the next event comes at the same moment as the one after it
//   other b   the key b with its scan code on a US keyboard (0 when it has none)
// A missing operand byte reads as 0. The answers go to the boxes in stream order, wherever they
// stand in it; a box with none left is answered Yes. Every other event comes once the program has
// looked at an empty ring twice in a row (each sleep or yield is a look), or at its next sleep or
// yield while a pause is on (a key then ends the pause). When the events run out the window is
// closed.
#include "headless.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace headless {

// The encoding's lead bytes.
namespace stream_op {
constexpr std::uint8_t extended = 0x00;
constexpr std::uint8_t pair = 0xF8;
constexpr std::uint8_t pause = 0xF9;
constexpr std::uint8_t ctrl_break = 0xFA;
constexpr std::uint8_t close = 0xFB;
constexpr std::uint8_t answer = 0xFC;
constexpr std::uint8_t pause_at_step = 0xFD;
constexpr std::uint8_t close_at_step = 0xFE;
constexpr std::uint8_t together = 0xFF;
} // namespace stream_op

// The answer bits of stream_op::answer.
constexpr std::uint8_t answer_no = 1;
constexpr std::uint8_t answer_with_close = 2;

// How a run ended.
enum class run_end {
    none,        // it did not park
    end_prompt,  // a key at "Press any key to continue"
    answered_no, // No in a report box
    stopped,     // the window was closed or Ctrl+Break pressed
};

// Most the program may do once the close has reached both of its flags, before it parks:
// statement checks (the one after the statement it is in), steps entered (the next one, whose
// start check parks) and sleeps or yields (those of the poll it is in).
constexpr std::uint64_t checks_after_close = 1;
constexpr std::uint64_t steps_after_close = 1;
constexpr std::uint64_t sleeps_after_close = 2;

struct stream_report {
    outcome result = outcome::running;
    run_end end = run_end::none;
    std::vector<box_call> boxes;
    std::uint64_t sleeps = 0;           // sleeps and yields of the whole run
    std::uint64_t statement_checks = 0; // of the whole run
    std::uint64_t steps = 0;            // steps entered in the whole run
    bool closed = false;                // the close reached both flags before the park
    bool stalled = false;               // the close came from a stall_watch
    bool stalled_in_walk = false;       // and an outline walk was under way
    std::int32_t stall_walk_steps = 0;  // the steps of that walk's quarter
    std::uint64_t checks_since_close = 0;
    std::uint64_t steps_since_close = 0;
    std::uint64_t sleeps_since_close = 0;
    std::vector<std::string> broken; // the invariants that did not hold, empty when all did
    screen::screen_page page;        // as the run left it
    std::chrono::microseconds stall_close_to_park{0};
};

// Closes the window when the program has neither slept nor begun a step for a while, as an
// operator does with a program that seems to hang. During the walk of an outline whose steps
// can take `patience` (a giant one may take minutes) it closes after `patience`; anywhere else,
// and in a walk of fewer steps, it waits `patience_elsewhere`, far beyond any stall of the
// machine, and its close then marks a statement or a walk that ran on. One thread for any
// number of runs, one run at a time.
class stall_watch {
  public:
    // The most one step of a walk may take, some seven times a plain step of the sanitized fuzz
    // build (150 ns): a walk of fewer than patience / slowest_walk_step steps cannot fill the
    // patience, even with every stretch walked twice.
    static constexpr std::chrono::nanoseconds slowest_walk_step{1000};

    explicit stall_watch(std::chrono::milliseconds patience,
                         std::chrono::milliseconds patience_elsewhere = std::chrono::seconds(2));
    ~stall_watch();
    stall_watch(const stall_watch&) = delete;
    stall_watch& operator=(const stall_watch&) = delete;

    // The runtime to watch from now on; nullptr before it goes away.
    void watch(screen::runtime* rt);
    // The program is alive: it slept, began a step or checked a statement.
    void beat() { beats.fetch_add(1, std::memory_order_relaxed); }

    struct close_record {
        bool fired = false;     // the watch closed the current run
        bool in_walk = false;   // an outline walk was under way
        bool long_walk = false; // and its steps could take the patience
        std::int32_t walk_steps = 0;
        std::chrono::steady_clock::time_point at;
    };
    close_record last_close();
    std::chrono::milliseconds longest_stall() const { return patience_elsewhere; }

  private:
    void loop();

    const std::chrono::milliseconds patience;
    const std::chrono::milliseconds patience_elsewhere;
    std::atomic<std::uint64_t> beats{0};
    std::mutex mutex;
    std::condition_variable wake;
    screen::runtime* rt = nullptr;
    close_record fired;
    bool quit = false;
    std::thread thread;
};

// Runs the real calculator once on a fresh runtime, fed from the stream, and checks the run: it
// parks (at the end prompt, after a No, or for the close) and neither comes back nor ends the
// process; it parks at once after a No, and within the bounds above after the close; from its
// second step on the page is a valid page of mode 9, before that the initial text screen as it
// was; the ring's indices stay on its slots. With a watch, a statement that runs on is closed by
// it, and that is a fault unless it was the walk of an outline whose steps can take that long;
// the run must then park within the watch's patience elsewhere. `before_run` runs on the
// program's thread just before the calculator starts: the tests stall or close the run there.
stream_report run_key_stream(std::span<const std::uint8_t> stream, stall_watch* watch = nullptr,
                             const std::function<void(screen::runtime&)>& before_run = {});

// What must hold of the page at every moment of a run once the mode is selected: 640 x 350,
// colour indices 0 to 15, the default palette with full alpha, the cursor and the viewport within
// the text grid. Appends what does not hold.
void check_page(const screen::screen_page& page, std::vector<std::string>& broken);

} // namespace headless
