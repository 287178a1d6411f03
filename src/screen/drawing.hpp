#pragma once
#include "screen/runtime.hpp"

#include <atomic>
#include <cstdint>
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

void draw_line(runtime& rt, float x1, float y1, float x2, float y2, std::int32_t colour,
               std::int32_t box, std::int32_t style, std::uint32_t passed);
// Returns at once, drawing nothing more, once the run is being stopped (stop_flag).
void draw_circle(runtime& rt, double x, double y, double radius, std::int32_t colour, double start,
                 double end, double aspect, std::uint32_t passed);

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
// walk early; it is looked at every poll_steps steps.
bool walk_outline(outline_walk& w, const outline_painter& painter,
                  const std::atomic<std::uint8_t>& stop, std::int32_t poll_steps = 4096);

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
