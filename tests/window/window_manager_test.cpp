// The window under real window managers: under openbox, what it offers, where it sits, a size
// the window manager imposes, and a close through the window manager; under matchbox, which keeps
// a size of its own, the frame at the client area's top-left and few requests for the frame size.
#include "window_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace window_tests;

// The window under openbox, a real window manager.
class managed_window : public managed_run {
  protected:
    managed_window() : managed_run(probe::window_manager_kind::openbox) {}
};

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The window asks for a caption with its menu, minimise and maximise buttons and a border,
// and for moving, minimising, maximising and closing, but for no sizing. openbox grants maximise
// only to a window it may also resize, so here the maximise button is openbox's to drop.
TEST_F(managed_window, OffersMoveMinimiseAndCloseButNoSizingAndSitsOnTheScreen) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "managed_title_box");
    const auto actions = x->atom_list(w, "_NET_WM_ALLOWED_ACTIONS");
    std::string all;
    for (const auto& a : actions)
        all += a + " ";
    for (const char* wanted :
         {"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"})
        EXPECT_TRUE(has(actions, wanted)) << wanted << " not in " << all;
    EXPECT_FALSE(has(actions, "_NET_WM_ACTION_RESIZE")) << all;
    // What other window managers read: functions move 4, minimise 8, maximise 16, close 32,
    // not resize 2; decorations border 2, title 8, menu 16, minimise 32, maximise 64, not the
    // sizing handles 4.
    const auto motif = x->property_values(w, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0] & 3, 3);
    EXPECT_EQ(motif[1], 4 | 8 | 16 | 32);
    EXPECT_EQ(motif[2], 2 | 8 | 16 | 32 | 64);
    // A caption above the client area, and below it no sizing handle: the frame's bottom edge
    // is as thin as its sides.
    const auto frame = x->property_values(w, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[2], frame[0]);
    EXPECT_EQ(frame[3], frame[0]);
    // The window manager placed the whole frame on the screen.
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x->position(w, left, top) && x->size(w, width, height));
    EXPECT_GE(left - frame[0], 0);
    EXPECT_GE(top - frame[2], 0);
    EXPECT_LE(left + width + frame[1], x->screen_width());
    EXPECT_LE(top + height + frame[3], x->screen_height());
}

// A size the window manager gives the window is undone by the next frame, as a size the user
// chooses is: openbox makes a window it may not resize full-screen on request all the same.
TEST_F(managed_window, SizeTheWindowManagerImposesIsUndoneToTheFrameSize) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "managed_before_full_screen");
    x->watch(w);
    ASSERT_EQ(
        run_tool("/usr/bin/wmctrl", {"-i", "-r", hex(w), "-b", "add,fullscreen"}, server.display()),
        0);
    const size_undoing undoing = watch_size_undone(w, 3s);
    ASSERT_TRUE(undoing.imposed.has_value()) << "the window manager left the size alone";
    EXPECT_EQ(undoing.imposed_width, x->screen_width());
    EXPECT_EQ(undoing.imposed_height, x->screen_height());
    // It stays so, no longer full-screen, and shows the page.
    expect_frame_size_back(w, undoing, 100, 300ms, first_prompt_page(),
                           "managed_after_full_screen");
    EXPECT_FALSE(has(x->atom_list(w, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"));
}

TEST_F(managed_window, CloseThroughTheWindowManagerEndsWithStatusZeroAndKeepsTheWindow) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "managed_close");
    // What wmctrl or a pager sends.
    expect_close_ends_the_run(w, [&] { x->request_close(w); });
}

} // namespace

