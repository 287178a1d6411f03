// The walk of an outline's quarter, and why its shortcuts are exact.
//
// The plain walk turns v = (c, s) from (1, 0) by the rotation (C, S) of one angle step, n times.
// After step k its point q(k) = (a, b) is (rx c, ry s) rounded, whose four images (cx +- a,
// cy -+ b) are plotted; a point is drawn only once the next one no longer touches the last one
// drawn (two points touch when a and b each differ by 1 at most). The walk below draws exactly
// the plain walk's pixels, for these reasons, which the code and the tests cite by number:
//
// 1. A step's rounding. Each coordinate a step gives is within 1.12e-16 |v| of the exact
//    rotation of v (two roundings to long double, one to double), so a step scales |v| by
//    sqrt(C^2 + S^2), give or take step_rounding. A point's a and b lie within half a pixel of
//    rx c and ry s.
// 2. The norm. With C^2 + S^2 within unit_tolerance of 1, |v| changes by less than a factor
//    1 + most_drift over a whole walk: once |v|^2 lies between norm_low and norm_high, |v|
//    stays between them.
// 3. Unreachable page. Over m more steps |v| stays within the factor 1 -+ drift of its present
//    value, drift = compounding m (|sqrt(C^2 + S^2) - 1| + step_rounding) while that is below
//    drift_limit; every later point lies, before rounding, between two ellipses. When the page,
//    widened by rounding_margin, lies wholly inside the inner or wholly outside the outer one,
//    nothing more of the outline can be drawn.
// 4. Off-page stretches. In one step rx c moves at most rx ((1 - C) + S + step_rounding) |v|
//    pixels, ry s likewise, so an image d pixels off the page (less rounding_margin) stays off
//    for as many steps as that move fits into d. While all four images of every point stay off,
//    the plain walk draws nothing: only its thinning state matters after the stretch (the last
//    point drawn P, the point held Q = q(j)), and the rotation alone runs through it.
// 5. The last point drawn. If P = q(p) after step j, every q(i) with p + 2 <= i <= j touches it:
//    P became q(p) at step p + 1, and stays only while the points touch it.
// 6. The lag. q(p) and q(j) cannot touch once j - p > lag: the exact rotation by d steps moves a
//    point 2 |v| sin(d theta / 2), at least rx ry / sqrt(rx^2 + ry^2) times that in one
//    coordinate, which is over apart_pixels from d = lag + 1 on and only grows within a quarter
//    turn; the rounding of d steps is far below what apart_pixels keeps beyond 2.
// 7. Coming back. So after a stretch P is one of q(j - lag) to q(j - 1), and one that all the
//    points after it touch (5, 6). Each such candidate is followed through the thinning, still
//    off the page, until they all agree: they then are the plain walk's state. Should they not
//    agree within resync_steps, the stretch is walked again point by point.
#include "screen/outline_walk.hpp"

#include "screen/drawing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace screen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// The margins of the claims above. Each says where its value comes from; the static_asserts
// tie together those that lean on one another.

