/*
 * Holds the state the steps share: what one step reads from the keyboard or computes is stored
 * here for later steps, the formulas and the drawing.
 */
#pragma once
#include <string>

namespace calculator {

// The calculator's 30 variables: single precision, all zero at start, the key string empty.
struct variables {
    float ground_line_y = 0;
    float tractor_weight = 0;
    float wheel_base = 0;
    float wheel_base_px = 0;
    float rear_axle_height = 0;
    float rear_axle_height_px = 0;
    float front_axle_height = 0;
    float front_axle_height_px = 0;
    float blank_row_counter = 0;
    // Counter of both hatching loops, which run one after the other.
    float hatch_x = 0;
    float rear_wheel_x = 0;
    float rear_wheel_y = 0;
    float front_wheel_x = 0;
    float front_wheel_y = 0;
    float front_wheel_radius_px = 0;
    float front_force = 0;
    float front_force_distance = 0;
    float lifted_front_height = 0;
    float lifted_front_force = 0;
    float cg_distance = 0;
    float axle_line_angle = 0;
    float lift_ratio = 0;
    float tilt_angle = 0;
    float lifted_cg_distance = 0;
    float cg_height = 0;
    std::string key_pressed;
    float hitch_distance = 0;
    float implement_weight = 0;
    // Rounded-down copy of cg_distance, made just before the balance weight is computed.
    float cg_distance_whole = 0;
    float balance_weight = 0;
};

} // namespace calculator
