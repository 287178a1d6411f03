/*
 * Decodes a byte stream into keys, pauses, breaks and closes, plays them into one calculator run
 * and reports the rules that the run broke. The calculator runs on the calling thread; its sleeps,
 * steps, statement checks and boxes call back into the platform, which feeds the events there and
 * also plays the refresh thread. Counters in the report stop an endless run and measure how far
 * the program still goes after a close. The stall watch is a separate thread that closes a run
 * which has made no such call for too long.
 */
#include "key_stream.hpp"

#include "screen/errors.hpp"
#include "screen/keyboard.hpp"
#include "screen/page.hpp"

#include <algorithm>
#include <deque>
#include <utility>

namespace headless {

namespace {

constexpr int graphics_mode = 9;
// Far beyond what any stream can need (each event brings at most one key, and each key costs a
// few polls); reaching either means the run goes on without end.
constexpr std::uint64_t step_limit = 100000;
// Together with spare_sleeps this sets the sleep limit of a run: ten events allow 8 * 11 + 1000 =
// 1088 sleeps.
constexpr std::uint64_t sleeps_per_event = 8;
constexpr std::uint64_t spare_sleeps = 1000;
constexpr int idle_polls_before_feeding = 2;

// Thrown on the program thread when the run goes on where it should have ended.
struct runaway {
    // Ends up in the report's list of broken rules. run_calculator does not catch this type, so it
    // reaches run_key_stream.
    std::string what;
};

struct event {
    enum class kind { key, pause, ctrl_break, close, pause_at_step, close_at_step };
    kind what = kind::key;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    int steps = 0;           // the scheduled events: the step entry they wait for
    bool stop_first = false; // the close: the stop flag before the check flag
    // The event after this one is applied in the same sleep.
    bool with_next = false;
};

struct box_script {
    screen::box_answer answer;
    bool close_while_shown;
};

// Boxes are kept apart from the events because they are used up by the boxes the program shows and
// not by its polls.
struct decoded {
    std::deque<event> events;
    std::deque<box_script> boxes;
};

// Any byte string decodes: an operand missing at the end reads as 0, and a byte that is no
// operation is a plain key. An empty stream gives no events, and the run is then closed at the
// first feed.
decoded decode(std::span<const std::uint8_t> s) {
    decoded d;
    std::size_t i = 0;
    auto operand = [&]() -> std::uint8_t { return i < s.size() ? s[i++] : 0; };
    // Holds until the next event takes it. An answer in between leaves it standing, as its
    // continue skips the reset below.
    bool together = false;
    while (i < s.size()) {
        const std::uint8_t b = s[i++];
        event e;
        switch (b) {
        case stream_op::extended:
            // The character stays 0, so only the scan code tells the key.
            e.scan_code = operand();
            break;
        case stream_op::pair:
            e.character = operand();
            e.scan_code = operand();
            break;
        case stream_op::pause:
            e.what = event::kind::pause;
            break;
        case stream_op::ctrl_break:
            e.what = event::kind::ctrl_break;
            break;
        case stream_op::close:
            e.what = event::kind::close;
            break;
        case stream_op::answer: {
            const std::uint8_t a = operand();
            // Two independent bits: one picks the button, the other lets a close arrive while the
            // box is up.
            d.boxes.push_back({(a & answer_no) ? screen::box_answer::no : screen::box_answer::yes,
                               (a & answer_with_close) != 0});
            continue;
        }
        case stream_op::pause_at_step:
            e.what = event::kind::pause_at_step;
            // Gives 1 to 128, never 0: an operand of 0 waits for the next step entry, 127 for the
            // 128th, and 128 is 1 again.
            e.steps = operand() % 128 + 1;
            break;
        case stream_op::close_at_step: {
            const std::uint8_t n = operand();
            e.what = event::kind::close_at_step;
            // The low seven bits are the count and the top bit the order of the flags: 0x85 waits
            // for 6 step entries and sets the stop flag first.
            e.steps = n % 128 + 1;
            e.stop_first = (n & 0x80) != 0;
            break;
        }
        case stream_op::together:
            together = true;
            continue;
        default:
            e.character = b;
            e.scan_code = scan_code_of(static_cast<char>(b));
            break;
        }
        e.with_next = together;
        together = false;
        d.events.push_back(e);
    }
    return d;
}

// Keeps each text once, as the page rules are checked again at one sleep after another.
void add(std::vector<std::string>& broken, std::string what) {
    if (std::find(broken.begin(), broken.end(), what) == broken.end())
        broken.push_back(std::move(what));
}

// A slot takes two bytes, so an odd offset would point into the middle of one. The end offset
// itself is already outside.
bool ring_offset(std::uint16_t offset) {
    return offset >= screen::keyboard_ring::first_offset &&
           offset < screen::keyboard_ring::end_offset && offset % 2 == 0;
}

// Runs at the sleeps as well as at the end, and so looks at no pixel value; check_page adds that
// and the alpha of the palette.
void check_page_state(const screen::screen_page& page, std::vector<std::string>& broken) {
    if (page.mode != graphics_mode) add(broken, "the page is not in mode 9");
    if (page.width != screen::page_width || page.height != screen::page_height ||
        page.pixels.size() != static_cast<std::size_t>(page.width) * page.height)
        add(broken, "the page is not 640 x 350");
    static const auto defaults = screen::mode9_default_palette();
    // Compares red, green and blue only.
    for (std::size_t i = 0; i < defaults.size(); ++i)
        if ((page.palette[i] & 0xFFFFFF) != (defaults[i] & 0xFFFFFF))
            add(broken, "the palette is not the default one");
    if (page.foreground > 15) add(broken, "the current colour is beyond 15");
    if (page.background_index != 0) add(broken, "the background index is not 0");
    if (!(1 <= page.viewport_top && page.viewport_top <= page.viewport_bottom &&
          page.viewport_bottom <= screen::text_rows))
        add(broken, "the text viewport is outside rows 1 to 25");
    // Row 25 is allowed even when the viewport leaves it out: with a viewport of rows 1 to 24 the
    // cursor may still stand in row 25.
    if (!((page.viewport_top <= page.cursor_row && page.cursor_row <= page.viewport_bottom) ||
          page.cursor_row == screen::text_rows))
        add(broken, "the cursor row is outside the viewport and not row 25");
    if (page.cursor_column < 1 || page.cursor_column > screen::text_columns)
        add(broken, "the cursor column is outside 1 to 80");
    if (page.pending_wrap > 1 || (page.pending_wrap && page.cursor_column != screen::text_columns))
        add(broken, "a pending wrap away from column 80");
}

// Compares the picture, the palette and the cursor with a page built once. Colour and viewport
// settings are not part of the comparison.
bool initial_text_screen(const screen::screen_page& page) {
    static const screen::screen_page initial = screen::make_initial_text_screen();
    return page.mode == initial.mode && page.width == initial.width &&
           page.height == initial.height && page.pixels == initial.pixels &&
           page.palette == initial.palette && page.cursor_row == initial.cursor_row &&
           page.cursor_column == initial.cursor_column;
}

// Its methods run on the thread that runs the calculator, so the plain members need no lock. The
// runtime's flags can also be set by the stall watch.
class stream_platform : public recording_platform {
  public:
    // Members are initialised in the order of their declaration, so events is already filled when
    // sleep_limit counts it.
    stream_platform(decoded d, stream_report& report, stall_watch* watch)
        : events(std::move(d.events)), report(report), watch(watch),
          sleep_limit(sleeps_per_event * (events.size() + 1) + spare_sleeps) {
        // Splits each box into two queues that are popped together, once per box. When they run
        // out, a box is answered Yes and no close comes with it.
        for (const box_script& b : d.boxes) {
            answers.push_back(b.answer);
            close_while_shown.push_back(b.close_while_shown);
        }
    }

