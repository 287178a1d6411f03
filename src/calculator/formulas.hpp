#pragma once
#include "calculator/variables.hpp"
#include "screen/runtime.hpp"

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the arithmetic needs the x87 extended format (64-bit significand)");

// The calculator's arithmetic. Every operation is done in long double in the order written;
// a result is rounded to float only where it is stored.
namespace calculator::formulas {

// Steps 100 to 120: a typed length in mm as pixels (length / 10).
float scaled_to_pixels(float length_mm);
// Steps 260, 270 and 290: wheel radius in pixels, (height_px * 100) / 70, unrounded.
long double wheel_radius(float axle_height_px);
float cg_distance(const variables& v);                     // step 800
float axle_line_angle(const variables& v);                 // step 810
float lift_ratio(screen::runtime& rt, const variables& v); // step 810
float tilt_angle(const variables& v);                      // step 820
float lifted_cg_distance(const variables& v);              // step 830
float cg_height(const variables& v);                       // step 840
// Steps 850, 860 and 1040: floor of the value, taken back to single precision.
float rounded_down(float value);
float balance_weight(const variables& v); // step 1040

} // namespace calculator::formulas
