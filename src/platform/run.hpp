#pragma once
// The whole windowed run: start-up, the program, event-timer and refresh threads, and the window
// with its event loop on the calling (first) thread.
#include "screen/runtime.hpp"

namespace platform {

using program_entry = void (*)(screen::runtime&);

// Never returns: the process ends through the refresh thread, a critical error or a failure.
[[noreturn]] void run_program(int argc, char** argv, program_entry program);

} // namespace platform