    screen::runtime* rt = nullptr;
    // The counts at the moment the close reached both flags.
    struct counts {
        std::uint64_t checks = 0, steps = 0, sleeps = 0;
    } closed_at;

    // Instant: the sleep is where the other threads of the real program get their turn.
    void sleep_ms(int) override {
        beat();
        ++report.sleeps;
        if (report.sleeps > sleep_limit) throw runaway{"the run sleeps on without end"};
        // Comes before the test of the stop flag, so a request made since the last sleep stops the
        // run now and no further event is fed.
        refresh();
        if (mode_owed()) check_page_state(rt->page, report.broken);
        if (rt->stop_flag.load() != 0) return;
        // The next event comes once the program has looked at an empty ring twice in a row,
        // or at once while a pause is on, which only a key ends.
        if (rt->pause_flag.load() == 0) {
            if (!idle.waiting(*rt)) return;
        } else {
            // Quiet polls from before the pause must not count towards the wait after it.
            idle.restart();
        }
        feed();
        // Turns a close that was just fed into the stop within this same sleep.
        refresh();
    }

    screen::box_answer ask_yes_no(std::string_view caption, std::string_view message) override {
        bool close = false;
        if (!close_while_shown.empty()) {
            close = close_while_shown.front();
            close_while_shown.pop_front();
        }
        beat();
        const screen::box_answer a = recording_platform::ask_yes_no(caption, message);
        if (close) rt->close_request.store(1);
        refresh(); // the box kept the program waiting while the other threads ran
        // Set last, because from here on beat() throws: the program may do nothing more but park.
        answered_no = a == screen::box_answer::no;
        return a;
    }

