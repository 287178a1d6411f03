// Lines and ellipse outlines on the graphics page; the walk of an outline is in outline_walk.cpp.
//
// The rounding and precision of every intermediate below decides pixels: line end points round a
// half to the even neighbour, a line's running coordinate is single precision, ellipse centres
// round a half away from zero, and clipping works in long double with the results held in
// double.
#include "screen/drawing.hpp"

#include "screen/errors.hpp"
#include "screen/outline_walk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace screen {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double mode9_aspect = 0.7291666666666666;
constexpr std::uint16_t solid_style = 0xFFFF;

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

} // namespace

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
                 double end, double aspect, std::uint32_t passed) {
    draw_circle_walked(
        rt, x, y, radius, colour, start, end, aspect, passed,
        [](const outline_setup& setup, const outline_painter& painter,
           const std::atomic<std::uint8_t>& stop) { return walk_quarter(setup, painter, stop); });
}

void draw_circle_walked(runtime& rt, double x, double y, double radius, std::int32_t colour,
                        double start, double end, double aspect, std::uint32_t passed,
                        const quarter_walk& walk) {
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

    const outline_setup o =
        set_up_outline(x, radius, (passed & circle_aspect) ? aspect : mode9_aspect);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(o.r0)) return;

    const long double lx = x, ly = y;
    if (area_left > lx + o.rx + 0.5L || area_top > ly + o.ry + 0.5L ||
        lx - o.rx - 0.5L > area_right || ly - o.ry - 0.5L > area_bottom)
        return;
    if (!o.walkable) return; // 2^31 steps or more: nothing is drawn

    const std::int32_t c =
        (passed & circle_colour) ? colour : static_cast<std::int32_t>(page.foreground);

    const bool arc = (passed & (circle_start | circle_end)) != 0;
    const outline_painter painter{page, centre_pixel(x),      centre_pixel(y),    c,
                                  arc,  std::fabs(arc_start), std::fabs(arc_end), o.step};

    // One quarter, mirrored into the whole outline by the painter.
    rt.outline_walk_steps.store(o.steps, std::memory_order_relaxed);
    const bool walked = walk(o, painter, rt.stop_flag);
    rt.outline_walk_steps.store(0, std::memory_order_relaxed);
    if (!walked) return;

    // A negative angle joins its end of the arc to the centre.
    if (arc) {
        for (double angle : {arc_start, arc_end}) {
            if (!(angle < 0)) continue;
            const long double ex = lx + static_cast<long double>(o.rx) * std::cos(-angle);
            const long double ey = ly - static_cast<long double>(o.ry) * std::sin(-angle);
            raster_line(page, static_cast<float>(x), static_cast<float>(y), static_cast<float>(ex),
                        static_cast<float>(ey), c, solid_style);
        }
    }
}

} // namespace screen
