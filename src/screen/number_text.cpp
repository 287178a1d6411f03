/*
 * Turns single-precision numbers into printed text in two ways, both of which let snprintf write a
 * scientific form and read the digits back from it. The plain way takes seven significant digits
 * and picks a fixed or an exponent form. The picture way takes 256 digits, enough to hold a finite
 * float exactly, rounds them as decimal characters and lays them out in a field of # positions.
 * Nothing is kept between calls: the picture functions append to the caller's output, and a
 * non-finite value is reported through the runtime.
 */
#include "screen/number_text.hpp"

#include "screen/errors.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace screen {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Every conversion used here fits: "% .255E" of a double is at most 264 characters.
using conversion_buffer = char[320];

// The buffer comes by reference, so sizeof still gives the whole array, and a nested snprintf has
// filled it before this body reads it.
text converted(const conversion_buffer& buffer, int length) {
    assert(length >= 0 && static_cast<std::size_t>(length) < sizeof buffer);
    return text(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

// "% .6E" gives: sign position, digit, point, six digits, "E", exponent sign, 2 or 3 digits.
struct seven_digits {
    char sign;
    char digits[7];
    int exponent;
};

// Relies on fixed positions: the point at 2, six digits from 3, the exponent's sign at 10 and its
// digits from 11. NaN and infinities do not have this shape and must be sorted out before.
seven_digits read_seven_digits(const text& t) {
    seven_digits out{};
    out.sign = t[0];
    out.digits[0] = t[1];
    for (int i = 0; i < 6; ++i)
        out.digits[i + 1] = t[static_cast<std::size_t>(3 + i)];
    out.exponent = std::atoi(t.c_str() + 11);
    if (t[10] == '-') out.exponent = -out.exponent;
    return out;
}

// Reads a "% .255E" text; false for a text of any other shape.
bool read_number_digits(const text& t, number_digits& out) {
    out = number_digits{};
    if (t.empty()) return false;
    out.negative = t[0] == '-';
    std::size_t i = 1;
    while (i < t.size() && is_digit(t[i]))
        out.digits += t[i++];
    if (i == t.size() || t[i] != '.') return false;
    ++i;
    // Each decimal lowers the exponent by one, so the digits can be read as a whole number:
    // 1.5E+01 gives digits 15 and exponent -1 + 1 = 0.
    std::int32_t exponent = 0;
    while (i < t.size() && is_digit(t[i])) {
        out.digits += t[i++];
        --exponent;
    }
    if (i == t.size()) return false;
    ++i; // the exponent letter
    if (i == t.size()) return false;
    bool exponent_negative = false;
    if (t[i] == '-' || t[i] == '+') exponent_negative = t[i++] == '-';
    std::int32_t written = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return false;
        if (written > 100000) return false; // far beyond any double; keeps the sum in range
        written = written * 10 + (t[i] - '0');
    }
    out.exponent = exponent + (exponent_negative ? -written : written);
    return true;
}

// Adds one unit at digit index `place` (carrying through nines); returns true when the carry
// ran out of the first digit and a new leading "1" was put in front.
bool add_unit(std::string& digits, std::ptrdiff_t place) {
    // A place of -1 is valid: the loop does not run and only the new leading 1 is added.
    for (std::ptrdiff_t i = place; i >= 0; --i) {
        char& d = digits[static_cast<std::size_t>(i)];
        if (d != '9') {
            ++d;
            return false;
        }
        d = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

} // namespace

text number_to_text(float value) {
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : " INF";
    const double widened = value;
    conversion_buffer buffer;
    const seven_digits seven = read_seven_digits(
        converted(buffer, std::snprintf(buffer, sizeof buffer, "% .6E", widened)));

    int d = 7;
    while (d > 0 && seven.digits[d - 1] == '0')
        --d;
    if (d == 0) return " 0"; // zero of either sign
    const int e = seven.exponent;

    // Fixed form needs d - e - 1 decimals; the test allows seven at most. 0.0000001 (d = 1, e =
    // -7) just fits, while 0.01234567 (d = 7, e = -2) would need eight and gets the exponent form,
    // as does 10000000 (e = 7).
    if (e <= 6 && e - d >= -8) {
        const int decimals = std::max(0, d - e - 1);
        text fixed =
            converted(buffer, std::snprintf(buffer, sizeof buffer, "% .*f", decimals, widened));
        // Below one the zero before the point is dropped: " 0.5" becomes " .5".
        if (fixed[1] == '0') fixed.erase(1, 1);
        return fixed;
    }

    text out(1, seven.sign);
    out += seven.digits[0];
    if (d > 1) {
        out += '.';
        out.append(seven.digits + 1, static_cast<std::size_t>(d - 1));
    }
    out += converted(
        buffer, std::snprintf(buffer, sizeof buffer, "E%c%02d", e < 0 ? '-' : '+', std::abs(e)));
    return out;
}

text concat_strings(const text& first, const text& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + second;
}

std::int32_t format_number_with_picture(runtime& rt, const text& picture, float value,
                                        std::int32_t position, text& output) {
    // An error already pending leaves the output untouched.
    if (rt.pending_error.load() != 0) return 0;
    number_digits digits;
    conversion_buffer buffer;
    const int length = std::snprintf(buffer, sizeof buffer, "% .255E", static_cast<double>(value));
    if (!read_number_digits(converted(buffer, length), digits)) {
        // Infinities and NaN always end up here.
        raise_illegal_function_call(rt);
        return 0;
    }
    return apply_number_picture(digits, picture, position, output);
}

std::int32_t apply_number_picture(const number_digits& number, const text& picture,
                                  std::int32_t position, text& output) {
    // The field: integer positions, one point, decimal places, and nothing else after it.
    std::size_t at = static_cast<std::size_t>(std::max(position, 0));
    std::int32_t integer_places = 0, decimal_places = 0;
    while (at < picture.size() && picture[at] == '#') {
        ++integer_places;
        ++at;
    }
    const bool has_point = at < picture.size() && picture[at] == '.';
    if (has_point) ++at;
    while (at < picture.size() && picture[at] == '#') {
        ++decimal_places;
        ++at;
    }
    const bool field_shape = integer_places > 0 && has_point && decimal_places > 0;
    assert(field_shape && at == picture.size() && "only digit positions, a point, digit positions");
    // With asserts compiled out, a picture of another shape appends nothing and still returns 0.
    if (!field_shape || at != picture.size()) return 0;

    std::string digits = number.digits;
    const std::int64_t exponent = number.exponent;
    // Number of digits before the point; a negative count means zeros right after it. Digits 7
    // with exponent -3 (0.007) give -2.
    std::int64_t integer_digits = static_cast<std::int64_t>(digits.size()) + exponent;

    // Round on the decimal digits: only the digit after the last decimal place decides, so a
    // half goes away from zero.
    const std::int64_t decider = integer_digits + decimal_places;
    // A negative decider means the value lies too far below the last place to round up; one past
    // the end means there is nothing to round.
    if (decider >= 0 && decider < static_cast<std::int64_t>(digits.size()) &&
        digits[static_cast<std::size_t>(decider)] >= '5') {
        // A carry out of the front moves the point too: 9.996 in #.## becomes 10.00. For 0.007 the
        // decider is 0, so a 1 goes in front, the count rises from -2 to -1 and 0.01 is printed.
        // The stale digits behind the rounded place are never printed.
        if (add_unit(digits, static_cast<std::ptrdiff_t>(decider) - 1)) ++integer_digits;
    }

    // The minus sign uses up one integer position, so -1.5 overflows #.## and prints as %-1.50.
    std::int64_t places = number.negative ? integer_places - 1 : integer_places;
    const bool overflow = integer_digits > places;
    if (overflow) places = integer_digits;
    const std::int64_t leading_zeros = integer_digits < 0 ? -integer_digits : 0;
    integer_digits = std::max<std::int64_t>(integer_digits, 0);
    std::int64_t blanks = places - integer_digits;
    // The zero before the point appears only if a position is free: 0.5 in #.## gives 0.50, but
    // -0.5 gives -.50.
    const bool zero_before_point = integer_digits == 0 && blanks > 0;
    if (zero_before_point) --blanks;

    // Places beyond the stored digits read as 0, which covers a positive exponent and spare
    // decimal places.
    auto digit_at = [&](std::int64_t i) {
        return i < static_cast<std::int64_t>(digits.size()) ? digits[static_cast<std::size_t>(i)]
                                                            : '0';
    };
    text field;
    if (overflow) field += '%';
    field.append(static_cast<std::size_t>(std::max<std::int64_t>(blanks, 0)), ' ');
    if (number.negative) field += '-';
    if (zero_before_point) field += '0';
    for (std::int64_t i = 0; i < integer_digits; ++i)
        field += digit_at(i);
    field += '.';
    // Decimals go on where the integer digits ended; the leading zeros are written without using
    // up a digit.
    std::int64_t next = integer_digits;
    for (std::int64_t i = 0; i < decimal_places; ++i)
        field += i < leading_zeros ? '0' : digit_at(next++);
    output += field;
    return at == picture.size() ? 0 : static_cast<std::int32_t>(at);
}

} // namespace screen
