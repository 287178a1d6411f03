#pragma once
#include "screen/runtime.hpp"

#include <cstdint>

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
void draw_circle(runtime& rt, double x, double y, double radius, std::int32_t colour, double start,
                 double end, double aspect, std::uint32_t passed);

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
