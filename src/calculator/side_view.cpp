// placeholder: replaced by the drawing work
#include "calculator/side_view.hpp"
namespace calculator::side_view {
std::span<const drawing_statement> statements_of(int) {
    return {};
}
float rear_wheel_y(const variables&) {
    return 0;
}
float front_wheel_x(const variables&) {
    return 0;
}
float front_wheel_y(const variables&) {
    return 0;
}
float front_wheel_radius_px(const variables&) {
    return 0;
}
} // namespace calculator::side_view