    [[noreturn]] void park_forever() override {
        // Last chance to record a close whose flags were set since the last callback.
        note_close();
        parked_at = std::chrono::steady_clock::now();
        // The order matters: a stop wins over an exit request, and an exit after a No is told
        // apart from the one at the end prompt. With neither flag the end keeps its value, which
        // run_key_stream checks.
        if (rt->stop_flag.load() != 0)
            report.end = run_end::stopped;
        else if (answered_no && rt->exit_requested.load() != 0)
            report.end = run_end::answered_no;
        else if (rt->exit_requested.load() != 0)
            report.end = run_end::end_prompt;
        // Throws program_parked, which run_calculator turns into the outcome.
        recording_platform::park_forever();
    }

    void step_entered() {
        beat();
        ++report.steps;
        if (rt->page.mode == graphics_mode) mode_seen = true;
        if (report.steps > step_limit) throw runaway{"the run goes from step to step without end"};
        // Delivered before the scheduled events fire, so a close that fires in this step with the
        // stop flag first has its check flag come at a later step or sleep and not at once.
        if (check_owed) {
            check_owed = false;
            rt->check_flag.store(1);
        }
        // A count of 1 fires at this entry, a count of 3 at the third. erase returns the following
        // event, so none is skipped when several fire together.
        for (auto it = scheduled.begin(); it != scheduled.end();) {
            if (--it->steps > 0) {
                ++it;
                continue;
            }
            fire(*it);
            it = scheduled.erase(it);
        }
        note_close();
    }

    void statement_checked() {
        // The check that sees the stop counts as seen after it, even if the check flag that
        // brought the program here was not the one the close set.
        if (rt->stop_flag.load() != 0) note_close(true);
        ++report.statement_checks;
        beat();
    }

    std::chrono::steady_clock::time_point parked_at;

    // The first step selects mode 9: from the second step on, or once the mode was seen, the
    // page must be a page of that mode.
    bool mode_owed() const {
        return mode_seen || report.steps > 1 || rt->page.mode == graphics_mode;
    }

  private:
    // The program did something: it slept, began a step, checked a statement or showed a box.
    // After a No nothing of that may come before the park.
    void beat() {
        if (answered_no) throw runaway{"the run goes on after No"};
        if (watch) watch->beat();
    }

    void feed() {
        // A stream that is used up closes the window, so a run also ends when its stream has no
        // close.
        if (events.empty()) {
            rt->close_request.store(1);
            return;
        }
        for (;;) {
            const event e = events.front();
            events.pop_front();
            apply(e);
            // A marked event takes the next one along in the same turn; a mark on the last event
            // has no effect.
            if (!e.with_next || events.empty()) return;
        }
    }

    void apply(const event& e) {
        switch (e.what) {
        case event::kind::key:
            screen::deliver_key(*rt, e.character, e.scan_code);
            break;
        case event::kind::pause:
            screen::request_pause(*rt);
            break;
        case event::kind::ctrl_break:
            screen::request_break(*rt);
            break;
        case event::kind::close:
            rt->close_request.store(1);
            break;
        case event::kind::pause_at_step:
        case event::kind::close_at_step:
            // The count of steps starts now, when the event is fed, and not at the start of the
            // run.
            scheduled.push_back(e);
            break;
        }
    }

