#pragma once
#include "screen/runtime.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace screen {

// Every error number the runtime raises or knows, in the type raise_error takes.
//
// Reported after the statement, in a Yes/No box with their description:
constexpr std::int32_t error_return_without_gosub = 3;
constexpr std::int32_t error_illegal_function_call = 5;
constexpr std::int32_t error_out_of_memory = 7;
// Critical: an OK box with the description, then the end of the process.
constexpr std::int32_t error_division_by_zero = 11;
constexpr std::int32_t error_out_of_stack_space = 256;
// Critical numbers with no description of their own: the box says "Unprintable error".
constexpr std::array<std::int32_t, 6> errors_without_description = {259, 260, 261, 263, 270, 271};
// The runtime's own memory failures, all critical "Out of memory": the box of 257 is numbered 1,
// those of 502 to 518 are numbered 2 to 18 (the error number less 500).
constexpr std::int32_t error_runtime_out_of_memory = 257;
constexpr std::int32_t error_first_memory_failure = 502;
constexpr std::int32_t error_saved_page_copy = 516; // line input: the copy of the page as found
constexpr std::int32_t error_work_page_copy = 517;  // line input: the page the line is composed on
constexpr std::int32_t error_last_memory_failure = 518;

// Exit status of a critical error: a failure, not a chosen end.
constexpr int critical_exit_status = 1;

// Text shown for an error number in the report box.
std::string_view error_description(std::uint32_t number);

void raise_error(runtime& rt, std::int32_t number);
// The error most operations raise when their arguments or the screen mode do not allow them.
void raise_illegal_function_call(runtime& rt);
void statement_check(runtime& rt, std::uint32_t line_ordinal);
// Ends the run at the program's next statement boundary: the stop flag, then the check flag.
// In that order every check the flag brings finds the stop; the other way round a check could
// clear the flag before the stop is there, and the program would run on without a check.
void request_stop(runtime& rt);
void report_error(runtime& rt);
void dispatch_events(runtime& rt);
[[noreturn]] void park_program_thread(runtime& rt);
// The floating-point-exception signal handler and its installation for this runtime.
void fpe_handler(int signal_number);
void install_fpe_handler(runtime& rt);

} // namespace screen
