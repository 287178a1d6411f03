#include "reference_outline.hpp"

#include "screen/drawing.hpp"
#include "screen/errors.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace reference {

using namespace screen;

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

// An ellipse centre coordinate as an integer: a half away from zero.
std::int64_t centre_pixel(double v) {
    return static_cast<std::int64_t>(std::round(v));
}

bool in_arc(double angle, double start, double end) {
    if (start <= end) return angle >= start && angle <= end;
    return angle >= start || angle <= end;
}

// The outline's mirror images; a restricted arc keeps only the images whose angle it covers.
struct plain_painter {
    screen_page& page;
    std::int64_t cx, cy;
    std::int32_t colour;
    bool arc;
    double start, end, step;

    void image(std::int64_t x, std::int64_t y, double angle) const {
        if (arc && !in_arc(angle, start, end)) return;
        if (x < std::numeric_limits<std::int32_t>::min() ||
            x > std::numeric_limits<std::int32_t>::max() ||
            y < std::numeric_limits<std::int32_t>::min() ||
            y > std::numeric_limits<std::int32_t>::max())
            return;
        plot_pixel(page, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
    }

    void point(std::int64_t a, std::int64_t b, std::int32_t k) const {
        const double angle = k * step;
        image(cx + a, cy - b, angle);
        image(cx - a, cy - b, pi - angle);
        image(cx - a, cy + b, pi + angle);
        image(cx + a, cy + b, two_pi - angle);
    }
};

struct plain_point {
    std::int64_t a = 0, b = 0;
    std::int32_t k = 0;
};

bool touches(const plain_point& p, const plain_point& q) {
    return std::llabs(p.a - q.a) <= 1 && std::llabs(p.b - q.b) <= 1;
}

} // namespace

void draw_circle(runtime& rt, double x, double y, double radius, std::int32_t colour, double start,
                 double end, double aspect, std::uint32_t passed) {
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
    const plain_painter painter{page, centre_pixel(x),      centre_pixel(y),    c,
                                arc,  std::fabs(arc_start), std::fabs(arc_end), step};

    auto point_at = [&](std::int32_t k, double ck, double sk) {
        return plain_point{std::llroundl(static_cast<long double>(rx) * ck),
                           std::llroundl(static_cast<long double>(ry) * sk), k};
    };

    // One quarter by rotation; a point is drawn only once the next one leaves the last drawn.
    double ck = 1, sk = 0;
    const plain_point first = point_at(0, ck, sk);
    painter.point(first.a, first.b, first.k);
    plain_point drawn = first;
    plain_point held = first;
    for (std::int32_t k = 1; k <= n; ++k) {
        const long double lc = ck, ls = sk;
        ck = static_cast<double>(lc * cos_step - ls * sin_step);
        sk = static_cast<double>(ls * cos_step + lc * sin_step);
        const plain_point q = point_at(k, ck, sk);
        if (!touches(q, drawn)) {
            painter.point(held.a, held.b, held.k);
            drawn = held;
        }
        held = q;
    }
    painter.point(held.a, held.b, held.k);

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

} // namespace reference
