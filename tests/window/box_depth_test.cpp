// The report box on screens of every true-colour depth and class, read back as colours; and the
// keys that reach the ring only through the event filter (Print) or a key release (Alt). Every
// server here resets when its last client leaves: the probe's connection is open first.
#include "headless.hpp"
#include "platform/message_box.hpp"
#include "x_probe.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using probe::visual_class;
using probe::Window;

const char* const report_text = "Line:94\nIllegal function call\nContinue?";

// The largest difference of one colour channel between two images of one size.
int largest_difference(const probe::image& a, const probe::image& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>(a.rgb[i] >> shift & 0xFF) -
                          static_cast<int>(b.rgb[i] >> shift & 0xFF);
            largest = std::max(largest, std::abs(d));
        }
    return largest;
}

// Waits until the box shows the picture of its layout with this button focused, each channel
// within the screen's precision; returns the last picture read.
probe::image expect_box(probe::connection& x, Window box, int focused, int tolerance,
                        const std::string& name) {
    const auto layout = platform::lay_out_box(platform::box_kind::yes_no, report_text);
    const probe::image expected{layout.width, layout.height, platform::draw_box(layout, focused)};
    probe::image seen;
    const auto deadline = probe::clock::now() + 3s;
    do {
        std::this_thread::sleep_for(20ms);
        seen = x.grab(box);
    } while (largest_difference(seen, expected) > tolerance && probe::clock::now() < deadline);
    const int difference = largest_difference(seen, expected);
    EXPECT_LE(difference, tolerance)
        << name << ": " << seen.width << " x " << seen.height << ", a channel off by " << difference
        << "; see " << probe::write_png(seen, name + ".box") << " and "
        << probe::write_png(expected, name + ".expected");
    return seen;
}

struct screen_case {
    const char* name;
    int depth;
    std::vector<std::string> args;
    visual_class kind;
    int tolerance; // half a step of the narrowest channel
    bool may_be_missing;
};

const screen_case screens[] = {
    {"depth16", 16, {}, visual_class::true_colour, 5, false},
    {"depth24", 24, {}, visual_class::true_colour, 0, false},
    {"depth30", 30, {}, visual_class::true_colour, 1, true},
    {"direct_colour24", 24, {"-cc", "5"}, visual_class::direct_colour, 0, false},
};

void PrintTo(const screen_case& s, std::ostream* os) {
    *os << s.name;
}

class report_box_on_screen
    : public ::testing::TestWithParam<std::tuple<screen_case, bool /* answer yes */>> {};