// Claim 1: 1.12e-16 in each coordinate, so at most 1.6e-16 on |v|.
constexpr long double step_rounding = 2e-16L;
// Claim 2: the library's cosine and sine are each within an ulp (1.1e-16) of the true value,
// which keeps C^2 + S^2 within 4.4e-16 of 1; walks whose rotation is farther off skip no
// stretch.
constexpr long double unit_tolerance = 1e-15L;
// Claims 2 and 3: (1 + e)^m <= 1 + compounding m e while m e <= drift_limit, since
// e^x <= 1 + x + x^2 for x <= 1.
constexpr long double drift_limit = 0.01L;
constexpr long double compounding = 1.01L;
static_assert(1 + drift_limit <= compounding);
// Claim 2: a walk has fewer than 2^31 steps, each moving |v| by |sqrt(C^2 + S^2) - 1| +
// step_rounding at most, the first term below unit_tolerance.
constexpr long double most_steps = 2147483648.0L;
constexpr long double most_drift = (unit_tolerance + step_rounding) * most_steps * compounding;
// Claims 2, 4 and 6: the band |v| keeps during a stretch and the lag window after it. A stretch
// begins only where |v|^2 lies in the band, so |v| lies between the square roots of its ends,
// and the drift of a whole walk cannot carry it out of the band itself.
constexpr long double norm_high = 1.0001L;
constexpr long double norm_low = 0.9998L;
static_assert((1 + most_drift) * (1 + most_drift) <= norm_high);
static_assert((1 - most_drift) * (1 - most_drift) >= norm_low);
// Claim 6: rounded coordinates farther apart than 2 before rounding differ by 2 or more (each
// rounding moves half a pixel at most); the rest covers the rounding of the rotation over the
// lag window, which even at the largest radius stays below 1e-5 pixels.
constexpr long double apart_pixels = 2.02L;
constexpr int max_lag = 32;
constexpr long double largest_radius = most_steps * 4 / 6.283185307179586L;
static_assert((max_lag + 1) * step_rounding * norm_high * largest_radius < apart_pixels - 2);
// Claim 6: the angle theta taken this far below the step's, so that sin(d theta / 2) stays a
// lower bound whatever the library's sine and arc tangent err by (an ulp or so).
constexpr long double theta_shrink = 0.99L;
// Claim 6: walks of fewer steps skip nothing. From this count on, max_lag steps turn an eighth
// at most, where the chord 2 sin(d theta / 2) still grows with d.
constexpr std::int32_t fewest_steps_to_skip = 64;
static_assert(fewest_steps_to_skip >= 2 * max_lag);
// Claims 3 and 4: a point's half pixel of rounding (claim 1), and a pixel to spare.
constexpr long double rounding_margin = 1.5L;
// Claims 3 and 4: bounds worked out in long double err by a few 1e-19 relative; each is widened
// by this much.
constexpr long double bound_slack = 1e-12L;
// Claim 4: a stretch found longer than this, far beyond any walk, is taken as this long.
constexpr long double longest_clear = 1e15L;
// While stretches can be skipped, the walk looks at the page after every so many steps.
constexpr std::int64_t steps_between_looks = 32;

bool in_arc(double angle, double start, double end) {
    if (start <= end) return angle >= start && angle <= end;
    return angle >= start || angle <= end;
}

bool touches(const outline_point& p, const outline_point& q) {
    return std::llabs(p.a - q.a) <= 1 && std::llabs(p.b - q.b) <= 1;
}

// One step of the rotation: each product and the difference or sum in long double, the
// results held in double. Its rounding is part of the picture.
void rotate(double& c, double& s, double cos_step, double sin_step) {
    const long double lc = c, ls = s;
    c = static_cast<double>(lc * cos_step - ls * sin_step);
    s = static_cast<double>(ls * cos_step + lc * sin_step);
}

outline_point point_at(const outline_walk& w) {
    return {std::llroundl(static_cast<long double>(w.rx) * w.c),
            std::llroundl(static_cast<long double>(w.ry) * w.s), static_cast<std::int32_t>(w.k)};
}

// A point is drawn only once the next one no longer touches the last one drawn.
void exact_step(outline_walk& w, const outline_painter& painter) {
    ++w.k;
    rotate(w.c, w.s, w.cos_step, w.sin_step);
    const outline_point q = point_at(w);
    if (!touches(q, w.drawn)) {
        painter.point(w.held);
        w.drawn = w.held;
    }
    w.held = q;
}

struct walk_bounds {
    bool skips = false;
    long double step_a = 0, step_b = 0; // most rx c and ry s move in one step, in pixels
    int lag = 0;
};

walk_bounds bounds_of(const outline_walk& w) {
    walk_bounds b;
    if (w.n < fewest_steps_to_skip || !(w.rx > 0) || !(w.ry > 0) || !(w.sin_step > 0)) return b;
    const long double rx = w.rx, ry = w.ry;
    const long double cos_step = w.cos_step, sin_step = w.sin_step;
    // Claim 2: |v| then stays within norm_high over any number of steps.
    if (!(std::fabs(cos_step * cos_step + sin_step * sin_step - 1) < unit_tolerance)) return b;
    // Claim 4.
    const long double per_step =
        norm_high * ((1 - cos_step) + sin_step + step_rounding) * (1 + bound_slack);
    b.step_a = rx * per_step;
    b.step_b = ry * per_step;
    // Claim 6.
    const long double theta = std::atan2(sin_step, cos_step) * theta_shrink;
    const long double least = rx * ry / std::sqrt(rx * rx + ry * ry);
    for (int d = 1; d <= max_lag; ++d) {
        if (2 * norm_low * std::sin(d * theta / 2) * least > apart_pixels) {
            b.lag = std::max(d - 1, 1);
            b.skips = true;
            break;
        }
    }
    return b;
}

