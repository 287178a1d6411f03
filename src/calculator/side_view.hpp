#pragma once
#include "calculator/variables.hpp"
#include "screen/runtime.hpp"

#include <span>

// The schematic side view: every drawing statement of the calculator, grouped by step.
namespace calculator::side_view {

// One drawing statement: a single draw_line or draw_circle call.
using drawing_statement = void (*)(screen::runtime& rt, const variables& v);

// The drawing statements of a step, in the order they run (empty for a step that draws nothing).
std::span<const drawing_statement> statements_of(int label);

// Assignments that serve only the drawing (steps 260, 270 and 290).
float rear_wheel_y(const variables& v);
float front_wheel_x(const variables& v);
float front_wheel_y(const variables& v);
float front_wheel_radius_px(const variables& v);

} // namespace calculator::side_view
