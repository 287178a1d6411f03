// The whole-run fuzz target's key stream as regular runs: its seeds end the way they are meant
// to, the close is seen at once wherever the program is, and a broken page does not pass.
#include "key_stream.hpp"
#include "page_test.hpp"
#include "screen/errors.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using headless::columns;
using headless::row_text;
using headless::run_end;
using namespace std::string_literals;

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> seed(const std::string& name) {
    std::ifstream in(std::string(WHOLE_RUN_SEEDS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string broken_list(const headless::stream_report& r) {
    std::string s;
    for (const std::string& what : r.broken)
        s += what + "; ";
    return s;
}

TEST(KeyStream, SeedsEndTheWayTheyAreMeantTo) {
    const std::string balance = " BALANCE WEIGHT= 480.0 kg";
    const struct {
        std::string name;
        run_end end;
        std::size_t boxes;
        std::string row_23; // from column 1, empty when not checked
        bool watched = false;
    } cases[] = {
        {"worked_example", run_end::end_prompt, 0, balance},
        {"balance_error_yes", run_end::end_prompt, 1, " BALANCE WEIGHT= kg"},
        {"balance_error_no", run_end::answered_no, 1, " BALANCE WEIGHT=   "},
        {"balance_error_closed", run_end::stopped, 1, " BALANCE WEIGHT= kg"},
        // Each pause is ended by the key after it, which is used up.
        {"pauses", run_end::end_prompt, 0, balance},
        {"ctrl_break", run_end::stopped, 0, " PRESS ANY KEY TO CONTINUE"},
        {"closed_while_drawing", run_end::stopped, 0, ""},
        // Refused keys, Backspace, Tab, Esc, Bell, control codes and extended keys leave the
        // worked example's values; "&H190" is 400.
        {"editing", run_end::end_prompt, 0, balance},
        // The second key prompt takes x; q and z are discarded by the end prompt.
        {"typed_ahead", run_end::stopped, 0, balance},
        {"long_line", run_end::end_prompt, 0, ""},
        // Wheels that cross the page with some 2 x 10^9 outline steps each: the stall watch
        // closes the window in the first of them.
        {"giant_wheels", run_end::stopped, 0, "", true},
    };
    headless::stall_watch watch(std::chrono::milliseconds(50));
    for (const auto& c : cases) {
        const headless::stream_report r =
            headless::run_key_stream(seed(c.name), c.watched ? &watch : nullptr);
        EXPECT_TRUE(r.broken.empty()) << c.name << ": " << broken_list(r);
        EXPECT_EQ(r.result, headless::outcome::parked) << c.name;
        EXPECT_EQ(r.end, c.end) << c.name;
        EXPECT_EQ(r.boxes.size(), c.boxes) << c.name;
        EXPECT_EQ(r.stalled, c.watched) << c.name;
        // Every stop came through both flags, so its bound was checked.
        EXPECT_EQ(r.closed, c.end == run_end::stopped) << c.name;
        if (!c.row_23.empty()) {
            EXPECT_EQ(columns(r.page, 23, 1, static_cast<int>(c.row_23.size())), c.row_23)
                << c.name;
        }
        const bool at_end_prompt = columns(r.page, 25, 1, 25) == "Press any key to continue";
        EXPECT_EQ(at_end_prompt, c.end == run_end::end_prompt || c.name == "typed_ahead") << c.name;
    }
    const headless::stream_report editing = headless::run_key_stream(seed("editing"));
    const std::string echoes[] = {"W?= 3000.0 kg", "l?= 2400  mm", "R?= 700  mm", "R?= 500  mm"};
    for (int row = 10; row <= 13; ++row)
        EXPECT_EQ(columns(editing.page, row, 65, 64 + static_cast<int>(echoes[row - 10].size())),
                  echoes[row - 10]);
    // The long answer scrolled the title box's top edge away.
    EXPECT_EQ(row_text(headless::run_key_stream(seed("long_line")).page, 1).substr(0, 3), " \xBA ");
}

TEST(KeyStream, TheCloseIsSeenAtOnceWhereverTheProgramIs) {
    const std::string dims = "3000\r2400\r700\r500\r";
    const std::string lift = "1035\r500\r900\r994\r";
    const struct {
        std::string where;
        std::string stream;
        std::uint64_t checks, steps, sleeps;
    } cases[] = {
        // The poll in progress ends, the line input returns and the program parks.
        {"in a line input", "30", 0, 0, 1},
        // Ctrl+Break reaches it as the key wait looks at the ring: the wait returns at once.
        {"in a key wait", dims + lift + "\xFA", 1, 0, 0},
        {"at the end prompt", dims + lift + " 800\r400\rx", 0, 0, 1},
        {"in a pause", "3000\r\xFD\x00"s + "2400\r", 0, 0, 0},
        // After Yes the statement after the picture print ends with the check that parks.
        {"while a box is shown", "0\r2400\r700\r500\r" + lift + "\xFC\x02 800\r400\r", 1, 0, 0},
        {"as a step begins", "3000\r\xFE\x00"s + "2400\r700\r", 1, 0, 0},
        // Seen as a stop flag through step 130, then the check flag at the next step's start.
        {"after its stop flag", dims.substr(0, dims.size() - 1) + "\xFE\x80\r", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const headless::stream_report r = headless::run_key_stream(bytes(c.stream));
        EXPECT_TRUE(r.broken.empty()) << c.where << ": " << broken_list(r);
        EXPECT_EQ(r.end, run_end::stopped) << c.where;
        ASSERT_TRUE(r.closed) << c.where;
        EXPECT_EQ(r.checks_since_close, c.checks) << c.where;
        EXPECT_EQ(r.steps_since_close, c.steps) << c.where;
        EXPECT_EQ(r.sleeps_since_close, c.sleeps) << c.where;
    }
}

// A No ends the run at its box, wherever the answer stands in the stream and whatever follows:
// nothing of the statements after the balance weight's is drawn.
TEST(KeyStream, NoEndsTheRunAtItsBox) {
    const std::string zero_weight = "0\r2400\r700\r500\r1035\r500\r900\r994\r";
    const struct {
        std::string where;
        std::string stream;
        run_end end;
    } cases[] = {
        {"keys after the No", zero_weight + "\xFC\x01 800\r400\rxq", run_end::answered_no},
        {"the answer first in the stream", "\xFC\x01"s + zero_weight + " 800\r400\rxq",
         run_end::answered_no},
        {"the window closed while the box is shown", zero_weight + "\xFC\x03 800\r400\rxq",
         run_end::stopped},
    };
    for (const auto& c : cases) {
        const headless::stream_report r = headless::run_key_stream(bytes(c.stream));
        EXPECT_TRUE(r.broken.empty()) << c.where << ": " << broken_list(r);
        EXPECT_EQ(r.end, c.end) << c.where;
        EXPECT_EQ(r.boxes.size(), 1u) << c.where;
        EXPECT_EQ(columns(r.page, 23, 1, 20), " BALANCE WEIGHT=    ") << c.where;
        EXPECT_EQ(row_text(r.page, 25), std::string(80, ' ')) << c.where;
    }
}

// Closed before its first step, a run parks on the initial text screen: that passes, but not a
// text screen that changed.
TEST(KeyStream, ARunClosedBeforeItsFirstStepKeepsTheInitialTextScreen) {
    const headless::stream_report r = headless::run_key_stream(
        seed("worked_example"), nullptr, [](screen::runtime& rt) { screen::request_stop(rt); });
    EXPECT_TRUE(r.broken.empty()) << broken_list(r);
    EXPECT_EQ(r.end, run_end::stopped);
    EXPECT_EQ(r.steps, 1u);
    EXPECT_EQ(r.page.mode, 0);

    const headless::stream_report spoilt =
        headless::run_key_stream(seed("worked_example"), nullptr, [](screen::runtime& rt) {
            rt.page.pixels[0] = 7;
            screen::request_stop(rt);
        });
    EXPECT_EQ(spoilt.broken,
              std::vector<std::string>{"the text screen changed before the first step"});
}

// The stall watch closes a walk of a giant outline after its patience; anywhere else a stall
// as long goes by, and only one beyond the watch's patience elsewhere is closed, as a fault.
TEST(KeyStream, OnlyAnOutlineWalkMayStall) {
    using namespace std::chrono_literals;
    {
        headless::stall_watch watch(50ms);
        const headless::stream_report r = headless::run_key_stream(seed("giant_wheels"), &watch);
        EXPECT_TRUE(r.broken.empty()) << broken_list(r);
        EXPECT_TRUE(r.stalled_in_walk);
    }
    {
        // A stall of the machine, longer than a walk's patience, before the first step.
        headless::stall_watch watch(10ms);
        const headless::stream_report r =
            headless::run_key_stream(seed("worked_example"), &watch,
                                     [](screen::runtime&) { std::this_thread::sleep_for(100ms); });
        EXPECT_TRUE(r.broken.empty()) << broken_list(r);
        EXPECT_FALSE(r.stalled);
        EXPECT_EQ(r.end, run_end::end_prompt);
    }
    {
        // A statement that runs on, looking only at the stop flag, until the watch closes it.
        headless::stall_watch watch(10ms, 50ms);
        const headless::stream_report r =
            headless::run_key_stream(seed("worked_example"), &watch, [](screen::runtime& rt) {
                while (rt.stop_flag.load() == 0)
                    std::this_thread::sleep_for(1ms);
            });
        EXPECT_TRUE(r.stalled);
        EXPECT_FALSE(r.stalled_in_walk);
        EXPECT_EQ(r.broken, std::vector<std::string>{"a statement ran on outside an outline walk"});
    }
    // A walk whose steps can take the patience is closed after it; one of a hundred steps that
    // runs on is waited for as long as any statement, and is a fault.
    for (const std::int32_t steps : {1 << 30, 100}) {
        headless::stall_watch watch(10ms, 50ms);
        const auto begun = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration stalled{};
        const headless::stream_report r =
            headless::run_key_stream(seed("worked_example"), &watch, [&](screen::runtime& rt) {
                rt.outline_walk_steps.store(steps);
                while (rt.stop_flag.load() == 0)
                    std::this_thread::sleep_for(1ms);
                rt.outline_walk_steps.store(0);
                stalled = std::chrono::steady_clock::now() - begun;
            });
        EXPECT_TRUE(r.stalled_in_walk) << steps;
        EXPECT_EQ(r.stall_walk_steps, steps);
        if (steps == 100) {
            EXPECT_GE(stalled, 50ms);
            EXPECT_EQ(r.broken, std::vector<std::string>{
                                    "an outline walk ran on (its quarter has 100 steps)"});
        } else {
            EXPECT_TRUE(r.broken.empty()) << broken_list(r);
        }
    }
    {
        // A walk that goes on past the patience elsewhere once the watch closed it.
        headless::stall_watch watch(10ms, 50ms);
        const headless::stream_report r =
            headless::run_key_stream(seed("worked_example"), &watch, [](screen::runtime& rt) {
                rt.outline_walk_steps.store(1 << 30);
                while (rt.stop_flag.load() == 0)
                    std::this_thread::sleep_for(1ms);
                std::this_thread::sleep_for(80ms);
                rt.outline_walk_steps.store(0);
            });
        EXPECT_TRUE(r.stalled_in_walk);
        ASSERT_EQ(r.broken.size(), 1u) << broken_list(r);
        EXPECT_EQ(r.broken[0].rfind("the run went on for ", 0), 0u) << r.broken[0];
    }
}

TEST(KeyStream, ABrokenPageDoesNotPass) {
    const headless::stream_report run =
        headless::run_key_stream(bytes("3000\r2400\r700\r500\r1035\r500\r900\r994\r"));
    ASSERT_TRUE(run.broken.empty()) << broken_list(run);
    const struct {
        std::string what;
        void (*spoil)(screen::screen_page&);
    } cases[] = {
        {"a pixel index beyond 15", [](screen::screen_page& p) { p.at(639, 349) = 16; }},
        {"a palette colour without full alpha",
         [](screen::screen_page& p) { p.palette[15] &= 0x00FFFFFF; }},
        {"the palette is not the default one",
         [](screen::screen_page& p) { p.palette[3] = 0xFF000000; }},
        {"the page is not 640 x 350", [](screen::screen_page& p) { p.pixels.pop_back(); }},
        {"the page is not in mode 9", [](screen::screen_page& p) { p.mode = 0; }},
        {"the current colour is beyond 15", [](screen::screen_page& p) { p.foreground = 16; }},
        {"the text viewport is outside rows 1 to 25",
         [](screen::screen_page& p) { p.viewport_bottom = 26; }},
        {"the cursor row is outside the viewport and not row 25",
         [](screen::screen_page& p) { p.cursor_row = 0; }},
        {"the cursor column is outside 1 to 80",
         [](screen::screen_page& p) { p.cursor_column = 81; }},
        {"a pending wrap away from column 80",
         [](screen::screen_page& p) { p.pending_wrap = 1, p.cursor_column = 79; }},
    };
    for (const auto& c : cases) {
        screen::screen_page page = run.page;
        c.spoil(page);
        std::vector<std::string> broken;
        headless::check_page(page, broken);
        EXPECT_EQ(broken, std::vector<std::string>{c.what});
    }
}

} // namespace
