#pragma once
#include "platform/run.hpp"
#include "screen/frame.hpp"
#include "screen/runtime.hpp"

namespace platform {

// Runs the program once; a program that comes back ends the run as the end of a program does.
[[noreturn]] void program_thread_entry(screen::runtime& rt, program_entry program);
// Polls the (empty) table of timed events until the program is stopped.
void event_timer_thread(screen::runtime& rt);
// Builds frames and ends the process once an exit or close request has stopped the program.
[[noreturn]] void refresh_thread(screen::runtime& rt, screen::frame_queue& queue);

} // namespace platform
