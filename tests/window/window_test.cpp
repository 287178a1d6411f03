// The real window under Xvfb: its size and title, its pixels against the headless page for the
// same keys, the ways a run ends, and the message boxes.
#include "headless.hpp"
#include "platform/message_box.hpp"
#include "platform/services.hpp"
#include "screen/errors.hpp"
#include "x_probe.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using probe::clock;
using probe::Window;

// Shared ground for the tests that need a live window. The server starts with the fixture object
// itself, before SetUp runs, and each test adds its own child program through start.
class window_run : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the bodies can use x without
        // checking it.
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        x = std::make_unique<probe::connection>(server.display());
    }

    // Starts a program and waits for its window; the window gets the keyboard.
    Window start(const std::string& path, const std::vector<std::string>& args = {}) {
        program = std::make_unique<probe::child>(path, args, server.display());
        // The title is the only thing the window is found by, so one server should show one
        // program at a time.
        const auto w = x->find_window("Untitled", 10s);
        EXPECT_TRUE(w.has_value()) << "no window; stderr: " << program->err();
        // ASSERT macros need a void function, so a failure is recorded with EXPECT and 0 is
        // returned. Callers have to stop on 0 themselves, which is why each start is followed by a
        // check of the window.
        if (!w) return 0;
        // Without a window manager the default position leaves the window partly off the
        // screen, where its pixels cannot be read.
        x->move(*w, 40, 30);
        // There is no window manager to hand out the focus, so typed keys reach the window only
        // after this.
        x->focus(*w);
        return *w;
    }

    // Waits until the window shows the page; writes both pictures when it does not.
    void expect_shows(Window w, const screen::screen_page& page, const std::string& name,
                      std::chrono::milliseconds limit = 5s) {
        // The page is turned into the same kind of picture as a window grab, so the two can be
        // compared pixel by pixel. The wait allows for frames still on their way; only a
        // difference that lasts the whole limit is a failure, and a non-fatal one.
        const probe::image expected = probe::page_image(page);
        probe::image seen;
        if (!x->wait_for_image(w, expected, limit, seen)) {
            ADD_FAILURE() << name << ": the window differs from the page in "
                          << probe::count_differences(seen, expected) << " pixels (" << seen.width
                          << " x " << seen.height << "); see "
                          << probe::write_png(seen, name + ".window") << " and "
                          << probe::write_png(expected, name + ".expected");
        }
    }

    // The order of these three matters: members are destroyed from the last to the first, so the
    // child goes before the probe's connection, and the connection before the server both of them
    // use.
    probe::xvfb server;
    std::unique_ptr<probe::connection> x;
    std::unique_ptr<probe::child> program;
};

// The page the calculator shows at its first prompt, from the headless runtime.
screen::screen_page first_prompt_page() {
    // The script is laid down in full before start: a snapshot, then a stop, with no keys before
    // them. The run must then end parked at its first prompt, and the single snapshot is the page
    // of that moment.
    headless::run run;
    run.snapshot();
    run.stop();
    run.start();
    EXPECT_EQ(run.finish(), headless::outcome::parked);
    return run.platform.snapshots.at(0);
}

TEST_F(window_run, SettlesAt640x350TitledUntitledShowingTheTitleBox) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    const screen::screen_page page = first_prompt_page();
    // Waiting for the page first also waits for the window to settle, so the size read below is
    // the final one and not that of a window still starting.
    expect_shows(w, page, "title_box");
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 350);
    EXPECT_EQ(x->title(w), "Untitled");
    // No sizing border: the window manager is given one size only.
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
    // Equal minimum and maximum in the size hints are what tell a window manager that the window
    // has one size. The test reads the hints themselves, since no window manager runs here to act
    // on them.
    ASSERT_TRUE(x->size_limits(w, min_width, min_height, max_width, max_height));
    EXPECT_EQ(min_width, 640);
    EXPECT_EQ(max_width, 640);
    EXPECT_EQ(min_height, 350);
    EXPECT_EQ(max_height, 350);
}

