#pragma once
#include "screen/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace screen {

// draw_line `passed` bits.
constexpr std::uint32_t line_first_point = 1;
constexpr std::uint32_t line_second_relative = 2;
constexpr std::uint32_t line_first_relative = 4;
constexpr std::uint32_t line_colour = 8;
constexpr std::uint32_t line_style = 16;
// draw_circle `passed` bits.
constexpr std::uint32_t circle_relative = 1;
constexpr std::uint32_t circle_colour = 2;
constexpr std::uint32_t circle_start = 4;
constexpr std::uint32_t circle_end = 8;
constexpr std::uint32_t circle_aspect = 16;

// What an outline walk skipped, for the tests and the benchmark.
struct walk_counts {
    std::int64_t skipped_steps = 0; // steps made by the rotation alone
    std::int64_t stretches = 0;     // off-page stretches skipped
    std::int64_t rewalks = 0;       // stretches walked again: the thinning did not come back
    std::int64_t unreachable = 0;   // walks ended early: no later point can reach the page
};
// What the outline walk may skip and how often it looks at the stop flag. The defaults serve
// every outline; tests narrow them so that small outlines reach every path of the walk.
struct walk_tuning {
    bool shortcuts = true;              // false: every point rounded, thinned and plotted
    std::int32_t min_skip = 256;        // shorter stretches are walked point by point
    std::int32_t max_stretch = 1 << 20; // bounds the cost of walking a stretch again
    std::int32_t resync_steps = 64;     // steps given to recover the thinning after a stretch
    std::int32_t poll_steps = 4096;     // steps between looks at the stop flag
    walk_counts* counts = nullptr;
    // Each span (from, to) of steps whose points were not drawn: after step `from` nothing
    // more was drawn until step `to`, where the walk again stood where the plain walk stands.
    std::vector<std::pair<std::int64_t, std::int64_t>>* skipped = nullptr;
};

void draw_line(runtime& rt, float x1, float y1, float x2, float y2, std::int32_t colour,
               std::int32_t box, std::int32_t style, std::uint32_t passed);
// Returns at once, drawing nothing more, once the run is being stopped (stop_flag).
void draw_circle(runtime& rt, double x, double y, double radius, std::int32_t colour, double start,
                 double end, double aspect, std::uint32_t passed, const walk_tuning& tuning = {});

// One point of an outline's quarter, a(k) and b(k) in whole pixels.
struct outline_point {
    std::int64_t a = 0, b = 0;
    std::int32_t k = 0;
};

// Sets the four mirror images of an outline point; an arc keeps the images its angles cover.
struct outline_painter {
    screen_page& page;
    std::int64_t cx, cy;
    std::int32_t colour;
    bool arc = false;
    double start = 0, end = 0, step = 0;
    std::vector<outline_point>* trace = nullptr; // every point drawn, on the page or not

    void point(const outline_point& p) const;
};

// A quarter of an outline where its walk stands: the rotation after step k, the last point
// drawn and the point held back.
struct outline_walk {
    double rx = 0, ry = 0;
    double cos_step = 1, sin_step = 0;
    std::int32_t n = 0; // the last step
    std::int64_t k = 0;
    double c = 1, s = 0;
    outline_point drawn, held;
};

// Walks steps k + 1 to n, then draws the point held back. False when the stop flag ended the
// walk early. What it leaves in `w` serves no further walk.
bool walk_outline(outline_walk& w, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, const walk_tuning& tuning = {});

struct clipped_line {
    bool visible = false;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int64_t skip = 0; // how far the first end point moved: keeps a style pattern in step
};
void raster_line(screen_page& page, float x1, float y1, float x2, float y2, std::int32_t colour,
                 std::uint16_t style);
clipped_line clip_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
void plot_pixel(screen_page& page, std::int32_t x, std::int32_t y, std::int32_t colour);

} // namespace screen