    void fire(const event& e) {
        if (e.what == event::kind::pause_at_step) {
            screen::request_pause(*rt);
            return;
        }
        // The run is already stopping, so a second close would change nothing.
        if (rt->stop_flag.load() != 0) return;
        rt->close_request.store(1);
        if (!e.stop_first) {
            screen::request_stop(*rt);
            return;
        }
        // The refresh thread held up between its two stores: the check flag comes later.
        rt->stop_flag.store(1);
        check_owed = true;
    }

    // What the refresh thread does: an owed check flag follows its stop flag, and an exit or
    // close request becomes the stop.
    void refresh() {
        if (check_owed) {
            check_owed = false;
            rt->check_flag.store(1);
        }
        // Skipped once the stop flag is set, which also keeps this from delivering the check flag
        // early while it is still owed.
        if ((rt->exit_requested.load() != 0 || rt->close_request.load() != 0) &&
            rt->stop_flag.load() == 0)
            screen::request_stop(*rt);
        note_close();
    }

    // Records the counts once, at the first moment both flags are seen set. With the stop flag
    // first, the steps before the check flag arrives therefore do not count as steps after the
    // close. at_check drops the wait for the check flag.
    void note_close(bool at_check = false) {
        if (report.closed || rt->stop_flag.load() == 0) return;
        if (!at_check && rt->check_flag.load() == 0) return;
        report.closed = true;
        closed_at = {report.statement_checks, report.steps, report.sleeps};
    }

