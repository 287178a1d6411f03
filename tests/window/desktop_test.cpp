// The window on desktops whose window manager has its own ways: one that crashed and left its
// name on the root, and fluxbox, which reads the decorations and size hints only at a window's
// first map.
#include "window_fixture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace window_tests;

// A crashed EWMH window manager leaves the root naming its gone check window; freeglut's
// start-up reads that window. The program starts as with no window manager, and leaves the name
// to the next window manager, which replaces it.
TEST_F(window_run, StartsAtTheTopLeftAfterTheWindowManagerCrashed) {
    probe::window_manager wm(server.display(), *x, probe::window_manager_kind::openbox);
    ASSERT_TRUE(wm.running()) << wm.log();
    const Window check = x->window_manager_check();
    ASSERT_NE(check, 0u);
    wm.crash();
    // The probe's connection keeps the server from resetting: the stale name stays.
    for (int i = 0; i < 200 && x->window_exists(check); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(x->window_exists(check));
    ASSERT_EQ(x->property_values(x->root(), "_NET_SUPPORTING_WM_CHECK"),
              std::vector<long>{static_cast<long>(check)});

    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u) << program->err();
    expect_shows(w, first_prompt_page(), "after_crash_title_box");
    int left = -1, top = -1;
    ASSERT_TRUE(x->position(w, left, top));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(x->property_values(x->root(), "_NET_SUPPORTING_WM_CHECK"),
              std::vector<long>{static_cast<long>(check)});
    expect_close_ends_the_run(w, [&] { x->send_close(w); });
}

class fluxbox_window : public managed_run {
  protected:
    fluxbox_window() : managed_run(probe::window_manager_kind::fluxbox) {}
};

// fluxbox decides what it offers when it first maps the window: the hints must be there by then.
TEST_F(fluxbox_window, OffersMinimiseMaximiseAndCloseButNoResizeFromTheStart) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    for (const bool after_the_first_frame : {false, true}) {
        if (after_the_first_frame) expect_shows(w, first_prompt_page(), "fluxbox_title_box");
        const auto actions = x->atom_list(w, "_NET_WM_ALLOWED_ACTIONS");
        for (const char* wanted : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                   "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_CLOSE"})
            EXPECT_TRUE(has(actions, wanted)) << wanted << " not in " << joined(actions)
                                              << (after_the_first_frame ? "" : " at the map");
        EXPECT_FALSE(has(actions, "_NET_WM_ACTION_RESIZE"))
            << joined(actions) << (after_the_first_frame ? "" : " at the map");
    }
}

TEST_F(fluxbox_window, MaximiseIsUndoneToTheFrameSize) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "fluxbox_before_maximise");
    x->watch(w);
    ASSERT_EQ(run_tool("/usr/bin/wmctrl",
                       {"-i", "-r", hex(w), "-b", "add,maximized_vert,maximized_horz"},
                       server.display()),
              0);
    const size_undoing u = watch_size_undone(w, 3s);
    ASSERT_TRUE(u.imposed.has_value()) << "fluxbox left the size alone";
    expect_frame_size_back(w, u, 100, 300ms, first_prompt_page(), "fluxbox_after_maximise");
}

TEST_F(fluxbox_window, CloseThroughTheWindowManagerEndsWithStatusZero) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), "fluxbox_close");
    expect_close_ends_the_run(w, [&] { x->request_close(w); });
}

} // namespace
