// placeholder: replaced by the arithmetic work
#include "calculator/formulas.hpp"
namespace calculator::formulas {
float scaled_to_pixels(float l) {
    return static_cast<float>(static_cast<long double>(l) / 10);
}
long double wheel_radius(float h) {
    return static_cast<long double>(h) * 100 / 70;
}
float cg_distance(const variables&) {
    return 0;
}
float axle_line_angle(const variables&) {
    return 0;
}
float lift_ratio(screen::runtime&, const variables&) {
    return 0;
}
float tilt_angle(const variables&) {
    return 0;
}
float lifted_cg_distance(const variables&) {
    return 0;
}
float cg_height(const variables&) {
    return 0;
}
float rounded_down(float v) {
    return v;
}
float balance_weight(const variables&) {
    return 0;
}
} // namespace calculator::formulas
