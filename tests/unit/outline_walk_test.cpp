// The outline walk against the plain walk it replaces: the same pixels for any centre and
// radius, the same thinning after every skipped stretch, the last step of the largest step
// count, and the stop of the run. The claims cited are those of outline_walk.cpp.
#include "headless.hpp"
#include "page_test.hpp"
#include "reference_outline.hpp"
#include "screen/drawing.hpp"
#include "screen/errors.hpp"
#include "screen/outline_walk.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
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

std::string describe(const outline_case& c) {
    std::ostringstream os;
    os.precision(17);
    os << "centre (" << c.x << ", " << c.y << ") radius " << c.r;
    return os.str();
}

// The narrowest tunings make small outlines skip, resync and walk stretches again.
screen::walk_tuning tuned(std::int32_t min_skip, std::int32_t max_stretch,
                          std::int32_t resync_steps, screen::walk_counts* counts) {
    screen::walk_tuning t;
    t.min_skip = min_skip;
    t.max_stretch = max_stretch;
    t.resync_steps = resync_steps;
    t.counts = counts;
    return t;
}

// Seeded outlines on and off the page: centres on it, outlines crossing it, outlines whose
// extreme grazes an edge from either side, pages lying inside an outline, and centres far off.
std::vector<outline_case> random_cases(std::uint64_t seed, int count, double max_radius) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto radius = [&] { return std::exp(std::log(0.1) + unit(rng) * std::log(max_radius / 0.1)); };
    std::vector<outline_case> out;
    for (int i = 0; i < count; ++i) {
        const double r = radius();
        const double ry = r * aspect;
        const double graze = -4 + unit(rng) * 8;
        switch (i % 6) {
        case 0: // centre on or near the page
            out.push_back({-100 + unit(rng) * 840, -100 + unit(rng) * 550, r});
            break;
        case 1: // anywhere the outline can still cross the page
            out.push_back(
                {-r - 700 + unit(rng) * (2 * r + 1400), -ry - 400 + unit(rng) * (2 * ry + 800), r});
            break;
        case 2: // leftmost or rightmost point at an edge
            out.push_back(unit(rng) < 0.5 ? outline_case{639 + r + graze, unit(rng) * 350, r}
                                          : outline_case{-r + graze, unit(rng) * 350, r});
            break;
        case 3: // lowest or highest point at an edge
            out.push_back(unit(rng) < 0.5 ? outline_case{unit(rng) * 640, 349 + ry + graze, r}
                                          : outline_case{unit(rng) * 640, -ry + graze, r});
            break;
        case 4: // the page inside the outline, near its lowest point
            out.push_back({unit(rng) * 640, 354 + unit(rng) * 0.2 * ry - ry, r});
            break;
        default: // far off
            out.push_back({(unit(rng) - 0.5) * 8 * r, (unit(rng) - 0.5) * 8 * r, r});
            break;
        }
    }
    return out;
}

class OutlineWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        screen::set_screen_mode(walked, 9, 1);
        screen::set_screen_mode(plain, 9, 1);
    }
    void TearDown() override { headless::keep_page_if_failed(walked.page); }

    // Draws the outline with the plain walk, then with the walk under each tuning, each on a
    // cleared page.
    ::testing::AssertionResult same_pixels(const outline_case& c,
                                           std::initializer_list<screen::walk_tuning> tunings,
                                           std::uint32_t passed = screen::circle_colour,
                                           double start = 0, double end = 0) {
        std::fill(plain.page.pixels.begin(), plain.page.pixels.end(), 0);
        reference::draw_circle(plain, c.x, c.y, c.r, 15, start, end, 0, passed);
        int tuning = 0;
        for (const screen::walk_tuning& t : tunings) {
            std::fill(walked.page.pixels.begin(), walked.page.pixels.end(), 0);
            screen::draw_circle_tuned(walked, c.x, c.y, c.r, 15, start, end, 0, passed, t);
            if (walked.page.pixels != plain.page.pixels) {
                long differing = 0, set = 0;
                for (std::size_t i = 0; i < walked.page.pixels.size(); ++i) {
                    differing += walked.page.pixels[i] != plain.page.pixels[i];
                    set += plain.page.pixels[i] != 0;
                }
                return ::testing::AssertionFailure()
                       << describe(c) << ", tuning " << tuning << ": " << differing
                       << " pixels differ (" << set << " set by the plain walk)";
            }
            ++tuning;
        }
        return ::testing::AssertionSuccess();
    }

    headless::scripted_platform platform;
    screen::runtime walked{platform}, plain{platform};
};

