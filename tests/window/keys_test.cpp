// Keys in the real window: those that end the run, those that never reach the ring, Pause, and
// keys typed while nothing reads them.
#include "window_fixture.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace window_tests;

// Grabs the window until its text holds `text` in white, for at most the end limit.
bool shows_text(probe::connection& x, Window w, const std::string& text, probe::image& seen) {
    const auto until = std::chrono::steady_clock::now() + end_limit;
    for (;;) {
        seen = x.grab(w);
        if (probe::contains_cell_text(seen, text, 0xFFFFFF)) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
}

struct ending_key {
    const char* name;
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
};

void PrintTo(const ending_key& k, std::ostream* os) {
    *os << k.name;
}

class ending_keys : public window_run, public ::testing::WithParamInterface<ending_key> {};

TEST_P(ending_keys, EndTheRunWithStatusZero) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), std::string("ending_") + GetParam().name);
    x->key(GetParam().keysym, GetParam().modifiers);
    const auto status = program->wait_exit(end_limit);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << program->err();
}

INSTANTIATE_TEST_SUITE_P(window, ending_keys,
                         ::testing::Values(ending_key{"ctrl_pause", XK_Pause, {XK_Control_L}},
                                           ending_key{
                                               "ctrl_scroll_lock", XK_Scroll_Lock, {XK_Control_L}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(window_run, KeysThatNeverReachTheRingLeaveThePromptAlone) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "lone_keys_before");
    // Lone modifiers and locks, Scroll Lock without Ctrl, the keys a PC does not have (Menu,
    // Super), Alt+Enter: nothing reaches the ring.
    for (unsigned long k :
         {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Caps_Lock, XK_Caps_Lock,
          XK_Scroll_Lock, XK_Scroll_Lock, XK_Menu, XK_Super_L})
        x->key(k);
    x->key(XK_Return, {XK_Alt_L});
    x->type("42");
    headless::run run;
    run.type("42");
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    expect_shows(w, run.platform.snapshots.at(0), "lone_keys_after");
}

TEST_F(window_run, PauseThenAKeyGoesOnAfterOneExtraKey) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "pause_before");
    x->key(XK_Pause);
    std::this_thread::sleep_for(100ms);
    x->type("7"); // ends the pause and is consumed
    x->type("5");
    headless::run run;
    run.type("5");
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    expect_shows(w, run.platform.snapshots.at(0), "pause_after");
}

TEST_F(window_run, KeysTypedWhileNothingReadsKeepFifteenInOrderAndDropTheRest) {
    const Window w = start(BOX_PROGRAM, {"echo"});
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(program->wait_output("ready", 5s));
    // The echo program leaves the ring unread for a second.
    x->type("abcdefghijklmnopqrst", 5ms);
    // Z only once the fifteen are shown, so that it finds the ring read, however late the
    // program wakes on a busy machine.
    probe::image seen;
    ASSERT_TRUE(shows_text(*x, w, "abcdefghijklmno", seen))
        << "waited 10 s for the fifteen keys; " << probe::write_png(seen, "fifteen_keys");
    EXPECT_FALSE(probe::contains_cell_text(seen, "abcdefghijklmnop", 0xFFFFFF))
        << probe::write_png(seen, "fifteen_keys");
    x->type("Z");
    EXPECT_TRUE(shows_text(*x, w, "abcdefghijklmnoZ", seen))
        << "waited 10 s for the key after them; " << probe::write_png(seen, "fifteen_keys_z");
}

} // namespace
