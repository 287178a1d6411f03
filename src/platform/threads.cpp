#include "platform/threads.hpp"

#include "screen/errors.hpp"

#include <cstdlib>
#include <new>

namespace platform {

namespace {

[[noreturn]] void end_run(screen::runtime& rt) {
    screen::request_stop(rt);
    constexpr std::uint32_t all = screen::program_thread_bit | screen::event_timer_thread_bit;
    while ((rt.finished_threads.load() & all) != all) {
        // A mode change waiting for its hand-over would never reach the check that parks it.
        screen::answer_mode_change(rt);
        rt.platform.sleep_ms(16);
    }
    rt.platform.end_process(0);
    std::abort(); // end_process never comes back
}

} // namespace

void program_thread_entry(screen::runtime& rt, program_entry program) {
    try {
        program(rt);
    } catch (const std::bad_alloc&) {
        screen::raise_error(rt, screen::error_runtime_out_of_memory);
    }
    rt.exit_requested.store(1);
    screen::park_program_thread(rt);
}

void event_timer_thread(screen::runtime& rt) {
    for (unsigned pass = 0;; ++pass) {
        if (rt.stop_flag.load() != 0) {
            rt.finished_threads.fetch_or(screen::event_timer_thread_bit);
            return;
        }
        // No timed event is ever armed: the table is empty.
        rt.platform.sleep_ms(pass % 4 == 3 ? 1 : 0);
    }
}

void refresh_thread(screen::runtime& rt, screen::frame_queue& queue) {
    for (unsigned cycle = 0;; ++cycle) {
        if (rt.exit_requested.load() != 0 || rt.close_request.load() != 0) end_run(rt);
        rt.platform.sleep_ms(15);
        rt.platform.sleep_ms(1);
        if (cycle % 2 == 1) screen::build_frame(rt, queue);
    }
}

} // namespace platform