// Claim 3: true when no point from step k to n can set a pixel of the page.
bool page_unreachable(const outline_walk& w, const outline_painter& p) {
    if (!(w.rx > 0) || !(w.ry > 0)) return false;
    const long double cos_step = w.cos_step, sin_step = w.sin_step;
    const long double scale = std::sqrt(cos_step * cos_step + sin_step * sin_step);
    const long double drift =
        (std::fabs(scale - 1) + step_rounding) * static_cast<long double>(w.n - w.k) * compounding;
    if (!(drift < drift_limit)) return false;
    const long double c = w.c, s = w.s;
    const long double norm = std::sqrt(c * c + s * s);
    const long double inner = norm * (1 - drift) * (1 - bound_slack);
    const long double outer = norm * (1 + drift) * (1 + bound_slack);
    // The page seen from the centre pixel, widened by the rounding.
    const long double x0 = area_left - p.cx - rounding_margin;
    const long double x1 = area_right - p.cx + rounding_margin;
    const long double y0 = area_top - p.cy - rounding_margin;
    const long double y1 = area_bottom - p.cy + rounding_margin;
    auto nearest = [](long double lo, long double hi) { return lo > 0 ? lo : hi < 0 ? -hi : 0.0L; };
    auto farthest = [](long double lo, long double hi) {
        return std::max(std::fabs(lo), std::fabs(hi));
    };
    const long double near_x = nearest(x0, x1) / w.rx, near_y = nearest(y0, y1) / w.ry;
    const long double far_x = farthest(x0, x1) / w.rx, far_y = farthest(y0, y1) / w.ry;
    return near_x * near_x + near_y * near_y > outer * outer ||
           far_x * far_x + far_y * far_y < inner * inner;
}

// Claim 4: the number of steps after step k during which all four images of every point stay
// off the page (the point of step k included); below 1 when one may be on it now.
std::int64_t steps_off_page(const outline_walk& w, const outline_painter& p, const walk_bounds& b) {
    const long double c = w.c, s = w.s;
    const long double norm2 = c * c + s * s;
    // Claim 2: where |v|^2 lies in the band, |v| stays in it for the rest of the walk.
    if (!(norm2 < norm_high) || !(norm2 > norm_low)) return 0;
    const long double a = static_cast<long double>(w.rx) * w.c;
    const long double bb = static_cast<long double>(w.ry) * w.s;
    const long double cx = static_cast<long double>(p.cx), cy = static_cast<long double>(p.cy);
    auto off = [](long double v, long double lo, long double hi) {
        return std::max(lo - v, v - hi) - rounding_margin;
    };
    const long double right = off(cx + a, area_left, area_right);
    const long double left = off(cx - a, area_left, area_right);
    const long double upper = off(cy - bb, area_top, area_bottom);
    const long double lower = off(cy + bb, area_top, area_bottom);
    auto steps = [&](long double dx, long double dy) {
        return std::max(dx / b.step_a, dy / b.step_b);
    };
    const long double m = std::min(
        {steps(right, upper), steps(left, upper), steps(left, lower), steps(right, lower)});
    if (!(m >= 2)) return 0;
    return static_cast<std::int64_t>(std::min(m, longest_clear)) - 1;
}

enum class stretch_end { walked, stopped };

// Steps to `end` by the rotation alone, looking at the stop flag every poll_steps steps.
bool rotate_to(outline_walk& w, std::int64_t end, const std::atomic<std::uint8_t>& stop,
               std::int32_t poll_steps) {
    double c = w.c, s = w.s;
    const double cos_step = w.cos_step, sin_step = w.sin_step;
    std::int64_t k = w.k;
    bool stopped = false;
    while (k < end) {
        const std::int64_t chunk_end = std::min<std::int64_t>(end, k + poll_steps);
        for (; k < chunk_end; ++k)
            rotate(c, s, cos_step, sin_step);
        if (stop.load(std::memory_order_relaxed) != 0) {
            stopped = true;
            break;
        }
    }
    w.c = c;
    w.s = s;
    w.k = k;
    return !stopped;
}

