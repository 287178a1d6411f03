#pragma once
// The walk of a quarter of an ellipse outline, which draw_circle mirrors into the whole outline,
// and its set-up from draw_circle's arguments. The walk skips what cannot reach the page; why
// every shortcut draws exactly the pixels of the plain walk is told in outline_walk.cpp.
#include "screen/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace screen {

// An outline as draw_circle sets it up: its radii and the rotation that walks its quarter.
struct outline_setup {
    double r0 = 0;          // the radius as the centre's precision sees it
    double rx = 0, ry = 0;  // the horizontal and the vertical radius
    bool walkable = false;  // false when the step count would reach 2^31 (or r0 is not finite)
    std::int32_t steps = 0; // of the quarter
    double step = 0;        // the angle of one step
    double cos_step = 1, sin_step = 0;
};

// From the centre's x (the radius is taken through x + radius), the radius and the aspect.
outline_setup set_up_outline(double x, double radius, double aspect);
// The same radii walked in another number of steps: that count's angle step and rotation.
outline_setup with_steps(outline_setup setup, std::int32_t steps);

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

// The walk of an outline standing at step k with the rotation at (c, s), the point there both
// drawn and held.
outline_walk walk_from(const outline_setup& setup, std::int64_t k = 0, double c = 1, double s = 0);

// Walks steps k + 1 to n, then draws the point held back. False when the stop flag ended the
// walk early. What it leaves in `w` serves no further walk.
bool walk_outline(outline_walk& w, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, const walk_tuning& tuning = {});

// The whole quarter as draw_circle walks it: its first point, then walk_outline. False when the
// stop flag ended it, or came before it.
bool walk_quarter(const outline_setup& setup, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, const walk_tuning& tuning = {});

// draw_circle with the walk tuned: for the tests and the benchmark.
void draw_circle_tuned(runtime& rt, double x, double y, double radius, std::int32_t colour,
                       double start, double end, double aspect, std::uint32_t passed,
                       const walk_tuning& tuning);

} // namespace screen
