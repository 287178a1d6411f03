#pragma once
#include "platform/services.hpp"
#include "screen/frame.hpp"
#include "screen/runtime.hpp"

#include <X11/Xlib.h>

namespace platform {

// Creates the freeglut window on this (the first) thread and runs its event loop for good.
// `first_connection`, on which the event filter was prepared, is closed once freeglut's own
// connection and window are up.
[[noreturn]] void run_window(int& argc, char** argv, screen::runtime& rt,
                             screen::frame_queue& queue, x11_services& services,
                             Display* first_connection);

} // namespace platform
