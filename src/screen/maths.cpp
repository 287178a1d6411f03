#include "screen/maths.hpp"

#include "screen/errors.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#if !defined(__x86_64__)
#error "the arithmetic relies on the x87 unit of x86-64"
#endif
#include <fpu_control.h>

namespace screen {

namespace {

bool is_whole(long double x) {
    return std::isfinite(x) && std::floor(x) == x;
}

} // namespace

long double square_root(runtime& rt, double x) {
    if (x < 0) {
        raise_illegal_function_call(rt);
        return 0;
    }
    // sqrtl rounds once, to the 64-bit significand; +inf, NaN and -0 pass through unchanged.
    return std::sqrt(static_cast<long double>(x));
}

long double raise_to_power(runtime& rt, long double base, long double exponent) {
    if (base < 0 && !is_whole(exponent)) {
        raise_illegal_function_call(rt);
        return 0;
    }
    const double b = static_cast<double>(base);
    const double e = static_cast<double>(exponent);
    if (is_whole(e) && e >= std::numeric_limits<std::int32_t>::min() &&
        e <= std::numeric_limits<std::int32_t>::max()) {
        // Repeated squaring in extended precision: x^2 is b * b rounded once to 64 bits.
        const auto n = static_cast<std::int64_t>(e);
        std::uint64_t remaining =
            n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
        long double square = b;
        long double result = 1;
        while (remaining != 0) {
            if ((remaining & 1) != 0) result *= square;
            remaining >>= 1;
            if (remaining != 0) square *= square;
        }
        return n < 0 ? 1 / result : result;
    }
    return std::pow(static_cast<long double>(b), static_cast<long double>(e));
}

double cosine(double x) {
    return std::cos(x);
}

std::int64_t round_to_integer(long double x) {
    // Outside the 64-bit range (and for NaN) the x87 gives its "integer indefinite", the
    // smallest 64-bit integer; the same here, without relying on the current rounding mode.
    constexpr long double limit = 9223372036854775808.0L; // 2^63
    if (!(x >= -limit && x < limit)) return std::numeric_limits<std::int64_t>::min();
    long double whole = std::floor(x);
    const long double fraction = x - whole; // exact
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
    if (whole >= limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

void set_extended_precision() {
    fpu_control_t control;
    _FPU_GETCW(control);
    // Only the precision-control field changes; rounding and the exception masks stay.
    control = static_cast<fpu_control_t>((control & ~static_cast<fpu_control_t>(_FPU_EXTENDED)) |
                                         _FPU_EXTENDED);
    _FPU_SETCW(control);
}

} // namespace screen
