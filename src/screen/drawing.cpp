// Lines and ellipse outlines on the graphics page.
//
// The rounding and precision of every intermediate below decides pixels: line end points round a
// half to the even neighbour, a line's running coordinate is single precision, ellipse centres
// round a half away from zero, and clipping and the outline's rotation work in long double with
// the results held in double.
#include "screen/drawing.hpp"

#include "screen/errors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace screen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;
constexpr double mode9_aspect = 0.7291666666666666;
constexpr std::uint16_t solid_style = 0xFFFF;

constexpr std::int32_t area_left = 0;
constexpr std::int32_t area_top = 0;
constexpr std::int32_t area_right = page_width - 1;
constexpr std::int32_t area_bottom = page_height - 1;

bool graphics_page(const screen_page& page) {
    return page.mode == 9;
}

std::uint8_t colour_index(std::int32_t colour) {
    return static_cast<std::uint8_t>(colour & 15);
}

bool inside(std::int64_t x, std::int64_t y) {
    return x >= area_left && x <= area_right && y >= area_top && y <= area_bottom;
}

// A quotient of end-point differences: long double, held in double; a zero divisor gives an
// infinity of the numerator's sign (the numerator is never zero then).
double slope(std::int64_t numerator, std::int64_t divisor) {
    if (divisor == 0)
        return numerator < 0 ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    return static_cast<double>(static_cast<long double>(numerator) /
                               static_cast<long double>(divisor));
}

// base + offset * m in long double, held in double.
double intersection(std::int64_t base, std::int64_t offset, double m) {
    return static_cast<double>(static_cast<long double>(base) +
                               static_cast<long double>(offset) * static_cast<long double>(m));
}

// To single precision, then to the nearest integer with a half to even.
std::int32_t rnd(double v) {
    return static_cast<std::int32_t>(std::nearbyint(static_cast<float>(v)));
}

// Moves the end point (x, y) of the line towards (ox, oy) onto the edge it crosses first in the
// order right, left, top, bottom. False when no intersection lies within the area's range.
bool clip_end(std::int32_t& x, std::int32_t& y, std::int32_t ox, std::int32_t oy) {
    const std::int64_t dx = static_cast<std::int64_t>(ox) - x;
    const std::int64_t dy = static_cast<std::int64_t>(oy) - y;
    const double mx = slope(dx, std::llabs(dy));
    const double my = slope(dy, std::llabs(dx));
    if (x > area_right && mx < 0) {
        const double at = intersection(y, static_cast<std::int64_t>(x) - area_right, my);
        if (at >= area_top && at <= area_bottom) {
            x = area_right;
            y = rnd(at);
            return true;
        }
    }
    if (x < area_left && mx > 0) {
        const double at = intersection(y, area_left - static_cast<std::int64_t>(x), my);
        if (at >= area_top && at <= area_bottom) {
            x = area_left;
            y = rnd(at);
            return true;
        }
    }
    if (y < area_top && my > 0) {
        const double at = intersection(x, area_top - static_cast<std::int64_t>(y), mx);
        if (at >= area_left && at <= area_right) {
            x = rnd(at);
            y = area_top;
            return true;
        }
    }
    if (y > area_bottom && my < 0) {
        const double at = intersection(x, static_cast<std::int64_t>(y) - area_bottom, mx);
        if (at >= area_left && at <= area_right) {
            x = rnd(at);
            y = area_bottom;
            return true;
        }
    }
    return false;
}

// A line end point as an integer: a half to even; false for what cannot be drawn.
bool end_point(float v, std::int32_t& out) {
    if (!std::isfinite(v) || std::fabs(v) >= 2147483648.0f) return false;
    out = static_cast<std::int32_t>(std::nearbyint(v));
    return true;
}

// An ellipse centre coordinate as an integer: a half away from zero.
std::int64_t centre_pixel(double v) {
    return static_cast<std::int64_t>(std::round(v));
}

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

