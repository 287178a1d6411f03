#pragma once
#include "screen/runtime.hpp"

#include <cstdint>

namespace screen {

// Square root with an extended result; error 5 and 0 for a negative argument.
long double square_root(runtime& rt, double x);
// Power on operands rounded to double; a whole exponent is done by repeated squaring in extended
// precision. Error 5 and 0 for a negative base with an exponent that is not whole.
long double raise_to_power(runtime& rt, long double base, long double exponent);
// Cosine of a double, rounded to double.
double cosine(double x);
// Nearest integer, a half to the even neighbour.
std::int64_t round_to_integer(long double x);

} // namespace screen

namespace screen {
// Sets the calling thread's x87 precision control to a 64-bit significand; rounding and the
// exception masks stay as they are.
void set_extended_precision();
} // namespace screen
