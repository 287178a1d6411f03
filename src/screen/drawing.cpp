// placeholder: replaced by the drawing work
#include "screen/drawing.hpp"
namespace screen {
void draw_line(runtime&, float, float, float, float, std::int32_t, std::int32_t, std::int32_t,
               std::uint32_t) {}
void draw_circle(runtime&, double, double, double, std::int32_t, double, double, double,
                 std::uint32_t) {}
void raster_line(screen_page&, float, float, float, float, std::int32_t, std::uint16_t) {}
clipped_line clip_line(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return {};
}
void plot_pixel(screen_page&, std::int32_t, std::int32_t, std::int32_t) {}
} // namespace screen
