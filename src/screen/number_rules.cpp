#include "screen/number_rules.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace screen {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Where the decimal reader stands after the characters seen so far.
enum class place {
    start,
    after_minus,
    zero_integer, // a single 0: only a point may follow
    integer,      // digits led by 1 to 9
    after_point,
    fraction,
    exponent_letter,
    exponent_sign,
    exponent_zero, // the exponent began with 0: nothing may follow
    exponent_digits,
};

// Bounds of the significant digits at the two ends of the single range.
constexpr char largest_digits[] = "3402823";
constexpr char smallest_digits[] = "1401298";

// Reads a decimal number text one character at a time and tells after each one whether the
// text so far is still a number or the beginning of one. Checking every beginning, not only the
// whole text, is what the editing loop sees: it never holds a text that was refused on the way.
class decimal_reader {
  public:
    bool take(char c) {
        if (!take_form(c)) return false;
        return within_bounds();
    }

  private:
    bool take_form(char c) {
        switch (where) {
        case place::start:
            if (c == '-') {
                where = place::after_minus;
                return true;
            }
            [[fallthrough]];
        case place::after_minus:
            if (c == '0') {
                where = place::zero_integer;
                return true;
            }
            if (c >= '1' && c <= '9') {
                where = place::integer;
                mantissa_digit(c);
                ++integer_digits;
                return true;
            }
            if (c == '.') {
                where = place::after_point;
                return true;
            }
            return false;
        case place::zero_integer:
            if (c != '.') return false;
            where = place::after_point;
            return true;
        case place::integer:
            if (is_digit(c)) {
                mantissa_digit(c);
                ++integer_digits;
                return true;
            }
            if (c == '.') {
                where = place::after_point;
                return true;
            }
            return begin_exponent(c);
        case place::after_point:
        case place::fraction:
            if (is_digit(c)) {
                where = place::fraction;
                if (c != '0') nonzero_fraction = true;
                if (!nonzero_fraction) ++leading_fraction_zeros;
                mantissa_digit(c);
                ++fraction_digits;
                return true;
            }
            if (where == place::after_point) return false;
            return begin_exponent(c);
        case place::exponent_letter:
            if (c == '+' || c == '-') {
                exponent_negative = c == '-';
                where = place::exponent_sign;
                return true;
            }
            [[fallthrough]];
        case place::exponent_sign:
            if (!is_digit(c)) return false;
            where = c == '0' ? place::exponent_zero : place::exponent_digits;
            exponent = c - '0';
            return true;
        case place::exponent_zero:
            return false;
        case place::exponent_digits:
            if (!is_digit(c)) return false;
            // Far past every bound already; saturate instead of overflowing.
            if (exponent < 100000) exponent = exponent * 10 + (c - '0');
            return true;
        }
        return false;
    }

    bool begin_exponent(char c) {
        if (c != 'E' && c != 'e') return false;
        if (!has_nonzero_digit()) return false;
        where = place::exponent_letter;
        return true;
    }

    bool has_nonzero_digit() const { return integer_digits != 0 || nonzero_fraction; }

    void mantissa_digit(char c) {
        if (significant.empty() && c == '0') return;
        if (significant.size() < 7) significant += c;
    }

    // The first differing digit decides; a larger one means the text lies beyond the bound.
    int compare_with(const char* bound) const {
        for (std::size_t k = 0; k < significant.size(); ++k)
            if (significant[k] != bound[k]) return significant[k] < bound[k] ? -1 : 1;
        return 0;
    }

    bool within_bounds() const {
        long long f = fraction_digits;
        long long z = leading_fraction_zeros;
        if (f == 1 && z == 1) f = z = 0; // a lone 0 after the point counts as no fraction
        if (z > 43) return false;
        const long long i = integer_digits;
        if (i == 0 && f == z) return true; // no nonzero digit: zero, always in range
        const long long e = exponent_negative ? -exponent : exponent;
        const long long p = i != 0 ? i + e : e - z;
        if (p > 39) return false;
        if (p == 39 && compare_with(largest_digits) > 0) return false;
        if (f != 0 && (i != 0 ? i + f : f - z) > 8) return false;
        if (p < -44) return false;
        if (p == -44 && compare_with(smallest_digits) < 0) return false;
        return true;
    }

