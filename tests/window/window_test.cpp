// The real window under Xvfb: its size, place and title, its pixels against the headless page
// for the same keys, the ways a run ends, and a start that cannot succeed.
#include "window_fixture.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace window_tests;

TEST_F(window_run, SettlesAt640x350AtTheTopLeftTitledUntitledShowingTheTitleBox) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    const screen::screen_page page = first_prompt_page();
    expect_shows(w, page, "title_box");
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 350);
    EXPECT_EQ(x->title(w), "Untitled");
    // With no window manager to place it, the whole client area is on the screen.
    int left = -1, top = -1;
    ASSERT_TRUE(x->position(w, left, top));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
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

// A size that differs from the frame size in one dimension only is undone too.
struct user_size {
    const char* name;
    int width, height;
};

void PrintTo(const user_size& s, std::ostream* os) {
    *os << s.name;
}

class sizes_off_in_one_dimension : public window_run,
                                   public ::testing::WithParamInterface<user_size> {};

TEST_P(sizes_off_in_one_dimension, AreUndoneToTheFrameSize) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    const screen::screen_page page = first_prompt_page();
    expect_shows(w, page, std::string("one_dimension_before_") + GetParam().name);
    x->watch(w);
    x->resize(w, GetParam().width, GetParam().height);
    const size_undoing undoing = watch_size_undone(w, 1s);
    ASSERT_TRUE(undoing.imposed.has_value()) << "the probe's resize did not happen";
    EXPECT_EQ(undoing.imposed_width, GetParam().width);
    EXPECT_EQ(undoing.imposed_height, GetParam().height);
    expect_frame_size_back(w, undoing, 300, 100ms, page,
                           std::string("one_dimension_after_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(window, sizes_off_in_one_dimension,
                         ::testing::Values(user_size{"wider", 700, 350},
                                           user_size{"taller", 640, 500},
                                           user_size{"narrower", 600, 350},
                                           user_size{"shorter", 640, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the run is paused the window keeps the picture it had when the pause began. At the
// first prompt Ctrl+G takes the cursor off for the bell's 250 ms; a pause that begins within
// them keeps it off in the window, though the page has it back on.
TEST_F(window_run, WhilePausedTheWindowKeepsThePictureOfThePausesStart) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under the sanitizer the cursor goes off too late to pause within the bell";
#endif
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    const screen::screen_page page = first_prompt_page();
    const probe::image cursor_on = probe::page_image(page);
    expect_shows(w, page, "paused_before");
    // Raw grabs while the time counts: quick enough to poll.
    const std::vector<char> raw_cursor_on = x->grab_raw(w, 0, 0, 640, 350);
    const auto bell = clock::now();
    x->key(XK_g, {XK_Control_L});
    // The cursor off in the window, then Pause 100 ms after the bell began.
    std::vector<char> raw_at_pause;
    do {
        std::this_thread::sleep_for(5ms);
        raw_at_pause = x->grab_raw(w, 0, 0, 640, 350);
    } while (raw_at_pause == raw_cursor_on && ms_since(bell) < 200);
    const long wait_more = 100 - ms_since(bell);
    if (wait_more > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_more));
    raw_at_pause = x->grab_raw(w, 0, 0, 640, 350);
    x->key(XK_Pause);
    const long paused_after = ms_since(bell);
    const probe::image at_pause = x->grab(w);
    RecordProperty("pause_after_the_bell_ms", static_cast<int>(paused_after));
    ASSERT_LT(paused_after, 250) << "the pause began after the bell";
    // What the window showed then is the prompt with the cursor off: it differs from the page
    // with the cursor on in one text cell only.
    ASSERT_EQ(at_pause.width, cursor_on.width);
    ASSERT_EQ(at_pause.height, cursor_on.height);
    int left = at_pause.width, right = -1, top = at_pause.height, bottom = -1;
    for (int y = 0; y < at_pause.height; ++y)
        for (int i = 0; i < at_pause.width; ++i)
            if (at_pause.rgb[static_cast<std::size_t>(y) * at_pause.width + i] !=
                cursor_on.rgb[static_cast<std::size_t>(y) * cursor_on.width + i]) {
                left = std::min(left, i);
                right = std::max(right, i);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the cursor was on when the pause began; "
                        << probe::write_png(at_pause, "paused_at_start");
    EXPECT_EQ(left / 8, right / 8) << probe::write_png(at_pause, "paused_at_start");
    EXPECT_EQ(top / 14, bottom / 14) << probe::write_png(at_pause, "paused_at_start");

    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(x->grab_raw(w, 0, 0, 640, 350) == raw_at_pause)
        << probe::write_png(x->grab(w), "paused_later") << " differs from "
        << probe::write_png(at_pause, "paused_at_start");
    // A key ends the pause (and is consumed): the window shows the page again, cursor on.
    x->type("1");
    expect_shows(w, page, "paused_after");
}

// The values of one whole run, and the page at each point the test looks at.
struct whole_run_point {
    // Typed in one go, with \r as Enter. A point without \r answers a prompt that takes a single
    // key.
    std::string keys;
    std::string name;
};
const whole_run_point whole_run[] = {
    {"3000\r2500\r", "two_values"},
    // No point more keys than the ring holds: a program slowed down on a busy machine may
    // read none of them before the last arrives.
    {"700\r500\r1200\r", "axle_heights_and_force"},
    {"300\r600\r1500\r", "lift_test"},
    {"x", "hitch_prompt"},
    {"800\r400\r", "balance_weight"},
    {"y", "end_prompt"},
};

TEST_F(window_run, WholeRunShowsTheHeadlessPageAtEveryPoint) {
    headless::run run;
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
    EXPECT_EQ(program->wait_exit(end_limit), 0);
}

TEST_F(window_run, CloseRequestAtAPromptEndsWithStatusZeroWithin200ms) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "close_prompt");
    const stall_meter meter({program->pid(), server.pid()});
    const auto sent = clock::now();
    x->send_close(w);
    const auto status = program->wait_exit(5s);
    const long took = ms_since(sent) - meter.stalled_ms();
    ASSERT_TRUE(status.has_value()) << "still running after a close request";
    EXPECT_EQ(*status, 0) << program->err();
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(took, 3000); // the sanitizer's own end of process is slow
#else
    EXPECT_LE(took, 200) << meter.stalled_ms() << " ms stalled besides";
#endif
}

// A process ends only once every one of its threads has: a thread of lower priority than the
// program's, such as a library's background writer at nice 19, waits hundreds of milliseconds for a
// CPU on a busy machine before it can end, and the window stays that long after a close.
TEST_F(window_run, EveryThreadOfTheRunHasTheProgramsPriority) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    // By the first frame the OpenGL driver has started its threads.
    expect_shows(w, first_prompt_page(), "priorities");
    const auto of_main = probe::scheduling_of(program->pid(), program->pid());
    ASSERT_TRUE(of_main.has_value());
    const auto threads = probe::threads_of(program->pid());
    ASSERT_GT(threads.size(), 3u);
    for (const int tid : threads) {
        const auto s = probe::scheduling_of(program->pid(), tid);
        if (!s) continue; // ended meanwhile
        EXPECT_EQ(s->nice, of_main->nice) << s->name << " (" << tid << ")";
        EXPECT_EQ(s->policy, of_main->policy) << s->name << " (" << tid << ")";
    }
}