bool walk_exactly_to(outline_walk& w, std::int64_t end, const outline_painter& painter,
                     const std::atomic<std::uint8_t>& stop, std::int32_t poll_steps) {
    while (w.k < end) {
        const std::int64_t chunk_end = std::min<std::int64_t>(end, w.k + poll_steps);
        while (w.k < chunk_end)
            exact_step(w, painter);
        if (stop.load(std::memory_order_relaxed) != 0) return false;
    }
    return true;
}

void add_distinct(std::array<outline_point, max_lag>& set, int& count, const outline_point& p) {
    for (int i = 0; i < count; ++i)
        if (set[i].a == p.a && set[i].b == p.b) return;
    set[count++] = p;
}

// Skips a stretch whose points stay off the page for `clear` steps after step k (claim 4) and
// recovers the thinning after it (claim 7).
stretch_end skip_stretch(outline_walk& w, std::int64_t clear, const walk_bounds& b,
                         const outline_painter& painter, const std::atomic<std::uint8_t>& stop,
                         const walk_tuning& t) {
    const outline_walk saved = w;
    const std::int64_t span =
        std::min<std::int64_t>(clear, std::int64_t{t.max_stretch} + b.lag + t.resync_steps);
    const std::int64_t end = w.k + span; // the last step still off the page
    const std::int64_t recorded_from = end - b.lag - t.resync_steps;
    if (!rotate_to(w, recorded_from, stop, t.poll_steps)) return stretch_end::stopped;
    const std::int64_t skipped = w.k - saved.k;

    // q(j - lag) to q(j), and the points of that window that can still be the last drawn
    // (claim 5).
    std::array<outline_point, max_lag + 1> recent;
    recent[0] = point_at(w);
    for (int i = 1; i <= b.lag; ++i) {
        ++w.k;
        rotate(w.c, w.s, w.cos_step, w.sin_step);
        recent[i] = point_at(w);
    }
    std::array<outline_point, max_lag> candidates;
    int count = 0;
    for (int p = 0; p < b.lag; ++p) {
        bool possible = true;
        for (int i = p + 2; i <= b.lag && possible; ++i)
            possible = touches(recent[i], recent[p]);
        if (possible) add_distinct(candidates, count, recent[p]);
    }
    outline_point held = recent[b.lag];
    while (count > 1 && w.k < end) {
        ++w.k;
        rotate(w.c, w.s, w.cos_step, w.sin_step);
        const outline_point q = point_at(w);
        std::array<outline_point, max_lag> next;
        int kept = 0;
        for (int i = 0; i < count; ++i)
            add_distinct(next, kept, touches(q, candidates[i]) ? candidates[i] : held);
        candidates = next;
        count = kept;
        held = q;
    }
    if (count == 1) {
        w.drawn = candidates[0];
        w.held = held;
        if (t.counts) {
            t.counts->skipped_steps += skipped;
            ++t.counts->stretches;
        }
        if (t.skipped) t.skipped->push_back({saved.k, w.k});
        return stretch_end::walked;
    }
    w = saved;
    if (t.counts) ++t.counts->rewalks;
    return walk_exactly_to(w, end, painter, stop, t.poll_steps) ? stretch_end::walked
                                                                : stretch_end::stopped;
}

} // namespace

outline_setup set_up_outline(double x, double radius, double aspect) {
    outline_setup o;
    // Going through the sum keeps the radius as the centre's precision sees it.
    const double sum = x + radius;
    o.r0 = std::fabs(sum - x);
    o.rx = o.r0;
    o.ry = o.r0;
    if (aspect >= 0 && aspect < 1)
        o.ry = o.r0 * aspect;
    else if (aspect > 1)
        o.rx = o.r0 / aspect;

    const double d = two_pi * o.r0;
    const long double count = static_cast<long double>(d) / 4 + 0.5L;
    o.walkable = count < 2147483648.0L;
    if (!o.walkable) return o;
    return with_steps(o, static_cast<std::int32_t>(count));
}