    place where = place::start;
    long long integer_digits = 0; // a lone 0 before the point is not counted
    long long fraction_digits = 0;
    long long leading_fraction_zeros = 0;
    bool nonzero_fraction = false;
    std::string significant; // the first seven significant digits
    bool exponent_negative = false;
    long long exponent = 0;
};

// The ampersand forms' digits made single precision: the value goes in at most 2^63 - 1 at a
// time, each partial sum rounded to single.
float unsigned_to_single(std::uint64_t value) {
    constexpr std::uint64_t step = 9223372036854775807ull;
    float sum = 0;
    while (value > step) {
        value -= step;
        sum = static_cast<float>(static_cast<long double>(sum) + static_cast<long double>(step));
    }
    return static_cast<float>(static_cast<long double>(sum) + static_cast<long double>(value));
}

float decimal_value(std::string_view number_text) {
    // A trailing exponent letter, with or without its sign, is read as the mantissa alone.
    std::string_view digits = number_text;
    if (!digits.empty() && (digits.back() == '+' || digits.back() == '-') && digits.size() > 1 &&
        (digits[digits.size() - 2] == 'E' || digits[digits.size() - 2] == 'e'))
        digits.remove_suffix(1);
    if (!digits.empty() && (digits.back() == 'E' || digits.back() == 'e')) digits.remove_suffix(1);

    const std::string terminated(digits);
    float value = 0;
    if (std::sscanf(terminated.c_str(), "%f", &value) != 1) value = 0;
    // Just above the bound the reader overflows; keep the largest finite value of the sign, so
    // the value can still be echoed and used.
    if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
    if (value == 0) value = 0; // a typed -0 is stored as plain zero
    return value;
}

} // namespace

hex_octal parse_hex_octal(std::string_view number_text) {
    if (number_text.empty() || number_text[0] != '&') return {};
    if (number_text.size() == 1) return {1, 0};
    const char letter = number_text[1];
    const std::string_view digits = number_text.substr(2);
    if (letter == 'H' || letter == 'h') {
        if (digits.size() > 16) return {};
        std::uint64_t value = 0;
        for (char c : digits) {
            const int d = hex_digit_value(c);
            if (d < 0) return {};
            value = value << 4 | static_cast<std::uint64_t>(d);
        }
        return {1, value};
    }
    if (letter == 'O' || letter == 'o') {
        if (digits.size() > 22) return {};
        // 22 digits fit in 64 bits only when the first one is 0 or 1.
        if (digits.size() == 22 && digits[0] != '0' && digits[0] != '1') return {};
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '7') return {};
            value = value << 3 | static_cast<std::uint64_t>(c - '0');
        }
        return {2, value};
    }
    return {};
}

line_verdict check_number_line(std::string_view line) {
    // The number text: the whole line, or what a leading double quote opens.
    std::string_view number_text = line;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        if (close != std::string_view::npos && close + 1 != line.size()) return {};
        number_text = line.substr(1, close == std::string_view::npos ? line.npos : close - 1);
    } else if (line.find(',') != std::string_view::npos) {
        return {}; // a second value; one is read
    }

    if (number_text.empty()) return {true, 0};
    if (number_text[0] == '&') {
        const hex_octal form = parse_hex_octal(number_text);
        if (form.form == 0) return {};
        return {true, unsigned_to_single(form.value)};
    }

    decimal_reader reader;
    for (char c : number_text)
        if (!reader.take(c)) return {};
    if (number_text == "-" || number_text == "0" || number_text == "-0") return {true, 0};
    return {true, decimal_value(number_text)};
}

} // namespace screen