TEST_F(window_run, SizeChosenByTheUserIsUndone) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    // The resize must come after the program has set its own size. Otherwise the first settling
    // could pass for the undoing of the user's size.
    expect_shows(w, first_prompt_page(), "before_resize");
    x->resize(w, 900, 700);
    std::this_thread::sleep_for(300ms);
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 350);
    // The right size alone is not enough: the picture has to be whole again after the two size
    // changes.
    expect_shows(w, first_prompt_page(), "after_resize");
}

// The values of one whole run, and the page at each point the test looks at.
struct whole_run_point {
    // Typed in one go, with \r as Enter. A point without \r answers a prompt that takes a single
    // key.
    std::string keys;
    std::string name;
};
// The entries build on each other: each continues the run where the one before left it, so the
// order cannot change and a new point shifts all later ones.
const whole_run_point whole_run[] = {
    {"3000\r2500\r", "two_values"},
    {"700\r500\r1200\r300\r600\r1500\r", "lift_test"},
    {"x", "hitch_prompt"},
    {"800\r400\r", "balance_weight"},
    {"y", "end_prompt"},
};

TEST_F(window_run, WholeRunShowsTheHeadlessPageAtEveryPoint) {
    headless::run run;
    // Keys and snapshots alternate in the script, so snapshots[i] is the page after the keys of
    // points 0 to i. The window is compared at the same index below.
    for (const auto& point : whole_run) {
        run.type(point.keys);
        run.snapshot();
    }
    run.stop();
    run.start();
    run.finish();
    // Up to the second key prompt at least; the end prompt too once the keyboard module waits
    // there for a key.
    const std::size_t points = run.platform.snapshots.size();
    // With five points at least four snapshots are needed. If only the last is absent, its keys
    // are still typed in the window but no picture is compared.
    ASSERT_GE(points, std::size(whole_run) - 1);

    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "whole_run_start");
    for (std::size_t i = 0; i < std::size(whole_run); ++i) {
        x->type(whole_run[i].keys);
        if (i < points)
            expect_shows(w, run.platform.snapshots[i], "whole_run_" + whole_run[i].name);
    }
    // The end prompt's key ends the run.
    if (points == std::size(whole_run)) x->type("z");
    // wait_exit gives an optional status. An empty one, when the program still runs after the
    // limit, is not equal to 0, so this one check covers both a wrong status and a hang.
    EXPECT_EQ(program->wait_exit(2s), 0);
}

TEST_F(window_run, CloseRequestAtAPromptEndsWithStatusZeroWithin200ms) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "close_prompt");
    // The clock starts before the request is sent, so the measured time includes sending it and
    // noticing the exit. The wait of 2 s is longer than the 200 ms bound, so a slow end is
    // reported with its time and not as a hang.
    const auto sent = clock::now();
    x->send_close(w);
    const auto status = program->wait_exit(2s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - sent);
    ASSERT_TRUE(status.has_value()) << "still running after a close request";
    EXPECT_EQ(*status, 0) << program->err();
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(took.count(), 3000); // the sanitizer's own end of process is slow
#else
    EXPECT_LE(took.count(), 200);
#endif
}

struct ending_key {
    const char* name;
    unsigned long keysym;
    // Held down while the key itself is pressed.
    std::vector<unsigned long> modifiers;
};

// gtest finds this by argument lookup and prints the case name in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ending_key& k, std::ostream* os) {
    *os << k.name;
}

// window_run already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ending_keys : public window_run, public ::testing::WithParamInterface<ending_key> {};

TEST_P(ending_keys, EndTheRunWithStatusZero) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), std::string("ending_") + GetParam().name);
    x->key(GetParam().keysym, GetParam().modifiers);
    const auto status = program->wait_exit(2s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << program->err();
}