    std::deque<event> events;
    std::deque<bool> close_while_shown;
    // Fed events that are counted down at each step entry.
    std::vector<event> scheduled;
    stream_report& report;
    stall_watch* const watch;
    const std::uint64_t sleep_limit;
    empty_ring_watch idle{idle_polls_before_feeding};
    // The stop flag is set and its check flag still has to follow, at the next step entry or
    // refresh.
    bool check_owed = false;
    bool answered_no = false;
    bool mode_seen = false;
};

} // namespace

void check_page(const screen::screen_page& page, std::vector<std::string>& broken) {
    check_page_state(page, broken);
    for (const screen::argb colour : page.palette)
        if ((colour >> 24) != 0xFF) add(broken, "a palette colour without full alpha");
    if (std::any_of(page.pixels.begin(), page.pixels.end(), [](std::uint8_t p) { return p > 15; }))
        add(broken, "a pixel index beyond 15");
}

stall_watch::stall_watch(std::chrono::milliseconds patience,
                         std::chrono::milliseconds patience_elsewhere)
    : patience(patience), patience_elsewhere(patience_elsewhere), thread([this] { loop(); }) {}

stall_watch::~stall_watch() {
    {
        // Setting quit under the mutex means the loop either sees it or is already waiting for the
        // notification. The lock is released before the join, since the loop needs it to come out
        // of its wait.
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

// Forgets the last close, so last_close has to be read first. The loop uses the runtime only while
// it holds this mutex, so after watch(nullptr) has returned the runtime can be destroyed.
void stall_watch::watch(screen::runtime* runtime) {
    std::lock_guard lock(mutex);
    rt = runtime;
    fired = {};
}

stall_watch::close_record stall_watch::last_close() {
    std::lock_guard lock(mutex);
    return fired;
}

void stall_watch::loop() {
    std::unique_lock lock(mutex);
    std::uint64_t last = beats.load();
    auto still_since = std::chrono::steady_clock::now();
    while (!quit) {
        // Gives up the mutex while it waits and looks about four times per patience: with 2000 ms,
        // every 500 ms. Waking early does no harm, as the time is measured by the clock.
        wake.wait_for(lock, patience / 4);
        const std::uint64_t now_beats = beats.load();
        const auto now = std::chrono::steady_clock::now();
        // A new beat starts the time afresh, and so does having nothing to watch. After one close
        // the watch leaves this runtime alone.
        if (now_beats != last || !rt || fired.fired) {
            last = now_beats;
            still_since = now;
            continue;
        }
        const std::int32_t walk_steps = rt->outline_walk_steps.load(std::memory_order_relaxed);
        // A walk counts as long if its steps at the slowest pace would fill the patience: at 1 ms
        // a step and 2000 ms, from 2000 steps on. Only such a walk is given patience; the rest is
        // measured against patience_elsewhere.
        const bool long_walk = walk_steps > 0 && walk_steps >= patience / slowest_walk_step;
        if (now - still_since < (long_walk ? patience : patience_elsewhere)) continue;
        // What the refresh thread makes of a close request.
        rt->close_request.store(1);
        screen::request_stop(*rt);
        // Keeps the time taken before the flags were set, which run_key_stream compares with the
        // time of the park.
        fired = {true, walk_steps > 0, long_walk, walk_steps, now};
    }
}

stream_report run_key_stream(std::span<const std::uint8_t> stream, stall_watch* watch,
                             const std::function<void(screen::runtime&)>& before_run) {
    stream_report report;
    stream_platform platform(decode(stream), report, watch);
    screen::runtime rt(platform);
    // Needed before the run starts, as the platform's callbacks use the pointer without testing
    // it.
    platform.rt = &rt;
    if (watch) watch->watch(&rt);
    rt.on_statement_check = [&](std::uint32_t) { platform.statement_checked(); };
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine&, int) { platform.step_entered(); };

    int exit_status = -1;
    // The runtime is fully wired up here and the calculator has not begun.
    if (before_run) before_run(rt);
    try {
        report.result = run_calculator(rt, hooks, exit_status);
    } catch (const runaway& r) {
        add(report.broken, r.what);
    }
    std::vector<std::string>& broken = report.broken;
    if (watch) {
        // Read before watch(nullptr) below, which clears the record.
        const stall_watch::close_record close = watch->last_close();
        // A close that comes after the park finds nothing left to end.
        report.stalled =
            close.fired && report.result == outcome::parked && close.at <= platform.parked_at;
        report.stalled_in_walk = report.stalled && close.in_walk;
        watch->watch(nullptr);
        if (report.stalled) {
            report.stall_walk_steps = close.walk_steps;
            report.stall_close_to_park = std::chrono::duration_cast<std::chrono::microseconds>(
                platform.parked_at - close.at);
            // A stall in a long walk is not a broken rule in itself; it only has to park soon
            // enough after the close, which is checked next.
            if (!close.in_walk)
                add(broken, "a statement ran on outside an outline walk");
            else if (!close.long_walk)
                add(broken, "an outline walk ran on (its quarter has " +
                                std::to_string(close.walk_steps) + " steps)");
            if (report.stall_close_to_park > watch->longest_stall())
                add(broken, "the run went on for " +
                                std::to_string(report.stall_close_to_park.count() / 1000) +
                                " ms after the stall watch closed it");
        }
    }
    report.boxes = platform.boxes;

    if (report.result == outcome::returned) add(broken, "the calculator came back");
    if (report.result == outcome::process_ended) add(broken, "the process was ended");
    if (report.result == outcome::parked) {
        if (report.end == run_end::none) add(broken, "parked with neither a stop nor an exit");
        if ((rt.finished_threads.load() & screen::program_thread_bit) == 0)
            add(broken, "parked without marking the program thread finished");
    }
    // The counts since the close are the totals less those noted at it: 12 checks in all and 11 at
    // the close leave 1.
    if (report.closed) {
        report.checks_since_close = report.statement_checks - platform.closed_at.checks;
        report.steps_since_close = report.steps - platform.closed_at.steps;
        report.sleeps_since_close = report.sleeps - platform.closed_at.sleeps;
        if (report.checks_since_close > checks_after_close)
            add(broken,
                "statement checks after the close: " + std::to_string(report.checks_since_close));
        if (report.steps_since_close > steps_after_close)
            add(broken, "steps after the close: " + std::to_string(report.steps_since_close));
        if (report.sleeps_since_close > sleeps_after_close)
            add(broken, "sleeps after the close: " + std::to_string(report.sleeps_since_close));
    }
    if (report.end == run_end::end_prompt) {
        if (columns(rt.page, screen::text_rows, 1, 26) != "Press any key to continue ")
            add(broken, "an end without the end prompt on row 25");
    }
    if (!ring_offset(rt.keys.head.load()) || !ring_offset(rt.keys.tail.load()))
        add(broken, "a ring index off its slots");
    // A run closed before its first step still has the text screen, which must then be untouched.
    if (platform.mode_owed())
        check_page(rt.page, broken);
    else if (!initial_text_screen(rt.page))
        add(broken, "the text screen changed before the first step");
    // Moved out last, because the checks above still read the page in the runtime.
    report.page = std::move(rt.page);
    return report;
}

} // namespace headless
