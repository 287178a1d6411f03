#pragma once
#include "calculator/routine.hpp"
#include "screen/runtime.hpp"

#include <span>

namespace calculator {

// The program's 97 steps, labelled 10 to 2100.
std::span<const step> step_list();

// The calculator itself: runs once on the program thread; does not come back in a normal run.
void calculator_main(screen::runtime& rt, hooks h = {});

} // namespace calculator