// The last argument turns a case name into the end of the test name, so names must be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(window, ending_keys,
                         ::testing::Values(ending_key{"ctrl_pause", XK_Pause, {XK_Control_L}},
                                           ending_key{
                                               "ctrl_scroll_lock", XK_Scroll_Lock, {XK_Control_L}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Caps Lock and Scroll Lock are each pressed twice, so both are off again when the digits are
// typed.
TEST_F(window_run, KeysThatNeverReachTheRingLeaveThePromptAlone) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "lone_keys_before");
    // Lone modifiers and locks, Scroll Lock without Ctrl, Alt+Enter: nothing reaches the ring.
    for (unsigned long k : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
                            XK_Caps_Lock, XK_Caps_Lock, XK_Scroll_Lock, XK_Scroll_Lock})
        x->key(k);
    x->key(XK_Return, {XK_Alt_L});
    // The digits make a leak visible: the window must equal a headless page that was given 42 and
    // nothing else. A stray character would stand before the 4, and a stray Enter would have ended
    // the entry.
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
    // Gives the pause time to take hold, so that the 7 arrives during it.
    std::this_thread::sleep_for(100ms);
    x->type("7"); // ends the pause and is consumed
    x->type("5");
    headless::run run;
    // Only the 5 is typed here. If the pause had not swallowed the 7, the window would show 75 and
    // differ from this page.
    run.type("5");
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    expect_shows(w, run.platform.snapshots.at(0), "pause_after");
}

// Twenty letters, a to t, are sent while the ring is unread. The first fifteen, a to o, stay and p
// to t are lost.
TEST_F(window_run, KeysTypedWhileNothingReadsKeepFifteenInOrderAndDropTheRest) {
    const Window w = start(BOX_PROGRAM, {"echo"});
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(program->wait_output("ready", 5s));
    // The echo program leaves the ring unread for a second.
    x->type("abcdefghijklmnopqrst", 5ms);
    // Longer than the program's one second of sleep, so the ring has been emptied and echoed
    // before the next key.
    std::this_thread::sleep_for(1500ms);
    // Shows that the ring takes keys again once it has been read. The Z must follow the o
    // directly, which also proves that none of p to t turned up late.
    x->type("Z");
    std::this_thread::sleep_for(300ms);
    const probe::image seen = x->grab(w);
    EXPECT_TRUE(probe::contains_cell_text(seen, "abcdefghijklmnoZ", 0xFFFFFF))
        << probe::write_png(seen, "fifteen_keys");
}

// The report box of the test program: "Unhandled Error #5".
class report_box : public window_run {
  protected:
    // Brings the program to the point where its box is up and has the keyboard, and returns the
    // box, or 0 when a step failed. Some of these steps record no failure of their own, so a test
    // must check the result.
    Window open_box() {
        main_window = start(BOX_PROGRAM, {"report"});
        if (main_window == 0) return 0;
        if (!program->wait_output("waiting", 5s)) return 0;
        // Once the first frame has given the window its size.
        int width = 0, height = 0;
        // At most 250 tries of 20 ms, about 5 s. Running out of tries is not a failure here; the
        // tests go on with the size the window has.
        for (int i = 0; i < 250 && !(width == 640 && height == 350); ++i) {
            std::this_thread::sleep_for(20ms);
            x->size(main_window, width, height);
        }
        // The program waits for any key before it raises error 5, so the box cannot appear before
        // the main window is ready.
        x->type("k");
        const auto box = x->find_window("Unhandled Error #5", 10s);
        EXPECT_TRUE(box.has_value()) << program->err();
        if (!box) return 0;
        // The keys that answer must go to the box and no longer to the main window, which start
        // gave the focus.
        x->focus(*box);
        std::this_thread::sleep_for(100ms);
        return *box;
    }
    Window main_window = 0;
};