outline_setup with_steps(outline_setup setup, std::int32_t steps) {
    setup.steps = steps;
    setup.step = 0;
    setup.cos_step = 1;
    setup.sin_step = 0;
    if (steps > 0) {
        setup.step = static_cast<double>(static_cast<long double>(pi / 2) / steps);
        setup.cos_step = std::cos(setup.step);
        setup.sin_step = std::sin(setup.step);
    }
    return setup;
}

void outline_painter::point(const outline_point& p) const {
    if (trace) trace->push_back(p);
    const double angle = p.k * step;
    auto image = [&](std::int64_t x, std::int64_t y, double at) {
        if (arc && !in_arc(at, start, end)) return;
        if (x < std::numeric_limits<std::int32_t>::min() ||
            x > std::numeric_limits<std::int32_t>::max() ||
            y < std::numeric_limits<std::int32_t>::min() ||
            y > std::numeric_limits<std::int32_t>::max())
            return;
        plot_pixel(page, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
    };
    image(cx + p.a, cy - p.b, angle);
    image(cx - p.a, cy - p.b, pi - angle);
    image(cx - p.a, cy + p.b, pi + angle);
    image(cx + p.a, cy + p.b, two_pi - angle);
}

outline_walk walk_from(const outline_setup& setup, std::int64_t k, double c, double s) {
    outline_walk w{setup.rx, setup.ry, setup.cos_step, setup.sin_step, setup.steps, k, c, s,
                   {},       {}};
    w.held = w.drawn = point_at(w);
    return w;
}

bool walk_outline(outline_walk& w, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, const walk_tuning& tuning) {
    if (stop.load(std::memory_order_relaxed) != 0) return false;
    auto rest_unreachable = [&] {
        if (tuning.counts) ++tuning.counts->unreachable;
        if (tuning.skipped) tuning.skipped->push_back({w.k, std::int64_t{w.n} + 1});
        return true;
    };
    if (tuning.shortcuts && page_unreachable(w, painter)) return rest_unreachable();
    // Too short for a stretch to pay: no looks at the page on the way.
    const bool long_enough =
        w.n - w.k > std::int64_t{tuning.min_skip} + tuning.resync_steps + max_lag;
    const walk_bounds b = tuning.shortcuts && long_enough ? bounds_of(w) : walk_bounds{};
    // Point by point in short blocks between looks at the page and at the stop flag.
    const std::int64_t block = b.skips ? steps_between_looks : tuning.poll_steps;
    while (w.k < w.n) {
        if (stop.load(std::memory_order_relaxed) != 0) return false;
        if (b.skips) {
            const std::int64_t clear = steps_off_page(w, painter, b);
            // Every remaining point, the last one too, stays off the page.
            if (clear >= w.n - w.k) return rest_unreachable();
            if (clear >= std::int64_t{tuning.min_skip} + b.lag + tuning.resync_steps) {
                if (skip_stretch(w, clear, b, painter, stop, tuning) == stretch_end::stopped)
                    return false;
                continue;
            }
        }
        // On a copy: nothing the painter does can reach it.
        outline_walk here = w;
        const std::int64_t end = std::min<std::int64_t>(here.k + block, here.n);
        while (here.k < end)
            exact_step(here, painter);
        w = here;
    }
    painter.point(w.held);
    return true;
}

bool walk_quarter(const outline_setup& setup, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, const walk_tuning& tuning) {
    outline_walk w = walk_from(setup);
    if (stop.load(std::memory_order_relaxed) != 0) return false;
    painter.point(w.held);
    return walk_outline(w, painter, stop, tuning);
}

void draw_circle_tuned(runtime& rt, double x, double y, double radius, std::int32_t colour,
                       double start, double end, double aspect, std::uint32_t passed,
                       const walk_tuning& tuning) {
    draw_circle_walked(rt, x, y, radius, colour, start, end, aspect, passed,
                       [&](const outline_setup& setup, const outline_painter& painter,
                           const std::atomic<std::uint8_t>& stop) {
                           return walk_quarter(setup, painter, stop, tuning);
                       });
}

} // namespace screen
