/*
 * Raised errors either end the process at once or wait in the runtime's single pending slot until
 * the next statement check. That check also holds the program thread during a pause and parks it
 * on a stop. With no error waiting it goes on to event dispatch; otherwise it asks the user
 * whether to continue. Flags in the runtime carry all of this between the raising code and the
 * check.
 */
#include "screen/errors.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

namespace screen {

namespace {

struct critical_error {
    // A view, so it may only refer to text that outlives the box, such as the literals used here;
    // the caption owns its text because it can be built from a number.
    std::string_view message;
    std::string caption;
};

// Critical numbers end the process at once; nothing else is reported for them.
bool critical(std::int32_t number, critical_error& out) {
    if (number == error_division_by_zero) {
        out = {"Division by zero", "Critical Error"};
        return true;
    }
    if (number == error_out_of_stack_space) {
        out = {"Out of stack space", "Critical Error"};
        return true;
    }
    if (number == error_runtime_out_of_memory) {
        out = {"Out of memory", "Critical Error #1"};
        return true;
    }
    if (number >= error_first_memory_failure && number <= error_last_memory_failure) {
        // The first of them is the second memory failure box, after that of 257.
        out = {"Out of memory",
               "Critical Error #" + std::to_string(number - error_first_memory_failure + 2)};
        return true;
    }
    if (std::find(errors_without_description.begin(), errors_without_description.end(), number) !=
        errors_without_description.end()) {
        out = {error_description(static_cast<std::uint32_t>(number)), "Critical Error"};
        return true;
    }
    return false;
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
    // The first error wins: later ones are dropped until the report clears the slot. Critical
    // numbers were handled above, so a waiting error does not hold them back.
    if (rt.pending_error.load() != 0) return;
    // Zero in the slot means no error, so 0 and negative numbers are stored as 5.
    if (number < 1) number = error_illegal_function_call;
    rt.pending_error.store(static_cast<std::uint32_t>(number));
    rt.check_flag.store(1);
}

void raise_illegal_function_call(runtime& rt) {
    raise_error(rt, error_illegal_function_call);
}

void statement_check(runtime& rt, std::uint32_t line_ordinal) {
    // Cleared before the other flags are read, so a request arriving during the check sets it
    // again and brings another check.
    rt.check_flag.store(0);
    if (rt.on_statement_check) rt.on_statement_check(line_ordinal);
    while (rt.pause_flag.load() != 0 || rt.stop_flag.load() != 0) {
        // Tested on each turn, so a stop also ends a paused program.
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

void request_stop(runtime& rt) {
    rt.stop_flag.store(1);
    rt.check_flag.store(1);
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
    // Freed only after the answer, so errors raised while the box is open are dropped.
    rt.pending_error.store(0);
}

// The calculator arms no key, device or timed-event traps.
void dispatch_events(runtime&) {}

void park_program_thread(runtime& rt) {
    rt.finished_threads.fetch_or(program_thread_bit);
    rt.platform.park_forever();
    std::abort(); // park_forever never comes back
}

void fpe_handler(int) {
    if (runtime* rt = fpe_runtime.load()) raise_error(*rt, error_division_by_zero);
}

void install_fpe_handler(runtime& rt) {
    // Set before the handler is installed, so the first signal already finds its runtime.
    fpe_runtime.store(&rt);
    std::signal(SIGFPE, fpe_handler);
}

} // namespace screen
