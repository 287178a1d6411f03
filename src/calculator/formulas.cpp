#include "calculator/formulas.hpp"

#include "screen/maths.hpp"

#include <cmath>

// Each line is one operation. Long double is the 64-bit-significand format; a `double` local is
// an intermediate that is deliberately rounded to double, and the float conversion at the end of
// each function is the store.
namespace calculator::formulas {

namespace {
using ext = long double;
} // namespace

float scaled_to_pixels(float length_mm) {
    const ext px = ext{length_mm} / 10;
    return static_cast<float>(px);
}

long double wheel_radius(float axle_height_px) {
    // Product first, then the quotient: never the constant 100 / 70.
    const ext product = ext{axle_height_px} * 100;
    return product / 70;
}

float cg_distance(const variables& v) {
    const ext s = ext{v.wheel_base} + v.front_force_distance;
    const ext p = v.front_force * s;
    return static_cast<float>(p / v.tractor_weight);
}

float axle_line_angle(const variables& v) {
    const ext d = ext{v.rear_axle_height} - v.front_axle_height;
    const double q = static_cast<double>(d / v.wheel_base);
    return static_cast<float>(std::atan(q));
}

float lift_ratio(screen::runtime& rt, const variables& v) {
    const double e = static_cast<double>(ext{v.lifted_front_height} - v.rear_axle_height);
    const ext k1 = screen::raise_to_power(rt, ext{v.rear_axle_height} - v.front_axle_height, 2);
    const ext k2 = screen::raise_to_power(rt, v.wheel_base, 2);
    const double n = static_cast<double>(k2 + k1);
    const ext r = screen::square_root(rt, n);
    return static_cast<float>(e / r);
}

float tilt_angle(const variables& v) {
    // The ratio is added to the angle as it is: no arc function is taken of it.
    return static_cast<float>(ext{v.axle_line_angle} + v.lift_ratio);
}

float lifted_cg_distance(const variables& v) {
    const double c1 = screen::cosine(v.tilt_angle);
    const double t1 = static_cast<double>(v.wheel_base / ext{c1});
    const double c2 = screen::cosine(v.lift_ratio);
    const double t2 = static_cast<double>(ext{c2} * t1);
    const double c3 = screen::cosine(v.tilt_angle);
    const ext product = ext{c3} * v.front_force_distance;
    const ext sum = product + t2;
    const ext w = sum * v.lifted_front_force;
    return static_cast<float>(w / v.tractor_weight);
}

float cg_height(const variables& v) {
    const double e = static_cast<double>(ext{v.cg_distance} - v.lifted_cg_distance);
    const double c = screen::cosine(v.tilt_angle);
    const double u = static_cast<double>(e / ext{c});
    const double t = std::tan(static_cast<double>(v.tilt_angle));
    // Divided by the cosine and then by the tangent, not once by the sine.
    const ext g = u / ext{t};
    return static_cast<float>(g + v.rear_axle_height);
}

float rounded_down(float value) {
    return static_cast<float>(std::floor(static_cast<double>(value)));
}

float balance_weight(const variables& v) {
    const float whole = v.cg_distance_whole;
    const ext a = ext{v.rear_axle_height} * whole;
    const ext k = ext{v.hitch_distance} + whole;
    const ext b = v.implement_weight * k;
    const ext s = a + b;
    const ext l = ext{v.wheel_base} - whole;
    const ext c = v.front_axle_height * l;
    const ext n = s - c;
    const ext m = ext{v.front_force_distance} + whole;
    return static_cast<float>(n / m);
}

} // namespace calculator::formulas