// Shortcuts of the walk, each exact: they rest on bounds of the rotation's rounding.
//
// Rounding. Each result of a step is within 1.12e-16 |v| of the exact rotation of v = (c, s)
// (two roundings to long double, one to double), so a step scales |v| by sqrt(C^2 + S^2) give
// or take 2e-16. A point's a and b are within half a pixel of rx c and ry s.
//
// Unreachable page. Over the remaining steps |v| stays within a ring around its present
// value, so every later point lies, before rounding, between two ellipses. When the page,
// widened by the rounding, lies wholly inside the inner or outside the outer one, nothing
// more of the outline can be drawn.
//
// Off-page stretches. In one step rx c moves at most rx ((1 - C) + S) |v| (plus rounding),
// ry s likewise, so an image d pixels off the page (less the rounding) stays off for that
// many steps. While all four images of every point stay off, the plain walk draws nothing;
// only its thinning state (the last point drawn P, the point held Q = q(k)) matters after
// the stretch, and the rotation alone runs through it.
//
// Coming back. If P = q(p) after step j, then every q(i) with p + 2 <= i <= j touches it:
// P becomes q(i - 1) at a step i and stays only while the points touch it. But q(p) and q(j)
// cannot touch once j - p > lag: the exact rotation by d steps moves a point 2 |v|
// sin(d theta / 2) apart, at least rx ry / sqrt(rx^2 + ry^2) times that in one coordinate,
// which is over 2 pixels from d = lag + 1 on and only grows within a quarter; the rounding
// of d steps is far smaller. So after a stretch P is one of q(j - lag) to q(j - 1), and one
// that the points after it touch. Each of those is followed through the thinning, still off
// the page, until they all agree; they then are the plain walk's state. Should they not
// agree in time, the stretch is walked again point by point.
constexpr int max_lag = 32;
constexpr long double norm_bound = 1.0001L;   // |c| and |s| during a stretch
constexpr long double rounding_margin = 1.5L; // half a pixel of rounding, and to spare

struct walk_bounds {
    bool skips = false;
    long double step_a = 0, step_b = 0; // most rx c and ry s move in one step, in pixels
    int lag = 0;
};

walk_bounds bounds_of(const outline_walk& w) {
    walk_bounds b;
    if (w.n < 64 || !(w.rx > 0) || !(w.ry > 0) || !(w.sin_step > 0)) return b;
    const long double rx = w.rx, ry = w.ry;
    const long double cos_step = w.cos_step, sin_step = w.sin_step;
    // The bounds below take |v| to stay within norm_bound over any number of steps.
    if (!(std::fabs(cos_step * cos_step + sin_step * sin_step - 1) < 1e-15L)) return b;
    const long double per_step = norm_bound * ((1 - cos_step) + sin_step + 2e-16L) * (1 + 1e-12L);
    b.step_a = rx * per_step;
    b.step_b = ry * per_step;
    // Kept below the angle step by a wide margin over any error of the library's sine.
    const long double theta = std::atan2(sin_step, cos_step) * 0.99L;
    const long double least = rx * ry / std::sqrt(rx * rx + ry * ry);
    for (int d = 1; d <= max_lag; ++d) {
        if (2 * 0.9998L * std::sin(d * theta / 2) * least > 2.02L) {
            b.lag = std::max(d - 1, 1);
            b.skips = true;
            break;
        }
    }
    return b;
}