namespace {

using namespace window_tests;

// Under matchbox, as on a kiosk: it gives every window a size of its own (1272 x 1000 here).
class kiosk_window : public managed_run {
  protected:
    kiosk_window() : managed_run(probe::window_manager_kind::matchbox) {}
};

// How soon the window shows a page.
#if defined(__SANITIZE_THREAD__)
constexpr auto show_limit = 10s; // the sanitizer's pace, with the other sanitized runs beside it
#else
constexpr auto show_limit = 2s;
#endif

// The page at the client area's top-left, one pixel for one, and every other pixel black.
bool shows_at_top_left(const probe::image& seen, const probe::image& page) {
    if (seen.width < page.width || seen.height < page.height) return false;
    for (int y = 0; y < seen.height; ++y)
        for (int i = 0; i < seen.width; ++i) {
            const std::uint32_t p = seen.rgb[static_cast<std::size_t>(y) * seen.width + i];
            const bool on_page = i < page.width && y < page.height;
            if (p != (on_page ? page.rgb[static_cast<std::size_t>(y) * page.width + i] : 0))
                return false;
        }
    return true;
}

// Waits until the window shows the page so; the time it took, or nothing (and both pictures
// written) when it did not within the limit.
std::optional<long> wait_for_top_left(probe::connection& x, Window w,
                                      const screen::screen_page& page, const std::string& name,
                                      std::chrono::milliseconds limit) {
    const probe::image expected = probe::page_image(page);
    const auto since = clock::now();
    probe::image seen;
    for (;;) {
        seen = x.grab(w);
        if (shows_at_top_left(seen, expected)) return ms_since(since);
        if (clock::now() - since > limit) break;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << name << ": not at the top-left of a black " << seen.width << " x "
                  << seen.height << " client area; see " << probe::write_png(seen, name + ".window")
                  << " and " << probe::write_png(expected, name + ".expected");
    return std::nullopt;
}

TEST_F(kiosk_window, ShowsTheFrameAtTheTopLeftOfTheSizeItImposesEchoesAKeyAndClosesWithZero) {
    const screen::screen_page first = first_prompt_page();
    headless::run run;
    run.type("7");
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    const screen::screen_page typed = run.platform.snapshots.at(0);

    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    // From the moment the window is mapped.
    const auto shown = wait_for_top_left(*x, w, first, "kiosk_title_box", show_limit);
    ASSERT_TRUE(shown.has_value());
    RecordProperty("shown_after_ms", static_cast<int>(*shown));
    // The window manager's size, not the frame's, or this tells nothing.
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));
    EXPECT_TRUE(width > 640 && height > 350) << width << " x " << height;

    x->type("7");
    EXPECT_TRUE(wait_for_top_left(*x, w, typed, "kiosk_typed", show_limit).has_value());
    expect_close_ends_the_run(w, [&] { x->send_close(w); });
}

// matchbox keeps its size whatever the window asks for. The window asks for the frame size once
// a size changes (here: a dock takes the bottom of the screen), not on every tick, and shows the
// page at the top-left of each new size.
TEST_F(kiosk_window, AsksForTheFrameSizeOnlyWhenTheSizeChanges) {
    const screen::screen_page page = first_prompt_page();
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    probe::resize_requests asked(server.display(), w);
    ASSERT_TRUE(asked.recording());
    ASSERT_TRUE(wait_for_top_left(*x, w, page, "kiosk_before_dock", show_limit).has_value());
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));

    // Two seconds with no size change but the window manager's own.
    std::this_thread::sleep_for(2s);
    const auto before_dock = asked.so_far();
    RecordProperty("requests_in_2s", static_cast<int>(before_dock.size()));
    EXPECT_LE(before_dock.size(), 3u);

    x->map_bottom_window("_NET_WM_WINDOW_TYPE_DOCK", 100);
    std::this_thread::sleep_for(2s);
    int docked_width = 0, docked_height = 0;
    ASSERT_TRUE(x->size(w, docked_width, docked_height));
    ASSERT_EQ(docked_height, height - 100) << "the dock left the size alone";
    const auto after_dock = asked.so_far();
    RecordProperty("requests_after_the_size_change",
                   static_cast<int>(after_dock.size() - before_dock.size()));
    EXPECT_GE(after_dock.size() - before_dock.size(), 1u);
    EXPECT_LE(after_dock.size() - before_dock.size(), 3u);
    for (const auto& r : after_dock) {
        EXPECT_EQ(r.width, 640);
        EXPECT_EQ(r.height, 350);
    }
    EXPECT_TRUE(wait_for_top_left(*x, w, page, "kiosk_after_dock", show_limit).has_value());
}

} // namespace