TEST_P(report_box_on_screen, ShowsCaptionLinesAndButtonsAndTakesTheAnswer) {
    const auto& [screen, yes] = GetParam();
    const std::string name = std::string(screen.name) + (yes ? "_yes" : "_no");
    probe::xvfb server(probe::screen_depth{screen.depth}, screen.args);
    if (!server.running() && screen.may_be_missing)
        GTEST_SKIP() << "this Xvfb does not start with a " << screen.depth << "-bit screen";
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    probe::connection x(server.display());
    const probe::visual_facts offered = x.screen_visual();
    if (screen.may_be_missing && (offered.depth != screen.depth || offered.kind != screen.kind))
        GTEST_SKIP() << "this Xvfb offers no " << screen.depth << "-bit "
                     << (screen.kind == visual_class::true_colour ? "TrueColor" : "DirectColor")
                     << " screen (it gives depth " << offered.depth << ")";
    ASSERT_EQ(offered.depth, screen.depth);
    ASSERT_EQ(offered.kind, screen.kind);

    probe::child program(BOX_PROGRAM, {"report"}, server.display());
    const auto window = x.find_window("Untitled", 10s);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.err();
    x.focus(*window);
    ASSERT_TRUE(program.wait_output("waiting", 5s)) << program.err();
    int width = 0, height = 0;
    for (int i = 0; i < 250 && !(width == 640 && height == 350); ++i) {
        std::this_thread::sleep_for(20ms);
        x.size(*window, width, height);
    }
    x.type("k");
    // The caption is the title the box is found by.
    const auto box = x.find_window("Unhandled Error #5", 10s);
    ASSERT_TRUE(box.has_value()) << program.err();
    EXPECT_EQ(program.err().find("cannot be shown"), std::string::npos) << program.err();
    const probe::visual_facts drawn_on = x.visual(*box);
    EXPECT_EQ(drawn_on.depth, screen.depth);
    EXPECT_EQ(drawn_on.kind, screen.kind);
    x.focus(*box);

    const probe::image seen = expect_box(x, *box, 0, screen.tolerance, name);
    for (const char* text : {"Line:94", "Illegal function call", "Continue?", "Yes", "No"})
        EXPECT_TRUE(probe::contains_text(seen, text, 0)) << text << " missing";

    if (yes) {
        x.key(XK_Return);
        EXPECT_TRUE(program.wait_output("continued", 3s)) << program.err();
        EXPECT_TRUE(program.running());
        x.focus(*window);
        x.key(XK_Pause, {XK_Control_L});
        EXPECT_EQ(program.wait_exit(10s), 0);
    } else {
        // The focus moves to No and the box repaints at this depth too.
        x.key(XK_Tab);
        expect_box(x, *box, 1, screen.tolerance, name + "_focus_no");
        x.key(XK_Return);
        const auto status = program.wait_exit(10s);
        ASSERT_TRUE(status.has_value()) << "still running after No";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(program.out().find("continued"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(window, report_box_on_screen,
                         ::testing::Combine(::testing::ValuesIn(screens), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_yes" : "_no");
                         });

// An 8-bit screen whose own visual is PseudoColor: the box takes the screen's TrueColor visual
// (3-3-2 bits here, so colours are coarse; ink and paper stay exact).
TEST(message_box_on_screen, OfPseudoColorTakesATrueColorVisual) {
    probe::xvfb server(probe::screen_depth{8});
    ASSERT_TRUE(server.running());
    probe::connection x(server.display());
    ASSERT_EQ(x.screen_visual().kind, visual_class::other);
    const probe::scoped_display display(server.display());
    platform::box_result result = platform::box_result::ok;
    probe::limited_thread asker([&] {
        result =
            platform::show_box(platform::box_kind::yes_no, "Unhandled Error #5", report_text, 0);
    });
    const auto box = x.find_window("Unhandled Error #5", 10s);
    EXPECT_TRUE(box.has_value());
    if (box) {
        EXPECT_EQ(x.visual(*box).kind, visual_class::true_colour);
        x.focus(*box);
        const probe::image seen = expect_box(x, *box, 0, 43, "pseudo_colour8");
        for (const char* text : {"Line:94", "Illegal function call", "Continue?", "Yes", "No"})
            EXPECT_TRUE(probe::contains_text(seen, text, 0)) << text << " missing";
        x.key(XK_n);
    }
    asker.join(10s, "the answered box");
    EXPECT_EQ(result, box ? platform::box_result::no : platform::box_result::not_shown);
}

// Ctrl+PrtSc and Alt with keypad digits, typed in the real window: Print is a key of its own, and
// the code comes with Alt's release.
TEST(keys_in_the_window, CtrlPrintScreenAndAltKeypadCodesReachTheRing) {
    probe::xvfb server(probe::screen_depth{24});
    ASSERT_TRUE(server.running());
    probe::connection x(server.display());
    probe::child program(BOX_PROGRAM, {"codes"}, server.display());
    const auto window = x.find_window("Untitled", 10s);
    ASSERT_TRUE(window.has_value()) << program.err();
    x.focus(*window);
    ASSERT_TRUE(program.wait_output("ready", 5s));
    x.key(XK_Print); // prints the screen: no key
    x.key(XK_Print, {XK_Control_L});
    // 65 with Num Lock off, 66 with it on: the keypad's digit places count either way.
    for (const bool num_lock : {false, true}) {
        if (num_lock) x.key(XK_Num_Lock);
        x.key_down(XK_Alt_L);
        x.key(XK_KP_6);
        x.key(num_lock ? XK_KP_6 : XK_KP_5);
        x.key_up(XK_Alt_L);
    }
    x.key(XK_Num_Lock);
    // 256 is 0 modulo 256: nothing.
    x.key_down(XK_Alt_L);
    for (unsigned long digit : {XK_KP_2, XK_KP_5, XK_KP_6})
        x.key(digit);
    x.key_up(XK_Alt_L);
    x.type("z");
    ASSERT_TRUE(program.wait_output("key 7a", 3s)) << program.out() << program.err();
    // The digits themselves gave nothing.
    EXPECT_EQ(program.out(), "ready\nkey 00 72\nkey 41\nkey 42\nkey 7a\n");
    x.key(XK_Pause, {XK_Control_L});
    EXPECT_EQ(program.wait_exit(10s), 0);
}

} // namespace