// The window of a run that just ended stays on the server until it has read the end, and a run
// started at once finds it there: the window a start returns is the new run's own, which a close
// ends. Here the old window is a probe's window of the same title.
TEST_F(window_run, StartTakesTheNewRunsWindowNotAnOldOneOfTheSameTitle) {
    const Window old = x->map_titled_window("Untitled");
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    EXPECT_NE(w, old);
    ASSERT_TRUE(wait_for_frame_size(w)) << "the window never took the frame size";
    x->send_close(w);
    EXPECT_EQ(program->wait_exit(end_limit), 0) << "the close went elsewhere";
}

TEST_F(window_run, TwentyRunsInARowEndWithTheirStatus) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int way = i % 4;
        const Window w =
            start(way == 3 ? BOX_PROGRAM : TRACTOR_CG,
                  way == 3 ? std::vector<std::string>{"critical"} : std::vector<std::string>{});
        ASSERT_NE(w, 0u);
        // Once the first frame has shown, as an operator would see it.
        wait_for_frame_size(w);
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
        const auto status = program->wait_exit(end_limit);
        ASSERT_TRUE(status.has_value()) << "run " << i << " still going";
        EXPECT_EQ(*status, expected) << program->err();
        EXPECT_EQ(program->err().find("ThreadSanitizer"), std::string::npos) << program->err();
        program.reset();
    }
}

// A bare xinit or kiosk session: the program is the server's only client while it starts, and
// the server resets when its last client leaves. The probe leaves before each start (the server
// resets then, and the program connects to the fresh server) and comes back only once the
// server's log shows the program's start-up over: its first connection closed and another one
// open. The log also shows that nobody else was connected when that first connection closed.
TEST_F(window_run, TwentyClosesOnAServerThatResetsEndWithZeroAndKeepTheWindowToTheEnd) {
    long slowest = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int generation = server.generation();
        x.reset();
        ASSERT_TRUE(server.wait_generation(generation + 1, 5s)) << "the server did not reset";
        program = std::make_unique<probe::child>(TRACTOR_CG, std::vector<std::string>{},
                                                 server.display());
        connections_of c;
        const auto deadline = clock::now() + 10s;
        while (program->running() && clock::now() < deadline) {
            c = look_up(server.client_changes(), program->pid());
            if (c.closed >= 1 && c.open()) break;
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(program->running()) << "start-up failed: " << program->err();
        ASSERT_TRUE(c.closed >= 1 && c.open()) << "start-up did not end";
        ASSERT_TRUE(c.alone_at_first_close) << "another client was connected";

        x = std::make_unique<probe::connection>(server.display());
        const auto w = x->find_window("Untitled", 10s);
        ASSERT_TRUE(w.has_value()) << program->err();
        ASSERT_TRUE(wait_for_frame_size(*w));
        x->watch(*w);
        const auto sent = clock::now();
        x->send_close(*w);
        const close_outcome o = watch_the_end(server, *x, *program, *w, sent);
        ASSERT_TRUE(o.status.has_value()) << "still running after a close request";
        EXPECT_EQ(*o.status, 0);
        EXPECT_LE(o.net_ms(), close_limit.count())
            << o.took_ms << " ms, " << o.stalled_ms << " of them stalled";
        EXPECT_FALSE(o.destroyed_before_the_end);
        EXPECT_EQ(program->err(), "");
        slowest = std::max(slowest, o.took_ms);
        program.reset();
    }
    RecordProperty("slowest_close_ms", static_cast<int>(slowest));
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
    std::this_thread::sleep_for(300ms); // the outlines of the last entry are being walked
    const stall_meter meter({program->pid(), server.pid()});
    const auto sent = clock::now();
    if (GetParam().close)
        x->send_close(w);
    else
        x->key(XK_Pause, {XK_Control_L});
    const auto status = program->wait_exit(5s);
    const long took = ms_since(sent) - meter.stalled_ms();
    RecordProperty("took_ms", static_cast<int>(took));
    RecordProperty("stalled_ms", static_cast<int>(meter.stalled_ms()));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0) << program->err();
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(took, 3000); // the sanitizer's own end of process is slow
#else
    EXPECT_LE(took, 100);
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
