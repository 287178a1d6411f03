// Keys that reach the program in one read, as a fast typist, a paste or a busy loop sends them:
// each reaches the ring in the order it was typed, whichever key it is.
#include "window_fixture.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace window_tests;
using stroke = probe::connection::stroke;

// 1 and 2 typed, Pause, 3 ends the pause and is used up by it, 4 typed.
TEST_F(window_run, PauseInABurstActsWhereItWasTyped) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "burst_pause_before");
    x->key_burst({{XK_1, {}}, {XK_2, {}}, {XK_Pause, {}}, {XK_3, {}}, {XK_4, {}}});
    headless::run run;
    run.type("124");
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    expect_shows(w, run.platform.snapshots.at(0), "burst_pause_after");
}

struct burst_case {
    const char* name;
    std::vector<stroke> keys;
    // What the program read from the ring, a line a key.
    std::string ring;
    bool ends_the_run;
};

void PrintTo(const burst_case& c, std::ostream* os) {
    *os << c.name;
}

class key_bursts : public window_run, public ::testing::WithParamInterface<burst_case> {};

TEST_P(key_bursts, ReachTheRingInTheOrderTyped) {
    const burst_case& c = GetParam();
    const Window w = start(BOX_PROGRAM, {"codes"});
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(program->wait_output("ready", 5s));
    x->key_burst(c.keys);
    const std::string expected = "ready\n" + c.ring;
    if (c.ends_the_run) {
        const auto status = program->wait_exit(end_limit);
        ASSERT_TRUE(status.has_value()) << "still running; read: " << program->out();
        EXPECT_EQ(*status, 0);
        // Everything typed before the end was delivered, in order.
        EXPECT_EQ(program->out().substr(0, expected.size()), expected);
    } else {
        EXPECT_TRUE(program->wait_output(c.ring.substr(c.ring.rfind("key")), 3s))
            << program->out() << program->err();
        EXPECT_EQ(program->out(), expected);
        EXPECT_TRUE(program->running());
    }
    EXPECT_EQ(program->err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    window, key_bursts,
    ::testing::Values(
        burst_case{"ctrl_print_screen",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Print, {XK_Control_L}}, {XK_c, {}}},
                   "key 61\nkey 62\nkey 00 72\nkey 63\n",
                   false},
        burst_case{"shift_tab",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Tab, {XK_Shift_L}}, {XK_c, {}}},
                   "key 61\nkey 62\nkey 00 0f\nkey 63\n",
                   false},
        // Scroll Lock gives nothing of its own.
        burst_case{"scroll_lock",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Scroll_Lock, {}}, {XK_c, {}}, {XK_Scroll_Lock, {}}},
                   "key 61\nkey 62\nkey 63\n",
                   false},
        burst_case{"pause",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Pause, {}}, {XK_c, {}}, {XK_d, {}}},
                   "key 61\nkey 62\nkey 64\n",
                   false},
        burst_case{"ctrl_break",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Pause, {XK_Control_L}}, {XK_c, {}}},
                   "key 61\nkey 62\n",
                   true},
        burst_case{"ctrl_scroll_lock",
                   {{XK_a, {}}, {XK_b, {}}, {XK_Scroll_Lock, {XK_Control_L}}, {XK_c, {}}},
                   "key 61\nkey 62\n",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
