/*
 * Draws an ellipse outline by passing plain_walk to screen::draw_circle_walked, which takes it as
 * its walk. The walk turns a unit vector by a fixed angle per step, scales it by the two radii and
 * hands the kept points to the painter with their step number.
 */
#include "reference_outline.hpp"

#include "screen/drawing.hpp"
#include "screen/outline_walk.hpp"

#include <cmath>
#include <cstdlib>

namespace reference {

namespace {

struct plain_point {
    std::int64_t a = 0, b = 0;
    std::int32_t k = 0;
};

bool touches(const plain_point& p, const plain_point& q) {
    return std::llabs(p.a - q.a) <= 1 && std::llabs(p.b - q.b) <= 1;
}

// Every step of the quarter rounded, thinned and plotted; it never looks at the stop flag.
bool plain_walk(const screen::outline_setup& o, const screen::outline_painter& painter,
                const std::atomic<std::uint8_t>&) {
    auto point_at = [&](std::int32_t k, double ck, double sk) {
        return plain_point{std::llroundl(static_cast<long double>(o.rx) * ck),
                           std::llroundl(static_cast<long double>(o.ry) * sk), k};
    };
    auto paint = [&](const plain_point& p) { painter.point({p.a, p.b, p.k}); };

    // A point is drawn only once the next one leaves the last drawn.
    double ck = 1, sk = 0;
    const plain_point first = point_at(0, ck, sk);
    paint(first);
    plain_point drawn = first;
    plain_point held = first;
    for (std::int32_t k = 1; k <= o.steps; ++k) {
        // Both new values need the old pair, so it is copied first. Rounding back to double at
        // each step is part of the result: another precision could move a pixel.
        const long double lc = ck, ls = sk;
        ck = static_cast<double>(lc * o.cos_step - ls * o.sin_step);
        sk = static_cast<double>(ls * o.cos_step + lc * o.sin_step);
        const plain_point q = point_at(k, ck, sk);
        // With (10, 0) drawn, (10, 1) touches it and is only held; (9, 2) is two away in b, so
        // (10, 1) is painted and becomes the last drawn.
        if (!touches(q, drawn)) {
            paint(held);
            drawn = held;
        }
        held = q;
    }
    paint(held);
    return true;
}

} // namespace

void draw_circle(screen::runtime& rt, double x, double y, double radius, std::int32_t colour,
                 double start, double end, double aspect, std::uint32_t passed) {
    screen::draw_circle_walked(rt, x, y, radius, colour, start, end, aspect, passed, plain_walk);
}

} // namespace reference
