#pragma once
#include "screen/runtime.hpp"

#include <cstdint>
#include <string_view>

namespace screen {

constexpr std::uint32_t error_return_without_gosub = 3;
constexpr std::uint32_t error_illegal_function_call = 5;
constexpr std::uint32_t error_out_of_memory = 7;
constexpr std::uint32_t error_division_by_zero = 11;
constexpr std::uint32_t error_out_of_stack_space = 256;

// Exit status of a critical error: a failure, not a chosen end.
constexpr int critical_exit_status = 1;

// Text shown for an error number in the report box.
std::string_view error_description(std::uint32_t number);

void raise_error(runtime& rt, std::int32_t number);
void statement_check(runtime& rt, std::uint32_t line_ordinal);
void report_error(runtime& rt);
void dispatch_events(runtime& rt);
[[noreturn]] void park_program_thread(runtime& rt);
// The floating-point-exception signal handler and its installation for this runtime.
void fpe_handler(int signal_number);
void install_fpe_handler(runtime& rt);

} // namespace screen
