#pragma once
#include "screen/runtime.hpp"

#include <cstdint>
#include <span>

namespace screen {

// Type descriptor of a single-precision variable: the floating-point flag and the width in bits.
constexpr std::uint32_t single_descriptor = 0x20000020;

struct input_target {
    std::uint32_t descriptor = single_descriptor;
    float* single = nullptr;
};

// Reads one line from the keyboard into the targets (the calculator passes one single).
void input_values(runtime& rt, std::span<const input_target> targets, bool line_end);

} // namespace screen