TEST_F(OutlineWalk, DrawsThePlainWalksPixelsForRandomCentresAndRadii) {
    screen::walk_counts by_default, narrow, narrowest;
    for (const outline_case& c : random_cases(20240611, 1600, 1e4))
        ASSERT_TRUE(same_pixels(c, {tuned(256, 1 << 20, 64, &by_default), tuned(0, 50, 3, &narrow),
                                    // no steps to resync in: every stretch is walked again
                                    tuned(0, 50, 0, &narrowest)}));
    // Every shortcut was taken, many times: stretches skipped (claim 4), their thinning
    // recovered or the stretch walked again (claim 7), the rest of a walk found unreachable
    // (claim 3).
    EXPECT_GT(by_default.stretches, 100);
    EXPECT_GT(narrow.stretches, 4000);
    EXPECT_GT(narrowest.rewalks, 1000);
    EXPECT_GT(by_default.unreachable, 100);
}

TEST_F(OutlineWalk, DrawsThePlainWalksPixelsAtTheEdgesFarOffAndForTheReportedRadiiScaledDown) {
    std::vector<outline_case> cases;
    // Extremes of large outlines from 4 pixels off to 4 pixels onto each edge, on halves too.
    for (double r : {2e4, 1e5}) {
        const double ry = r * aspect;
        for (double graze = -4; graze <= 4; graze += r < 5e4 ? 0.5 : 1) {
            cases.push_back({-r + graze, 175.25, r});
            cases.push_back({639 + r - graze, 60.5, r});
            cases.push_back({320.5, -ry + graze, r});
            cases.push_back({100, 349 + ry - graze, r});
        }
        // Corners: the outline passes a corner of the page just outside or inside.
        for (double graze = -3; graze <= 3; graze += 1.5) {
            const double d = (r + graze) / std::sqrt(2.0), dy = (ry + graze) / std::sqrt(2.0);
            cases.push_back({-d, -dy, r});
            cases.push_back({639 + d, 349 + dy, r});
        }
    }
    // The reported wheels, a thousandth of their size: rear axle 4175625 mm, front 154525.1 mm
    // behind a wheel base of 2400 mm, each with its outline half a pixel larger, and the lifted
    // front wheel.
    const double rear_px = 417562.5, front_px = 15452.51;
    for (double half : {0.0, 0.5}) {
        cases.push_back({150, 270 - rear_px, rear_px * 100 / 70 + half});
        cases.push_back({390, 270 - front_px, front_px * 100 / 70 + half});
    }
    cases.push_back({350, 170 - front_px, front_px * 100 / 70});
    // The same outlines moved so that they cross the page.
    cases.push_back({150 + 0.2755 * rear_px * 100 / 70, 270 - rear_px, rear_px * 100 / 70});
    cases.push_back({390 - 0.2755 * front_px * 100 / 70, 270 - front_px, front_px * 100 / 70});
    // Centres far off, the page well outside the outline or well inside it.
    cases.push_back({-3e5, 175, 1e5});
    cases.push_back({320, 2e5, 1e5});
    cases.push_back({320, 175, 3e5});
    cases.push_back({1e5, -1e5, 1.3e5});

    screen::walk_counts counts;
    for (const outline_case& c : cases)
        ASSERT_TRUE(same_pixels(c, {tuned(256, 1 << 20, 64, &counts), tuned(0, 500, 2, &counts)}));
    EXPECT_GT(counts.stretches, 100);
    EXPECT_GT(counts.unreachable, 4);
}

TEST_F(OutlineWalk, ArcsKeepThePlainWalksPixels) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-6.28, 6.28);
    const std::uint32_t passed = screen::circle_colour | screen::circle_start | screen::circle_end;
    for (const outline_case& c : random_cases(99, 300, 3e4)) {
        const double start = angle(rng), end = angle(rng);
        ASSERT_TRUE(same_pixels(c, {tuned(0, 50, 3, nullptr)}, passed, start, end))
            << "arc " << start << " to " << end;
    }
}

// Whether all four images of an outline point lie off the page.
bool off_page(const screen::outline_painter& p, const screen::outline_point& q) {
    auto on = [](std::int64_t x, std::int64_t y) { return x >= 0 && x < 640 && y >= 0 && y < 350; };
    return !on(p.cx + q.a, p.cy - q.b) && !on(p.cx - q.a, p.cy - q.b) &&
           !on(p.cx - q.a, p.cy + q.b) && !on(p.cx + q.a, p.cy + q.b);
}

using spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The points a walk draws are the plain walk's, except those of the spans it skipped, which
// must lie wholly off the page (claims 3 and 4).
::testing::AssertionResult plain_but_skipped(const screen::outline_painter& p,
                                             const std::vector<screen::outline_point>& plain,
                                             const std::vector<screen::outline_point>& walked,
                                             const spans& skipped) {
    // Steps of a span: the plain walk draws q(i - 1) at step i, so from the span's first step
    // to the one before its last.
    auto in_span = [&](std::int64_t k) {
        return std::any_of(skipped.begin(), skipped.end(),
                           [&](const auto& s) { return k >= s.first && k < s.second; });
    };
    std::size_t j = 0;
    auto same = [&](const screen::outline_point& q) {
        return j < walked.size() && walked[j].a == q.a && walked[j].b == q.b && walked[j].k == q.k;
    };
    for (const screen::outline_point& q : plain) {
        if (in_span(q.k)) {
            if (same(q)) // the span's first point, drawn before the span
                ++j;
            else if (!off_page(p, q))
                return ::testing::AssertionFailure() << "step " << q.k << " (" << q.a << ", " << q.b
                                                     << ") is on the page but skipped";
            continue;
        }
        if (!same(q))
            return ::testing::AssertionFailure()
                   << "the plain walk draws step " << q.k << " (" << q.a << ", " << q.b
                   << ") where the walk draws "
                   << (j == walked.size() ? std::string("nothing more")
                                          : "step " + std::to_string(walked[j].k));
        ++j;
    }
    if (j != walked.size())
        return ::testing::AssertionFailure() << "step " << walked[j].k << " is drawn, the plain "
                                             << "walk draws no more";
    return ::testing::AssertionSuccess();
}

// A walk from step 0, as draw_circle starts it, or from a later step, with every drawn point
// traced.
struct traced_walk {
    screen::outline_walk w;
    std::vector<screen::outline_point> points;

    explicit traced_walk(const screen::outline_setup& o, std::int64_t first_k = 0,
                         double start_c = 1, double start_s = 0)
        : w(screen::walk_from(o, first_k, start_c, start_s)) {}
    bool run(screen::screen_page& page, std::int64_t cx, std::int64_t cy,
             const screen::walk_tuning& t) {
        const std::atomic<std::uint8_t> no_stop{0};
        screen::outline_painter painter{page, cx, cy, 15};
        painter.trace = &points;
        painter.point(w.held);
        return screen::walk_outline(w, painter, no_stop, t);
    }
};

// Claim 7: after each stretch the walk's thinning state is the plain walk's, with no steps to
// resync in too, where every stretch is walked again.
TEST_F(OutlineWalk, LeavesThePlainThinningAfterEverySkippedStretch) {
    screen::walk_tuning every_point;
    every_point.shortcuts = false;
    screen::walk_counts counts;
    int compared = 0;
    for (const outline_case& c : random_cases(5150, 600, 2e4)) {
        const screen::outline_setup o = screen::set_up_outline(c.x, c.r, aspect);
        if (o.steps < 64) continue;
        const std::int64_t cx = std::llround(c.x), cy = std::llround(c.y);
        for (std::int32_t resync : {0, 2, 8}) {
            traced_walk plain_walk(o), shortcut(o);
            spans skipped;
            screen::walk_tuning t = tuned(0, 40, resync, &counts);
            t.skipped = &skipped;
            ASSERT_TRUE(plain_walk.run(plain.page, cx, cy, every_point));
            ASSERT_TRUE(shortcut.run(walked.page, cx, cy, t));
            const screen::outline_painter p{plain.page, cx, cy, 15};
            ASSERT_TRUE(plain_but_skipped(p, plain_walk.points, shortcut.points, skipped))
                << describe(c) << ", resync " << resync;
            ++compared;
        }
    }
    EXPECT_GT(compared, 600);
    EXPECT_GT(counts.stretches, 10000);
    EXPECT_GT(counts.rewalks, 1000);
}

// The radius of the largest step count, 2^31 - 1 (whose rotation still keeps the norm, claim 2):
// its last points lie at the top of the outline, here put on the page. The walk from step 2^31 - 1
// - m is checked against the same walk numbered from 0: the rotation and the thinning do not depend
// on the step's number.
class LargestStepCount : public OutlineWalk {
  protected:
    static constexpr double r = 1367130550;
    const double ry = r * aspect;
    const std::int64_t cx = 320, cy = 200 + std::llround(ry);

