/*
 * Records run-time errors and deals with them at the next check. raise_error ends the process for
 * a critical number; otherwise it leaves the number in pending_error and sets check_flag.
 * statement_check later hands it to report_error, which asks whether to go on, and also holds the
 * thread while paused or parks it once stopped.
 */
#include "screen/errors.hpp"

#include <csignal>
#include <cstdlib>
#include <string>

namespace screen {

namespace {

struct critical_error {
    // Only a view: it must point at text that outlives the box, as the string literals used here
    // do.
    std::string_view message;
    std::string caption;
};

// Critical numbers end the process at once; nothing else is reported for them.
bool critical(std::int32_t number, critical_error& out) {
    if (number == 11) {
        out = {"Division by zero", "Critical Error"};
        return true;
    }
    if (number == 256) {
        out = {"Out of stack space", "Critical Error"};
        return true;
    }
    if (number == 257) {
        out = {"Out of memory", "Critical Error #1"};
        return true;
    }
    // The captions carry on from #1 above: 502 gives #2 and 518 gives #18.
    if (number >= 502 && number <= 518) {
        out = {"Out of memory", "Critical Error #" + std::to_string(number - 500)};
        return true;
    }
    switch (number) {
    case 259:
    case 260:
    case 261:
    case 263:
    case 270:
    case 271:
        out = {error_description(static_cast<std::uint32_t>(number)), "Critical Error"};
        return true;
    default:
        return false;
    }
}

// The one runtime the floating-point-exception handler reports to.
std::atomic<runtime*> fpe_runtime{nullptr};

} // namespace

std::string_view error_description(std::uint32_t number) {
    switch (number) {
    case error_return_without_gosub:
        return "RETURN without GOSUB";
    case error_illegal_function_call:
        return "Illegal function call";
    case error_out_of_memory:
        return "Out of memory";
    default:
        return "Unprintable error";
    }
}

void raise_error(runtime& rt, std::int32_t number) {
    critical_error box;
    if (critical(number, box)) {
        rt.platform.show_ok(box.caption, box.message);
        rt.platform.end_process(critical_exit_status);
    }
    // The first error wins: until report_error clears it, later ones are dropped.
    if (rt.pending_error.load() != 0) return;
    if (number < 1) number = static_cast<std::int32_t>(error_illegal_function_call);
    // Number before flag, so whoever sees the flag set finds the error already there.
    rt.pending_error.store(static_cast<std::uint32_t>(number));
    rt.check_flag.store(1);
}

void statement_check(runtime& rt, std::uint32_t line_ordinal) {
    // Cleared before anything is looked at, so an error raised during the check leaves it set for
    // the next one.
    rt.check_flag.store(0);
    if (rt.on_statement_check) rt.on_statement_check(line_ordinal);
    while (rt.pause_flag.load() != 0 || rt.stop_flag.load() != 0) {
        if (rt.stop_flag.load() != 0) park_program_thread(rt);
        rt.platform.sleep_ms(10);
    }
    if (rt.pending_error.load() != 0) {
        rt.error_line = line_ordinal;
        report_error(rt);
        return;
    }
    dispatch_events(rt);
}

void report_error(runtime& rt) {
    const std::uint32_t number = rt.pending_error.load();
    const std::string message = "Line:" + std::to_string(rt.error_line) + "\n" +
                                std::string(error_description(number)) + "\nContinue?";
    const std::string caption = "Unhandled Error #" + std::to_string(number);
    if (rt.platform.ask_yes_no(caption, message) == box_answer::no) {
        rt.exit_requested.store(1);
        park_program_thread(rt);
    }
    rt.pending_error.store(0);
}

// The calculator arms no key, device or timed-event traps.
void dispatch_events(runtime&) {}

void park_program_thread(runtime& rt) {
    // Set before parking, because nothing after park_forever runs to tell that this thread is
    // finished.
    rt.finished_threads.fetch_or(program_thread_bit);
    rt.platform.park_forever();
    std::abort(); // park_forever never comes back
}

void fpe_handler(int) {
    if (runtime* rt = fpe_runtime.load())
        raise_error(*rt, static_cast<std::int32_t>(error_division_by_zero));
}

void install_fpe_handler(runtime& rt) {
    // Stored before the handler is installed, so a signal that arrives at once finds its runtime.
    fpe_runtime.store(&rt);
    std::signal(SIGFPE, fpe_handler);
}

} // namespace screen
