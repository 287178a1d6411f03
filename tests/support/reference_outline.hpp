#pragma once
// The outline as it was drawn before the walk learned to skip: every step rounded, thinned and
// plotted. The judge of the walk's shortcuts in the tests and its "before" in the benchmark; the
// set-up of the outline and its mirror images are draw_circle's own.
#include "screen/runtime.hpp"

#include <cstdint>

namespace reference {

// draw_circle with the plain walk: the same arguments, the same pixels.
void draw_circle(screen::runtime& rt, double x, double y, double radius, std::int32_t colour,
                 double start, double end, double aspect, std::uint32_t passed);

} // namespace reference