    // Starts m steps before the end, at the angle the walk would have reached there.
    void compare_last_steps(std::int32_t m, const screen::walk_tuning& t) {
        const std::int32_t from = largest_count - m;
        const double at = (3.141592653589793 / 2) * (static_cast<double>(from) / largest_count);
        const screen::outline_setup largest =
            screen::with_steps(screen::set_up_outline(0, r, aspect), largest_count);
        traced_walk at_the_bound(largest, from, std::cos(at), std::sin(at));
        // The same rotation for both: the angle step of the largest count.
        screen::outline_setup last_steps = largest;
        last_steps.steps = m;
        traced_walk from_zero(last_steps, 0, std::cos(at), std::sin(at));
        screen::walk_tuning every_point;
        every_point.shortcuts = false;
        ASSERT_TRUE(at_the_bound.run(walked.page, cx, cy, t));
        ASSERT_TRUE(from_zero.run(plain.page, cx, cy, every_point));

        EXPECT_EQ(walked.page.pixels, plain.page.pixels);
        EXPECT_GT(std::count_if(plain.page.pixels.begin(), plain.page.pixels.end(),
                                [](std::uint8_t p) { return p != 0; }),
                  300);
        // The last point, the top of the outline, is drawn, and drawn last.
        ASSERT_FALSE(at_the_bound.points.empty());
        EXPECT_EQ(at_the_bound.points.back().k, largest_count);
        EXPECT_EQ(at_the_bound.points.back().a, from_zero.points.back().a);
        EXPECT_EQ(at_the_bound.points.back().b, from_zero.points.back().b);
        EXPECT_EQ(walked.page.at(static_cast<int>(cx + at_the_bound.points.back().a),
                                 static_cast<int>(cy - at_the_bound.points.back().b)),
                  15);
    }
};

TEST_F(LargestStepCount, WalksItsLastStepsPointByPointAndEnds) {
    screen::walk_tuning every_point;
    every_point.shortcuts = false;
    compare_last_steps(400, every_point);
}

TEST_F(LargestStepCount, SkipsToItsLastStepsAndEnds) {
    screen::walk_counts counts;
    compare_last_steps(300000, tuned(256, 1 << 20, 64, &counts));
    EXPECT_GE(counts.stretches, 1);
    EXPECT_GT(counts.skipped_steps, 290000);
}

// Giant 1:10 outlines, tall and flat, of which one flat stretch crosses the page: the plain
// walk's pixels, with nearly every step skipped (a lag window of claim 6 cut short stops the
// skipping on so flat an outline).
struct flat_case {
    const char* name;
    double aspect;
};

void PrintTo(const flat_case& c, std::ostream* os) {
    *os << c.name;
}

class FlatGiant : public OutlineWalk, public ::testing::WithParamInterface<flat_case> {};

TEST_P(FlatGiant, DrawsThePlainWalksPixelsAndSkipsNearlyEveryStep) {
    constexpr double r = 1e6;
    const double a = GetParam().aspect;
    // The top of the outline 75 pixels down the page.
    const double ry = a < 1 ? r * a : r;
    const double x = 320, y = 75 + ry;
    constexpr std::uint32_t passed = screen::circle_colour | screen::circle_aspect;
    reference::draw_circle(plain, x, y, r, 15, 0, 0, a, passed);
    screen::walk_counts counts;
    screen::walk_tuning t;
    t.counts = &counts;
    screen::draw_circle_tuned(walked, x, y, r, 15, 0, 0, a, passed, t);
    EXPECT_EQ(walked.page.pixels, plain.page.pixels);
    EXPECT_EQ(std::count(plain.page.pixels.begin(), plain.page.pixels.end(), 15), 640);
    const std::int64_t steps = screen::set_up_outline(x, r, a).steps;
    EXPECT_GT(counts.skipped_steps, steps * 99 / 100) << "of " << steps;
}

INSTANTIATE_TEST_SUITE_P(outlines, FlatGiant,
                         ::testing::Values(flat_case{"tall", 10}, flat_case{"flat", 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    screen::request_stop(rt);
    walker.join();
    ASSERT_FALSE(ended_early) << "the walk ended before the stop";
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(returned_at - stopped_at);
    EXPECT_LE(latency, 100ms) << latency.count() << " us";
    RecordProperty("stop_latency_us", static_cast<int>(latency.count()));
}

// While it walks, the outline tells its step count, which bounds the walk; afterwards none.
TEST(OutlineWalkStop, AWalkUnderWayTellsItsStepCount) {
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    screen::set_screen_mode(rt, 9, 1);
    std::thread walker([&] {
        screen::draw_circle(rt, crossing_giant.x, crossing_giant.y, crossing_giant.r, 15, 0, 0, 0,
                            screen::circle_colour);
    });
    const auto deadline = clock_type::now() + 10s;
    while (rt.outline_walk_steps.load() == 0 && clock_type::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const std::int32_t under_way = rt.outline_walk_steps.load();
    screen::request_stop(rt);
    walker.join();
    EXPECT_EQ(under_way, screen::set_up_outline(crossing_giant.x, crossing_giant.r, aspect).steps);
    EXPECT_EQ(rt.outline_walk_steps.load(), 0);
    // An outline on the page, walked to its end, leaves none either.
    rt.stop_flag.store(0);
    screen::draw_circle(rt, 320, 175, 100, 15, 0, 0, 0, screen::circle_colour);
    EXPECT_EQ(rt.outline_walk_steps.load(), 0);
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
