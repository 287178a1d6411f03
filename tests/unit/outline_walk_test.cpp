// The outline walk: the last step of the largest step count, and the stop of the run.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/drawing.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr double aspect = 0.7291666666666666;
constexpr std::int32_t largest_count = std::numeric_limits<std::int32_t>::max();

struct outline_case {
    double x, y, r;
};

// A walk from step `first_k` with every drawn point traced.
struct traced_walk {
    screen::outline_walk w;
    std::vector<screen::outline_point> points;

    traced_walk(double r, double start_c, double start_s, std::int32_t first_k, std::int32_t n) {
        const double step =
            static_cast<double>(static_cast<long double>(3.141592653589793 / 2) / n);
        w = {r, r * aspect, std::cos(step), std::sin(step), n, first_k, start_c, start_s, {}, {}};
        w.drawn = w.held = {std::llroundl(static_cast<long double>(w.rx) * w.c),
                            std::llroundl(static_cast<long double>(w.ry) * w.s), first_k};
    }
    bool run(screen::screen_page& page, std::int64_t cx, std::int64_t cy) {
        const std::atomic<std::uint8_t> no_stop{0};
        screen::outline_painter painter{page, cx, cy, 15};
        painter.trace = &points;
        painter.point(w.held);
        return screen::walk_outline(w, painter, no_stop);
    }
};

// The radius of the largest step count, 2^31 - 1: its last points lie at the top of the
// outline, here put on the page. The walk from step 2^31 - 1 - m is checked against the same
// walk numbered from 0: the rotation and the thinning do not depend on the step's number.
class LargestStepCount : public ::testing::Test {
  protected:
    void SetUp() override {
        screen::set_screen_mode(at_bound, 9, 1);
        screen::set_screen_mode(from_zero_page, 9, 1);
    }
    void TearDown() override { headless::keep_page_if_failed(at_bound.page); }

    static constexpr double r = 1367130550;
    const double ry = r * aspect;
    const std::int64_t cx = 320, cy = 200 + std::llround(ry);

    // Starts m steps before the end, at the angle the walk would have reached there.
    void compare_last_steps(std::int32_t m) {
        const std::int32_t from = largest_count - m;
        const double at = (3.141592653589793 / 2) * (static_cast<double>(from) / largest_count);
        traced_walk at_the_bound(r, std::cos(at), std::sin(at), from, largest_count);
        traced_walk from_zero(r, std::cos(at), std::sin(at), 0, m);
        // The same rotation for both: the angle step of the largest count.
        from_zero.w.cos_step = at_the_bound.w.cos_step;
        from_zero.w.sin_step = at_the_bound.w.sin_step;
        ASSERT_TRUE(at_the_bound.run(at_bound.page, cx, cy));
        ASSERT_TRUE(from_zero.run(from_zero_page.page, cx, cy));

        EXPECT_EQ(at_bound.page.pixels, from_zero_page.page.pixels);
        EXPECT_GT(std::count_if(from_zero_page.page.pixels.begin(),
                                from_zero_page.page.pixels.end(),
                                [](std::uint8_t p) { return p != 0; }),
                  300);
        // The last point, the top of the outline, is drawn, and drawn last.
        ASSERT_FALSE(at_the_bound.points.empty());
        EXPECT_EQ(at_the_bound.points.back().k, largest_count);
        EXPECT_EQ(at_the_bound.points.back().a, from_zero.points.back().a);
        EXPECT_EQ(at_the_bound.points.back().b, from_zero.points.back().b);
        EXPECT_EQ(at_bound.page.at(static_cast<int>(cx + at_the_bound.points.back().a),
                                   static_cast<int>(cy - at_the_bound.points.back().b)),
                  15);
    }

    headless::scripted_platform platform;
    screen::runtime at_bound{platform}, from_zero_page{platform};
};

TEST_F(LargestStepCount, WalksItsLastStepsPointByPointAndEnds) {
    compare_last_steps(400);
}

// The front wheel of 9100000000 mm behind a wheel base of 3640005632 mm: 2 042 035 225 steps,
// of which the ones crossing the page come some 1.67 x 10^9 steps in.
constexpr outline_case crossing_giant{364000736, -909999744, 1.3e9};

TEST(OutlineWalkStop, StopDuringAGiantOutlineEndsItWithin100ms) {
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    screen::set_screen_mode(rt, 9, 1);
    std::atomic<bool> returned{false};
    clock_type::time_point returned_at;
    std::thread walker([&] {
        screen::draw_circle(rt, crossing_giant.x, crossing_giant.y, crossing_giant.r, 15, 0, 0, 0,
                            screen::circle_colour);
        returned_at = clock_type::now();
        returned.store(true);
    });
    std::this_thread::sleep_for(300ms);
    const bool ended_early = returned.load();
    const auto stopped_at = clock_type::now();
    rt.stop_flag.store(1);
    rt.check_flag.store(1);
    walker.join();
    ASSERT_FALSE(ended_early) << "the walk ended before the stop";
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(returned_at - stopped_at);
    EXPECT_LE(latency, 100ms) << latency.count() << " us";
    RecordProperty("stop_latency_us", static_cast<int>(latency.count()));
}

TEST(OutlineWalkStop, NothingIsDrawnWhileTheRunIsStopping) {
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    screen::set_screen_mode(rt, 9, 1);
    rt.stop_flag.store(1);
    screen::draw_circle(rt, 200, 200, 3, 15, 0, 0, 0, screen::circle_colour);
    screen::draw_circle(rt, 320, 175, 100, 15, 0, 0, 0, screen::circle_colour);
    EXPECT_TRUE(std::all_of(rt.page.pixels.begin(), rt.page.pixels.end(),
                            [](std::uint8_t p) { return p == 0; }));
    // The centre is still taken as the last graphics point.
    EXPECT_EQ(rt.page.graphics_cursor.x, 320);
}

} // namespace