TEST_F(report_box, ShowsCaptionTextAndButtonsAboveTheWindowWhileFramesGoOn) {
    const Window box = open_box();
    ASSERT_NE(box, 0u);
    probe::image seen;
    // The window can be found before it is painted, so it is grabbed again until the text is
    // there, for up to 50 x 20 ms = 1 s. The empty picture at the start makes the loop grab at
    // least once.
    for (int i = 0; i < 50 && !probe::contains_text(seen, "Continue?", 0); ++i) {
        std::this_thread::sleep_for(20ms);
        seen = x->grab(box);
    }
    for (const char* text : {"Line:94", "Illegal function call", "Continue?", "Yes", "No"})
        EXPECT_TRUE(probe::contains_text(seen, text, 0))
            << text << " missing; see " << probe::write_png(seen, "report_box");
    EXPECT_EQ(x->transient_for(box), main_window);
    // These properties are requests to a window manager. With none running, the test can check
    // only that the box sets them, not that they take effect.
    const auto state = x->atom_list(box, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MODAL"), state.end());
    EXPECT_EQ(x->atom_list(box, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    // Centred over the calculator's window.
    int bx, by, bw, bh, wx, wy, ww, wh;
    ASSERT_TRUE(x->position(box, bx, by) && x->size(box, bw, bh));
    ASSERT_TRUE(x->position(main_window, wx, wy) && x->size(main_window, ww, wh));
    // Halving whole numbers drops the remainder: a box 301 wide has its middle at 150. One pixel
    // of difference is therefore allowed.
    EXPECT_NEAR(bx + bw / 2, wx + ww / 2, 1);
    EXPECT_NEAR(by + bh / 2, wy + wh / 2, 1);
    // The window thread and the refresh thread go on: the page printed before the error shows.
    const probe::image page = x->grab(main_window);
    EXPECT_TRUE(probe::contains_cell_text(page, "BOX TEST", 0xFFFFFF))
        << probe::write_png(page, "report_box_window");
    // Esc and the window manager's close do nothing.
    x->key(XK_Escape);
    x->send_close(box);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(x->window_exists(box));
    EXPECT_TRUE(program->running());
    EXPECT_EQ(program->out().find("continued"), std::string::npos);
    // Enter takes the focused button, which is still Yes, and shows that the box remained usable
    // after the ignored input.
    x->key(XK_Return);
    EXPECT_TRUE(program->wait_output("continued", 3s));
}

struct box_answer_case {
    const char* name;
    // Each pair is a key and the modifiers held with it, sent in order before any click.
    std::vector<std::pair<unsigned long, std::vector<unsigned long>>> keys;
    int click_button; // -1: none; 0 Yes, 1 No
    // The expected answer: true when the program must go on, false when it must end.
    bool yes;
};

void PrintTo(const box_answer_case& c, std::ostream* os) {
    *os << c.name;
}

class box_answers : public report_box, public ::testing::WithParamInterface<box_answer_case> {};

TEST_P(box_answers, YesGoesOnAndNoEndsWithStatusZero) {
    const Window box = open_box();
    ASSERT_NE(box, 0u);
    const box_answer_case& c = GetParam();
    for (const auto& [keysym, mods] : c.keys)
        x->key(keysym, mods);
    if (c.click_button >= 0) {
        int bw, bh;
        ASSERT_TRUE(x->size(box, bw, bh));
        // The buttons sit at the bottom right, Yes left of No.
        const int y = bh - 22;
        // The click points are counted from the right and bottom edges, so they hold for any width
        // of the box: No at bw - 54, Yes at bw - 137. In a box 300 wide these are 246 and 163.
        // They repeat the layout by hand and have to follow it if the buttons move.
        const int no_x = bw - 16 - 38;
        x->click(box, c.click_button == 1 ? no_x : no_x - 83, y);
    }
    if (c.yes) {
        // After Yes the program prints this line and waits for another key, so it must still be
        // running. It is then ended with Ctrl+Break, for which the main window needs the focus
        // back from the box.
        EXPECT_TRUE(program->wait_output("continued", 3s)) << program->err();
        EXPECT_TRUE(program->running());
        x->focus(main_window);
        x->key(XK_Pause, {XK_Control_L});
        EXPECT_EQ(program->wait_exit(2s), 0);
    } else {
        const auto status = program->wait_exit(2s);
        ASSERT_TRUE(status.has_value()) << "still running after No";
        EXPECT_EQ(*status, 0);
        // The line is printed after the error check, so its absence shows that No ended the run
        // inside that check.
        EXPECT_EQ(program->out().find("continued"), std::string::npos);
    }
}

// The focus starts on Yes. One Tab, Shift+Tab or Right moves it to No, because with two buttons a
// step either way lands on the other one. Two Tabs come back to Yes.
INSTANTIATE_TEST_SUITE_P(
    window, box_answers,
    ::testing::Values(
        box_answer_case{"enter_takes_yes", {{XK_Return, {}}}, -1, true},
        box_answer_case{"space_takes_yes", {{XK_space, {}}}, -1, true},
        box_answer_case{"y", {{XK_y, {}}}, -1, true}, box_answer_case{"n", {{XK_n, {}}}, -1, false},
        box_answer_case{"tab_enter", {{XK_Tab, {}}, {XK_Return, {}}}, -1, false},
        box_answer_case{"right_space", {{XK_Right, {}}, {XK_space, {}}}, -1, false},
        box_answer_case{"tab_tab_enter", {{XK_Tab, {}}, {XK_Tab, {}}, {XK_Return, {}}}, -1, true},
        box_answer_case{"shift_tab_enter", {{XK_Tab, {XK_Shift_L}}, {XK_Return, {}}}, -1, false},
        box_answer_case{"click_yes", {}, 0, true}, box_answer_case{"click_no", {}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the program raises error 11 without waiting for a key, so the box comes up on its own. It
// has a single button, and its answer cannot save the run.
TEST_F(window_run, CriticalBoxOkEndsWithStatusOne) {
    const Window w = start(BOX_PROGRAM, {"critical"});
    ASSERT_NE(w, 0u);
    const auto box = x->find_window("Critical Error", 10s);
    ASSERT_TRUE(box.has_value()) << program->err();
    x->focus(*box);
    probe::image seen;
    for (int i = 0; i < 50 && !probe::contains_text(seen, "Division by zero", 0); ++i) {
        std::this_thread::sleep_for(20ms);
        seen = x->grab(*box);
    }
    EXPECT_TRUE(probe::contains_text(seen, "Division by zero", 0))
        << probe::write_png(seen, "critical_box");
    EXPECT_TRUE(probe::contains_text(seen, "OK", 0));
    // Guards against the report box being shown in place of the critical one.
    EXPECT_FALSE(probe::contains_text(seen, "Yes", 0));
    x->key(XK_Return);
    EXPECT_EQ(program->wait_exit(2s), 1);
    // The program prints this only if raising the critical error returns, which it must not.
    EXPECT_EQ(program->out().find("not ended"), std::string::npos);
}

// Repeats the start and the end to catch faults that show only now and then. The four ways take
// turns, five runs each: close request, Ctrl+Break, Ctrl+Scroll Lock, and the critical box, the
// only one that ends with status 1.
TEST_F(window_run, TwentyRunsInARowEndWithTheirStatus) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int way = i % 4;
        const Window w =
            start(way == 3 ? BOX_PROGRAM : TRACTOR_CG,
                  way == 3 ? std::vector<std::string>{"critical"} : std::vector<std::string>{});
        ASSERT_NE(w, 0u);
        // Once the first frame has shown, as an operator would see it.
        int width = 0, height = 0;
        // Up to 500 tries of 10 ms, about 5 s.
        for (int t = 0; t < 500 && !(width == 640 && height == 350); ++t) {
            std::this_thread::sleep_for(10ms);
            x->size(w, width, height);
        }
        int expected = 0;
        if (way == 0) {
            x->send_close(w);
        } else if (way == 1) {
            x->key(XK_Pause, {XK_Control_L});
        } else if (way == 2) {
            x->key(XK_Scroll_Lock, {XK_Control_L});
        } else {
            const auto box = x->find_window("Critical Error", 10s);
            ASSERT_TRUE(box.has_value());
            x->focus(*box);
            std::this_thread::sleep_for(50ms);
            x->key(XK_Return);
            expected = 1;
        }
        const auto status = program->wait_exit(3s);
        ASSERT_TRUE(status.has_value()) << "run " << i << " still going";
        EXPECT_EQ(*status, expected) << program->err();
        // In a build with the thread sanitizer a data race is reported on stderr, so the name
        // there means a report. Other builds pass this check as a matter of course.
        EXPECT_EQ(program->err().find("ThreadSanitizer"), std::string::npos) << program->err();
        // Drops the finished child before the next start. Without this, the assignment in start
        // would create the new child while the old object still exists.
        program.reset();
    }
}

TEST(window_start, WithoutADisplayFailsWithALineAndNoHang) {
    // The display name has no number, so opening it fails whatever servers run on the machine. No
    // fixture is used, since no server is wanted.
    probe::child program(TRACTOR_CG, {}, ":none");
    const auto status = program.wait_exit(5s);
    ASSERT_TRUE(status.has_value()) << "hangs without a display";
    EXPECT_NE(*status, 0);
    EXPECT_NE(program.err().find("cannot open the X display"), std::string::npos) << program.err();
}

TEST(window_start, WithoutGlxFailsWithALineAndNoHang) {
    // The server runs normally but without the GLX extension, so the program gets past opening the
    // display and fails at the next step.
    probe::xvfb server({"-extension", "GLX"});
    ASSERT_TRUE(server.running());
    probe::child program(TRACTOR_CG, {}, server.display());
    const auto status = program.wait_exit(5s);
    ASSERT_TRUE(status.has_value()) << "hangs without GLX";
    EXPECT_NE(*status, 0);
    EXPECT_NE(program.err().find("no GLX"), std::string::npos) << program.err();
}

} // namespace

namespace {

TEST(message_box, ThatCannotBeShownCountsAsYesWithALineOnStderr) {
    const char* saved = std::getenv("DISPLAY");
    // The value is copied, because setenv may invalidate the pointer from getenv. After that the
    // pointer only tells whether the variable was set at all, which keeps an empty DISPLAY apart
    // from a missing one when it is restored.
    const std::string display = saved ? saved : "";
    // From here to the restoring below, only code that cannot leave the test early may stand, or
    // later tests would inherit the broken display.
    setenv("DISPLAY", ":none", 1);
    platform::x11_services services;
    ::testing::internal::CaptureStderr();
    const screen::box_answer answer = services.ask_yes_no("Unhandled Error #5", "Line:94");
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (saved)
        setenv("DISPLAY", display.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(answer, screen::box_answer::not_shown);
    EXPECT_NE(err.find("cannot be shown"), std::string::npos) << err;

    // The runtime's report takes it as Yes: the error is cleared and the program goes on.
    headless::scripted_platform scripted;
    // The answer is scripted, so this half needs no display and tests only what the runtime makes
    // of it.
    scripted.answers.push_back(screen::box_answer::not_shown);
    screen::runtime rt(scripted);
    rt.pending_error = 5;
    screen::report_error(rt);
    EXPECT_EQ(rt.pending_error.load(), 0u);
    EXPECT_EQ(rt.exit_requested.load(), 0);
}

TEST(message_box, LayoutHoldsEveryLineAndTheButtonsInsideTheBox) {
    const auto b = platform::lay_out_box(platform::box_kind::yes_no,
                                         "Line:94\nIllegal function call\nContinue?");
    ASSERT_EQ(b.lines, (std::vector<std::string>{"Line:94", "Illegal function call", "Continue?"}));
    ASSERT_EQ(b.labels, (std::vector<std::string>{"Yes", "No"}));
    // The drawing is checked without any server: the pixels from draw_box are wrapped as a picture
    // and searched for the text.
    const probe::image img{b.width, b.height, platform::draw_box(b, 0)};
    for (const auto& line : b.lines)
        EXPECT_TRUE(probe::contains_text(img, line, platform::box_ink)) << line;
    // Yes must end before No begins, so the buttons cannot overlap.
    EXPECT_LT(b.buttons[0].x + b.buttons[0].width, b.buttons[1].x);
    EXPECT_LE(b.buttons[1].x + b.buttons[1].width, b.width);
    EXPECT_LE(b.buttons[1].y + b.buttons[1].height, b.height);
    // The focused button is framed in the focus colour, the other one not.
    const auto edge = [&](const std::vector<std::uint32_t>& px, int i) {
        // The pixel at the button's top left corner, which belongs to its frame. Rows lie one
        // after the other: in a box 300 wide, a button at x 200, y 100 gives 100 x 300 + 200 =
        // 30200.
        return px[static_cast<std::size_t>(b.buttons[i].y) * b.width + b.buttons[i].x];
    };
    const auto yes_focused = platform::draw_box(b, 0), no_focused = platform::draw_box(b, 1);
    EXPECT_EQ(edge(yes_focused, 0), platform::box_focus_edge);
    EXPECT_EQ(edge(yes_focused, 1), platform::box_button_edge);
    EXPECT_EQ(edge(no_focused, 1), platform::box_focus_edge);
    // Written whether or not the checks passed, so the layout can be looked at.
    probe::write_png(img, "report_box_layout");
}

} // namespace

namespace {

// Wheel outlines of giant radius, from mistyped axle heights: the reported ones (rear 4175625000
// mm, front 154525100 mm) and a front wheel whose outline of 2 x 10^9 steps crosses the page.
// Closing the window or Ctrl+Break while the side view is drawn ends the run as at a prompt.
struct giant_case {
    const char* name;
    // Four entries, each ended with Enter. The last Enter sets off the long drawing.
    const char* keys;
    bool close; // else Ctrl+Break
};

void PrintTo(const giant_case& c, std::ostream* os) {
    *os << c.name;
}

class giant_outlines : public window_run, public ::testing::WithParamInterface<giant_case> {};

TEST_P(giant_outlines, EndTheRunWithStatusZeroWithin100ms) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), std::string("giant_") + GetParam().name);
    x->type(GetParam().keys);
    // Long enough for the entries to be taken and the drawing to begin. The close or the key has
    // to arrive during the drawing, not at a prompt.
    std::this_thread::sleep_for(300ms); // the outlines of the last entry are being walked
    const auto sent = clock::now();
    if (GetParam().close)
        x->send_close(w);
    else
        x->key(XK_Pause, {XK_Control_L});
    const auto status = program->wait_exit(2s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - sent);
    // Puts the measured time into gtest's result file, also for runs that stay within the bound.
    RecordProperty("took_ms", static_cast<int>(took.count()));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << program->err();
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(took.count(), 3000); // the sanitizer's own end of process is slow
#else
    EXPECT_LE(took.count(), 100);
#endif
}

// Here the third and fourth entries are the giant ones; in the other set they are the second and
// the fourth.
constexpr const char* reported_heights = "3000\r2400\r4175625000\r154525100\r";
constexpr const char* crossing_front = "3000\r3640005632\r700\r9100000000\r";

// Both sets of heights are tried with both ways to end the run.
INSTANTIATE_TEST_SUITE_P(
    window, giant_outlines,
    ::testing::Values(giant_case{"reported_close", reported_heights, true},
                      giant_case{"reported_ctrl_break", reported_heights, false},
                      giant_case{"crossing_close", crossing_front, true},
                      giant_case{"crossing_ctrl_break", crossing_front, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