// True when no point from step k to n can set a pixel of the page.
bool page_unreachable(const outline_walk& w, const outline_painter& p) {
    if (!(w.rx > 0) || !(w.ry > 0)) return false;
    const long double cos_step = w.cos_step, sin_step = w.sin_step;
    const long double scale = std::sqrt(cos_step * cos_step + sin_step * sin_step);
    const long double drift =
        (std::fabs(scale - 1) + 2e-16L) * static_cast<long double>(w.n - w.k) * 1.01L;
    if (!(drift < 0.01L)) return false;
    const long double c = w.c, s = w.s;
    const long double norm = std::sqrt(c * c + s * s);
    const long double inner = norm * (1 - drift) * (1 - 1e-12L);
    const long double outer = norm * (1 + drift) * (1 + 1e-12L);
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

// The number of steps after step k during which all four images of every point stay off
// the page (the point of step k included); below 1 when one may be on it now.
std::int64_t steps_off_page(const outline_walk& w, const outline_painter& p, const walk_bounds& b) {
    const long double c = w.c, s = w.s;
    const long double norm2 = c * c + s * s;
    if (!(norm2 < 1.0001L) || !(norm2 > 0.9998L)) return 0;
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
    return static_cast<std::int64_t>(std::min(m, 1e15L)) - 1;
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

// Skips a stretch whose points stay off the page for `clear` steps after step k.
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

    // q(j - lag) to q(j), and the points of that window that can still be the last drawn.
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
    const std::int64_t block = b.skips ? 32 : tuning.poll_steps;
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

void plot_pixel(screen_page& page, std::int32_t x, std::int32_t y, std::int32_t colour) {
    if (!inside(x, y)) return;
    page.at(x, y) = colour_index(colour);
}

clipped_line clip_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    clipped_line out;
    const std::int32_t old_x1 = x1;
    const std::int32_t old_y1 = y1;
    if (inside(x1, y1)) {
        if (x1 == x2 && y1 == y2) {
            out = {true, x1, y1, x2, y2, 0};
            return out;
        }
    } else {
        if (x1 == x2 && y1 == y2) return out;
        if ((x1 < area_left && x2 < area_left) || (x1 > area_right && x2 > area_right) ||
            (y1 < area_top && y2 < area_top) || (y1 > area_bottom && y2 > area_bottom))
            return out;
        if (!clip_end(x1, y1, x2, y2)) return out;
        out.skip =
            std::max(std::llabs(std::int64_t{old_x1} - x1), std::llabs(std::int64_t{old_y1} - y1));
    }
    if (!inside(x2, y2) && !clip_end(x2, y2, x1, y1)) return clipped_line{};
    out.visible = true;
    out.x1 = x1;
    out.y1 = y1;
    out.x2 = x2;
    out.y2 = y2;
    return out;
}

void raster_line(screen_page& page, float x1, float y1, float x2, float y2, std::int32_t colour,
                 std::uint16_t style) {
    std::int32_t ix1, iy1, ix2, iy2;
    if (!end_point(x1, ix1) || !end_point(y1, iy1) || !end_point(x2, ix2) || !end_point(y2, iy2))
        return;
    const clipped_line c = clip_line(ix1, iy1, ix2, iy2);
    if (!c.visible) return;

    const std::uint8_t index = colour_index(colour);
    std::int64_t k = 0;
    auto put = [&](std::int32_t x, std::int32_t y) {
        if (style & (1u << (15 - (c.skip + k) % 16))) page.at(x, y) = index;
        ++k;
    };

    // Clipped end points lie on the page, so these differences are small.
    const std::int32_t dx = std::abs(c.x2 - c.x1);
    const std::int32_t dy = std::abs(c.y2 - c.y1);
    if (dx > dy) {
        const std::int32_t step = c.x2 >= c.x1 ? 1 : -1;
        const float m_step = static_cast<float>(c.y2 - c.y1) / static_cast<float>(dx);
        float m = static_cast<float>(c.y1);
        std::int32_t x = c.x1;
        for (std::int32_t i = 0; i <= dx; ++i) {
            put(x, static_cast<std::int32_t>(std::lround(m)));
            x += step;
            m = m + m_step;
        }
    } else {
        const std::int32_t step = c.y2 >= c.y1 ? 1 : -1;
        const float m_step =
            dy == 0 ? 0.0f : static_cast<float>(c.x2 - c.x1) / static_cast<float>(dy);
        float m = static_cast<float>(c.x1);
        std::int32_t y = c.y1;
        for (std::int32_t i = 0; i <= dy; ++i) {
            put(static_cast<std::int32_t>(std::lround(m)), y);
            y += step;
            m = m + m_step;
        }
    }
}

void draw_line(runtime& rt, float x1, float y1, float x2, float y2, std::int32_t colour,
               std::int32_t box, std::int32_t style, std::uint32_t passed) {
    if (rt.pending_error.load() != 0) return;
    screen_page& page = *rt.active;
    if (!graphics_page(page)) {
        raise_illegal_function_call(rt);
        return;
    }
    graphics_point first = page.graphics_cursor;
    if (passed & line_first_point) {
        first = {x1, y1};
        if (passed & line_first_relative)
            first = {x1 + page.graphics_cursor.x, y1 + page.graphics_cursor.y};
        page.graphics_cursor = first;
    }
    graphics_point second{x2, y2};
    if (passed & line_second_relative) second = {x2 + first.x, y2 + first.y};
    page.graphics_cursor = second;

    const std::uint16_t pattern =
        (passed & line_style) ? static_cast<std::uint16_t>(style) : solid_style;
    const std::int32_t c =
        (passed & line_colour) ? colour : static_cast<std::int32_t>(page.foreground);

    switch (box) {
    case 0:
        raster_line(page, first.x, first.y, second.x, second.y, c, pattern);
        break;
    case 1: // the rectangle's outline
        raster_line(page, first.x, first.y, second.x, first.y, c, pattern);
        raster_line(page, second.x, first.y, second.x, second.y, c, pattern);
        raster_line(page, second.x, second.y, first.x, second.y, c, pattern);
        raster_line(page, first.x, second.y, first.x, first.y, c, pattern);
        break;
    default: { // the filled rectangle, row by row
        std::int32_t top, bottom;
        if (!end_point(first.y, top) || !end_point(second.y, bottom)) return;
        if (top > bottom) std::swap(top, bottom);
        top = std::max(top, area_top);
        bottom = std::min(bottom, area_bottom);
        for (std::int32_t y = top; y <= bottom; ++y)
            raster_line(page, first.x, static_cast<float>(y), second.x, static_cast<float>(y), c,
                        solid_style);
        break;
    }
    }
}

void draw_circle(runtime& rt, double x, double y, double radius, std::int32_t colour, double start,
                 double end, double aspect, std::uint32_t passed, const walk_tuning& tuning) {
    if (rt.pending_error.load() != 0) return;
    screen_page& page = *rt.active;
    if (!graphics_page(page)) {
        raise_illegal_function_call(rt);
        return;
    }
    const double arc_start = (passed & circle_start) ? start : 0.0;
    const double arc_end = (passed & circle_end) ? end : two_pi;
    if (std::fabs(arc_start) > two_pi || std::fabs(arc_end) > two_pi) {
        raise_illegal_function_call(rt);
        return;
    }

    if (passed & circle_relative) {
        x += page.graphics_cursor.x;
        y += page.graphics_cursor.y;
    }
    page.graphics_cursor = {static_cast<float>(x), static_cast<float>(y)};

    // Going through the sum keeps the radius as the centre's precision sees it.
    const double sum = x + radius;
    const double r0 = std::fabs(sum - x);
    double rx = r0;
    double ry = r0;
    const double ratio = (passed & circle_aspect) ? aspect : mode9_aspect;
    if (ratio >= 0 && ratio < 1)
        ry = r0 * ratio;
    else if (ratio > 1)
        rx = r0 / ratio;

    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r0)) return;

    const long double lx = x, ly = y;
    if (area_left > lx + rx + 0.5L || area_top > ly + ry + 0.5L || lx - rx - 0.5L > area_right ||
        ly - ry - 0.5L > area_bottom)
        return;

    const std::int32_t c =
        (passed & circle_colour) ? colour : static_cast<std::int32_t>(page.foreground);

    const double d = two_pi * r0;
    const long double count = static_cast<long double>(d) / 4 + 0.5L;
    if (!(count < 2147483648.0L)) return;
    const auto n = static_cast<std::int32_t>(count);

    double step = 0;
    double cos_step = 1, sin_step = 0;
    if (n > 0) {
        step = static_cast<double>(static_cast<long double>(pi / 2) / n);
        cos_step = std::cos(step);
        sin_step = std::sin(step);
    }

    const bool arc = (passed & (circle_start | circle_end)) != 0;
    const outline_painter painter{page, centre_pixel(x),      centre_pixel(y),    c,
                                  arc,  std::fabs(arc_start), std::fabs(arc_end), step};

    // One quarter by rotation; a point is drawn only once the next one leaves the last drawn.
    outline_walk w{rx, ry, cos_step, sin_step, n, 0, 1, 0, {}, {}};
    w.held = w.drawn = point_at(w);
    if (rt.stop_flag.load(std::memory_order_relaxed) != 0) return;
    painter.point(w.held);
    if (!walk_outline(w, painter, rt.stop_flag, tuning)) return;

    // A negative angle joins its end of the arc to the centre.
    if (arc) {
        for (double angle : {arc_start, arc_end}) {
            if (!(angle < 0)) continue;
            const long double ex = lx + static_cast<long double>(rx) * std::cos(-angle);
            const long double ey = ly - static_cast<long double>(ry) * std::sin(-angle);
            raster_line(page, static_cast<float>(x), static_cast<float>(y), static_cast<float>(ex),
                        static_cast<float>(ey), c, solid_style);
        }
    }
}

} // namespace screen
