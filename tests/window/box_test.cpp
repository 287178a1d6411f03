// The message boxes: the report box and its answers, the critical box, a box that cannot be
// shown, and the layout of the box.
#include "platform/message_box.hpp"
#include "platform/services.hpp"
#include "platform/x_errors.hpp"
#include "screen/errors.hpp"
#include "window_fixture.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

using namespace window_tests;

// The report box of the test program: "Unhandled Error #5".
class report_box : public window_run {
  protected:
    Window open_box() {
        main_window = start(BOX_PROGRAM, {"report"});
        if (main_window == 0) return 0;
        if (!program->wait_output("waiting", 5s)) return 0;
        // Once the first frame has given the window its size.
        int width = 0, height = 0;
        for (int i = 0; i < 250 && !(width == 640 && height == 350); ++i) {
            std::this_thread::sleep_for(20ms);
            x->size(main_window, width, height);
        }
        x->type("k");
        const auto box = x->find_window("Unhandled Error #5", 10s);
        EXPECT_TRUE(box.has_value()) << program->err();
        if (!box) return 0;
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
    for (int i = 0; i < 50 && !probe::contains_text(seen, "Continue?", 0); ++i) {
        std::this_thread::sleep_for(20ms);
        seen = x->grab(box);
    }
    for (const char* text : {"Line:94", "Illegal function call", "Continue?", "Yes", "No"})
        EXPECT_TRUE(probe::contains_text(seen, text, 0))
            << text << " missing; see " << probe::write_png(seen, "report_box");
    EXPECT_EQ(x->transient_for(box), main_window);
    const auto state = x->atom_list(box, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MODAL"), state.end());
    EXPECT_EQ(x->atom_list(box, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    // Centred over the calculator's window.
    int bx, by, bw, bh, wx, wy, ww, wh;
    ASSERT_TRUE(x->position(box, bx, by) && x->size(box, bw, bh));
    ASSERT_TRUE(x->position(main_window, wx, wy) && x->size(main_window, ww, wh));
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
    x->key(XK_Return);
    EXPECT_TRUE(program->wait_output("continued", 3s));
}

struct box_answer_case {
    const char* name;
    std::vector<std::pair<unsigned long, std::vector<unsigned long>>> keys;
    int click_button; // -1: none; 0 Yes, 1 No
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
        const int no_x = bw - 16 - 38;
        x->click(box, c.click_button == 1 ? no_x : no_x - 83, y);
    }
    if (c.yes) {
        EXPECT_TRUE(program->wait_output("continued", 3s)) << program->err();
        EXPECT_TRUE(program->running());
        x->focus(main_window);
        x->key(XK_Pause, {XK_Control_L});
        EXPECT_EQ(program->wait_exit(end_limit), 0) << program->err();
    } else {
        const auto status = program->wait_exit(end_limit);
        ASSERT_TRUE(status.has_value()) << "still running after No";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(program->out().find("continued"), std::string::npos);
    }
}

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

// Ways the report box goes that end the run with 0: destroyed by another client (as xdotool
// windowclose does), it counts as a box that cannot be shown, Yes with a line on stderr, and the
// run goes on until the window's close; with the window closed first, the answer ends the run.
struct box_end_case {
    const char* name;
    bool box_destroyed; // else: the window closed, then the box answered
};

void PrintTo(const box_end_case& c, std::ostream* os) {
    *os << c.name;
}

class box_ends : public report_box, public ::testing::WithParamInterface<box_end_case> {};

TEST_P(box_ends, TheRunWithStatusZero) {
    const Window box = open_box();
    ASSERT_NE(box, 0u);
    if (GetParam().box_destroyed) {
        ASSERT_EQ(
            run_tool("/usr/bin/xdotool", {"windowclose", std::to_string(box)}, server.display()),
            0);
        EXPECT_TRUE(program->wait_output("continued", 3s)) << program->err();
        EXPECT_NE(program->err().find("cannot be shown"), std::string::npos) << program->err();
        ASSERT_TRUE(program->running()) << program->err();
        x->send_close(main_window);
    } else {
        x->send_close(main_window);
        // The program waits for the answer.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(program->running());
        x->focus(box);
        x->key(XK_Return);
    }
    const auto status = program->wait_exit(end_limit);
    ASSERT_TRUE(status.has_value()) << "still running; stderr: " << program->err();
    EXPECT_EQ(*status, 0) << program->err();
}

INSTANTIATE_TEST_SUITE_P(window, box_ends,
                         ::testing::Values(box_end_case{"destroyed_by_another_client", true},
                                           box_end_case{"answered_after_the_close", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box may be asked for in the moment between its owner's loss and the window thread's
// noticing it: shown all the same, in the middle of the screen, and no X error makes it count as
// not shown.
TEST_F(window_run, BoxWhoseOwnerIsGoneIsCentredOnTheScreenAndShown) {
    // The program's own error recording beneath the probe's, which keeps only its own
    // connections' errors: an error the box meets makes it count as not shown, as in a run.
    platform::install_x_error_handlers();
    x = std::make_unique<probe::connection>(server.display());
    const Window gone = x->map_bottom_window("_NET_WM_WINDOW_TYPE_NORMAL", 350);
    x->destroy(gone);
    ASSERT_FALSE(x->window_exists(gone));
    const probe::scoped_display display(server.display());
    platform::box_result result = platform::box_result::not_shown;
    ::testing::internal::CaptureStderr();
    probe::limited_thread asker([&] {
        result = platform::show_box(platform::box_kind::yes_no, "Unhandled Error #5",
                                    "Line:94\nIllegal function call\nContinue?", gone);
    });
    const auto box = x->find_window("Unhandled Error #5", 10s);
    EXPECT_TRUE(box.has_value());
    if (box) {
        int bx, by, bw, bh;
        EXPECT_TRUE(x->position(*box, bx, by) && x->size(*box, bw, bh));
        EXPECT_NEAR(bx + bw / 2, x->screen_width() / 2, 1);
        EXPECT_NEAR(by + bh / 2, x->screen_height() / 2, 1);
        EXPECT_EQ(x->transient_for(*box), 0u);
        x->focus(*box);
        x->key(XK_n);
    }
    asker.join(10s, "the answered box");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, platform::box_result::no);
    EXPECT_EQ(err, "");
}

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
    EXPECT_FALSE(probe::contains_text(seen, "Yes", 0));
    x->key(XK_Return);
    EXPECT_EQ(program->wait_exit(end_limit), 1);
    EXPECT_EQ(program->out().find("not ended"), std::string::npos);
}

TEST(message_box, ThatCannotBeShownCountsAsYesWithALineOnStderr) {
    const probe::scoped_display display(":none");
    platform::x11_services services;
    ::testing::internal::CaptureStderr();
    const screen::box_answer answer = services.ask_yes_no("Unhandled Error #5", "Line:94");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, screen::box_answer::not_shown);
    EXPECT_NE(err.find("cannot be shown"), std::string::npos) << err;

    // The runtime's report takes it as Yes: the error is cleared and the program goes on.
    headless::scripted_platform scripted;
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
    const probe::image img{b.width, b.height, platform::draw_box(b, 0)};
    for (const auto& line : b.lines)
        EXPECT_TRUE(probe::contains_text(img, line, platform::box_ink)) << line;
    EXPECT_LT(b.buttons[0].x + b.buttons[0].width, b.buttons[1].x);
    EXPECT_LE(b.buttons[1].x + b.buttons[1].width, b.width);
    EXPECT_LE(b.buttons[1].y + b.buttons[1].height, b.height);
    // The focused button is framed in the focus colour, the other one not.
    const auto edge = [&](const std::vector<std::uint32_t>& px, int i) {
        return px[static_cast<std::size_t>(b.buttons[i].y) * b.width + b.buttons[i].x];
    };
    const auto yes_focused = platform::draw_box(b, 0), no_focused = platform::draw_box(b, 1);
    EXPECT_EQ(edge(yes_focused, 0), platform::box_focus_edge);
    EXPECT_EQ(edge(yes_focused, 1), platform::box_button_edge);
    EXPECT_EQ(edge(no_focused, 1), platform::box_focus_edge);
    probe::write_png(img, "report_box_layout");
}

} // namespace
