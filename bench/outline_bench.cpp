// The outline walk of draw_circle beside its floor, the bare rotation, and beside the plain
// walk it replaced; and the side view's seven outlines for the reported axle heights, with
// the walk and with the plain walk.
#include "calculator/formulas.hpp"
#include "calculator/side_view.hpp"
#include "no_platform.hpp"
#include "reference_outline.hpp"
#include "screen/drawing.hpp"
#include "screen/outline_walk.hpp"
#include "screen/text_output.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using bench::no_platform;

struct page_setup {
    no_platform platform;
    screen::runtime rt{platform};
    page_setup() { screen::set_screen_mode(rt, 9, 1); }
};

constexpr double aspect = 0.7291666666666666;

struct outline {
    double x, y, r;
    std::int32_t colour; // -1: the current colour
};

// draw_circle's step count and rotation for an outline.
screen::outline_setup set_up(const outline& o) {
    return screen::set_up_outline(o.x, o.r, aspect);
}

// Radius 10^7 around a centre far below and left of the page: of its 15.7 million steps, the
// lower right quarter crosses the page through (320, 175) and all the rest lies off it.
constexpr double far_radius = 1e7;
const outline mostly_off_page{320 - far_radius * std::cos(1.2),
                              175 - far_radius* aspect* std::sin(1.2), far_radius, 15};

void set_steps(benchmark::State& state, std::int64_t steps) {
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The floor: the two extended products and their difference or sum, held in double.
void bare_rotation(benchmark::State& state) {
    const screen::outline_setup rot = set_up(mostly_off_page);
    for (auto _ : state) {
        double c = 1, s = 0;
        for (std::int64_t k = 0; k < rot.steps; ++k) {
            const long double lc = c, ls = s;
            c = static_cast<double>(lc * rot.cos_step - ls * rot.sin_step);
            s = static_cast<double>(ls * rot.cos_step + lc * rot.sin_step);
        }
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(s);
    }
    set_steps(state, rot.steps);
}

void draw(screen::runtime& rt, const outline& o, bool plain, const screen::walk_tuning& t = {}) {
    const std::uint32_t passed = o.colour < 0 ? 0 : screen::circle_colour;
    const std::int32_t colour = o.colour < 0 ? 0 : o.colour;
    if (plain)
        reference::draw_circle(rt, o.x, o.y, o.r, colour, 0, 0, 0, passed);
    else
        screen::draw_circle_tuned(rt, o.x, o.y, o.r, colour, 0, 0, 0, passed, t);
}

void walk_mostly_off_page(benchmark::State& state) {
    page_setup s;
    screen::walk_counts counts;
    screen::walk_tuning t;
    t.counts = &counts;
    for (auto _ : state)
        draw(s.rt, mostly_off_page, false, t);
    set_steps(state, set_up(mostly_off_page).steps);
    state.counters["stretches"] = static_cast<double>(counts.stretches) / state.iterations();
    state.counters["rewalks"] = static_cast<double>(counts.rewalks) / state.iterations();
}

void plain_walk_mostly_off_page(benchmark::State& state) {
    page_setup s;
    for (auto _ : state)
        draw(s.rt, mostly_off_page, true);
    set_steps(state, set_up(mostly_off_page).steps);
}

// A wheel of the worked example, wholly on the page.
const outline ordinary_wheel{150, 190, static_cast<double>(80.0L * 100 / 70), 15};

void walk_ordinary_wheel(benchmark::State& state) {
    page_setup s;
    for (auto _ : state)
        draw(s.rt, ordinary_wheel, state.range(0) != 0);
    set_steps(state, set_up(ordinary_wheel).steps);
}

// The side view's seven outlines for weight 3000 kg, wheel base 2400 mm, axle heights
// 4175625000 mm and 154525100 mm, front force 1035 kgf at 500 mm, lifted to 900 mm with
// 994 kgf: each argument as the calculator's statements form it.
std::vector<outline> reported_side_view() {
    using ext = long double;
    namespace f = calculator::formulas;
    namespace sv = calculator::side_view;
    no_platform platform;
    screen::runtime rt{platform};
    calculator::variables v;
    v.ground_line_y = 270;
    v.tractor_weight = 3000;
    v.wheel_base = 2400;
    v.wheel_base_px = f::scaled_to_pixels(v.wheel_base);
    v.rear_axle_height = 4175625000.0f;
    v.rear_axle_height_px = f::scaled_to_pixels(v.rear_axle_height);
    v.front_axle_height = 154525100.0f;
    v.front_axle_height_px = f::scaled_to_pixels(v.front_axle_height);
    v.rear_wheel_x = 150;
    v.rear_wheel_y = sv::rear_wheel_y(v);
    v.front_wheel_x = sv::front_wheel_x(v);
    v.front_wheel_y = sv::front_wheel_y(v);
    v.front_wheel_radius_px = sv::front_wheel_radius_px(v);
    v.front_force = 1035;
    v.front_force_distance = 500;
    v.lifted_front_height = 900;
    v.lifted_front_force = 994;
    v.cg_distance = f::cg_distance(v);
    v.axle_line_angle = f::axle_line_angle(v);
    v.lift_ratio = f::lift_ratio(rt, v);
    v.tilt_angle = f::tilt_angle(v);
    v.lifted_cg_distance = f::lifted_cg_distance(v);
    v.cg_height = f::cg_height(v);

    const ext rear = f::wheel_radius(v.rear_axle_height_px);
    const ext front = f::wheel_radius(v.front_axle_height_px);
    const double cg_x = static_cast<double>(ext{v.rear_wheel_x} + ext{v.cg_distance} / 10);
    const double cg_y = static_cast<double>(ext{v.ground_line_y} - ext{v.cg_height} / 10);
    return {
        {v.rear_wheel_x, v.rear_wheel_y, static_cast<double>(rear), -1},
        {v.rear_wheel_x, v.rear_wheel_y, static_cast<double>(rear + 0.5), -1},
        {v.front_wheel_x, v.front_wheel_y, static_cast<double>(front), -1},
        {v.front_wheel_x, v.front_wheel_y, static_cast<double>(front + 0.5), -1},
        {static_cast<double>(ext{v.front_wheel_x} - 40),
         static_cast<double>(ext{v.front_wheel_y} - 100), v.front_wheel_radius_px, 14},
        {cg_x, cg_y, 3, 4},
        {cg_x, cg_y, 2, 4},
    };
}

void reported_side_view_outlines(benchmark::State& state) {
    page_setup s;
    const std::vector<outline> outlines = reported_side_view();
    const bool plain = state.range(0) != 0;
    for (auto _ : state)
        for (const outline& o : outlines)
            draw(s.rt, o, plain);
    std::int64_t steps = 0;
    for (const outline& o : outlines)
        steps += set_up(o).steps;
    set_steps(state, steps);
}

} // namespace

BENCHMARK(bare_rotation)->Unit(benchmark::kMillisecond);
BENCHMARK(walk_mostly_off_page)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_walk_mostly_off_page)->Unit(benchmark::kMillisecond);
BENCHMARK(walk_ordinary_wheel)->ArgName("plain")->Arg(0)->Arg(1);
// The plain walk takes well over a minute here: once is enough.
BENCHMARK(reported_side_view_outlines)->ArgName("plain")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(reported_side_view_outlines)
    ->ArgName("plain")
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
