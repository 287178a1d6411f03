#pragma once
#include "platform/services.hpp"
#include "screen/frame.hpp"
#include "screen/runtime.hpp"

namespace platform {

// Creates the freeglut window on this (the first) thread and runs its event loop for good.
[[noreturn]] void run_window(int& argc, char** argv, screen::runtime& rt,
                             screen::frame_queue& queue, x11_services& services);

} // namespace platform
