#pragma once
#include "screen/runtime.hpp"

#include <atomic>
#include <cstdint>
#include <functional>

namespace screen {

// Lines and outlines are clipped to the whole page.
constexpr std::int32_t area_left = 0;
constexpr std::int32_t area_top = 0;
constexpr std::int32_t area_right = page_width - 1;
constexpr std::int32_t area_bottom = page_height - 1;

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

// draw_circle with its quarter walked by `walk` (outline_walk.hpp): the tests' tunings, and the
// plain walk that judges them.
struct outline_setup;
struct outline_painter;
using quarter_walk = std::function<bool(const outline_setup&, const outline_painter&,
                                        const std::atomic<std::uint8_t>& stop)>;
void draw_circle_walked(runtime& rt, double x, double y, double radius, std::int32_t colour,
                        double start, double end, double aspect, std::uint32_t passed,
                        const quarter_walk& walk);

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
