// Feeds arbitrary lines to the line-input rules and compares every verdict and value with a
// reading of its own: the line split at its quotes, the number text cut into sign, integer
// digits, fraction digits and exponent, the counts and bounds taken on those pieces, and the
// value worked out from the digits in long double. Nothing of it goes through the code under
// test or through the library's string-to-number readers.
#include "screen/number_rules.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "invariant broken: %s\nline: \"", what);
    for (const char c : line) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
    }
    std::fprintf(stderr, "\"\n");
    std::abort();
}

#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) fail(#condition, line);                                                  \
    } while (0)

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number text in its pieces, or nothing when its characters are not in the order
// sign, mantissa, exponent.
struct pieces {
    bool minus = false;
    std::string integer; // the digits before the point
    bool point = false;
    std::string fraction;
    bool exponent = false; // the letter was typed
    bool exponent_minus = false;
    std::string exponent_digits;
};

std::optional<pieces> cut(std::string_view t) {
    pieces p;
    std::size_t k = 0;
    if (k < t.size() && t[k] == '-') {
        p.minus = true;
        ++k;
    }
    while (k < t.size() && digit(t[k]))
        p.integer += t[k++];
    if (k < t.size() && t[k] == '.') {
        p.point = true;
        ++k;
        while (k < t.size() && digit(t[k]))
            p.fraction += t[k++];
    }
    if (k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
        p.exponent = true;
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) p.exponent_minus = t[k++] == '-';
        while (k < t.size() && digit(t[k]))
            p.exponent_digits += t[k++];
    }
    if (k != t.size()) return std::nullopt;
    // A 0 leads no longer integer part, and an exponent's 0 is its last digit.
    if (p.integer.size() > 1 && p.integer[0] == '0') return std::nullopt;
    if (p.exponent_digits.size() > 1 && p.exponent_digits[0] == '0') return std::nullopt;
    if (p.exponent) {
        // It follows a mantissa with a nonzero digit, and not the point straight away.
        const std::string mantissa = p.integer + p.fraction;
        if (mantissa.find_first_not_of('0') == std::string::npos) return std::nullopt;
        if (p.point && p.fraction.empty()) return std::nullopt;
    }
    return p;
}

// The significant digits: the mantissa's from its first nonzero one on.
std::string significant_of(const pieces& p) {
    const std::string mantissa = p.integer + p.fraction;
    const std::size_t first = mantissa.find_first_not_of('0');
    return first == std::string::npos ? "" : mantissa.substr(first);
}

// The exponent's value, held far beyond every bound once it is there.
long long exponent_of(const pieces& p) {
    long long e = 0;
    for (const char c : p.exponent_digits)
        e = std::min(e * 10 + (c - '0'), 1000000LL);
    return p.exponent_minus ? -e : e;
}

// The decimal position: the number is 0.S times ten to this power.
long long position_of(const pieces& p, long long i, long long z) {
    return i != 0 ? i + exponent_of(p) : exponent_of(p) - z;
}

// Compares the first digits of S, at most seven, with a bound's digits: the first that differs
// decides.
int against(const std::string& s, const char* bound) {
    for (std::size_t k = 0; k < s.size() && k < 7; ++k)
        if (s[k] != bound[k]) return s[k] < bound[k] ? -1 : 1;
    return 0;
}

// The bounds on one number text, as it stands.
bool within_bounds(const pieces& p) {
    const long long i = p.integer == "0" ? 0 : static_cast<long long>(p.integer.size());
    long long f = static_cast<long long>(p.fraction.size());
    long long z = static_cast<long long>(p.fraction.find_first_not_of('0'));
    if (p.fraction.find_first_not_of('0') == std::string::npos) z = f;
    if (p.fraction == "0") f = z = 0;
    if (z > 43) return false;
    if (i == 0 && f == z) return true;
    const long long at = position_of(p, i, z);
    const std::string s = significant_of(p);
    if (at > 39 || (at == 39 && against(s, "3402823") > 0)) return false;
    if (f != 0 && (i != 0 ? i + f : f - z) > 8) return false;
    if (at < -44 || (at == -44 && against(s, "1401298") < 0)) return false;
    return true;
}

// A decimal text is kept when it and every text it began as are of the form and within the
// bounds: the editing loop checks after every key.
bool decimal_kept(std::string_view text) {
    for (std::size_t n = 1; n <= text.size(); ++n) {
        const std::optional<pieces> p = cut(text.substr(0, n));
        if (!p || !within_bounds(*p)) return false;
    }
    return true;
}

// An ampersand text: its form (1 hexadecimal or the ampersand alone, 2 octal, 0 none) and
// digits' value.
struct ampersand {
    int form = 0;
    std::uint64_t value = 0;
};

ampersand read_ampersand(std::string_view text) {
    if (text.empty() || text[0] != '&') return {};
    if (text.size() == 1) return {1, 0};
    const std::string_view digits = text.substr(2);
    std::uint64_t value = 0;
    if (text[1] == 'H' || text[1] == 'h') {
        if (digits.size() > 16) return {};
        for (const char c : digits) {
            const char* const hex = "0123456789abcdef0123456789ABCDEF";
            const char* at = std::strchr(hex, c);
            if (c == 0 || !at) return {};
            value = value * 16 + static_cast<std::uint64_t>((at - hex) % 16);
        }
        return {1, value};
    }
    if (text[1] == 'O' || text[1] == 'o') {
        if (digits.size() > 22 || (digits.size() == 22 && digits[0] > '1')) return {};
        for (const char c : digits) {
            if (c < '0' || c > '7') return {};
            value = value * 8 + static_cast<std::uint64_t>(c - '0');
        }
        return {2, value};
    }
    return {};
}

// The ampersand forms' value rule: below 2^63 the value is rounded once; above, the first
// partial sum is 2^63 and the rest completes it to value + 1, which the 64-bit significand holds
// exactly.
float ampersand_value(std::uint64_t v) {
    if (v <= 9223372036854775807ull) return static_cast<float>(v);
    return static_cast<float>(static_cast<long double>(v) + 1.0L);
}

// What the number text of a line is, or nothing when the quotes or a comma refuse the line.
std::optional<std::string_view> number_text_of(std::string_view line) {
    if (line.empty() || line[0] != '"')
        return line.find(',') == std::string_view::npos ? std::optional(line) : std::nullopt;
    const std::string_view inner = line.substr(1);
    const std::size_t close = inner.find('"');
    if (close == std::string_view::npos) return inner;
    if (close + 1 != inner.size()) return std::nullopt;
    return inner.substr(0, close);
}

// The values the rounding of the number to single precision can give: one, or the two on either
// side of a halfway point the long double work cannot tell apart. A value beyond the largest
// finite one is kept at that one; every zero is a plain zero.
struct candidates {
    float a = 0, b = 0;
};

float kept_finite(float v) {
    if (std::isinf(v)) v = std::copysign(FLT_MAX, v);
    return v == 0 ? 0.0f : v;
}

candidates decimal_candidates(const pieces& p) {
    const std::string s = significant_of(p);
    if (s.empty()) return {};
    const long long i = p.integer == "0" ? 0 : static_cast<long long>(p.integer.size());
    long long z = static_cast<long long>(p.fraction.find_first_not_of('0'));
    if (i != 0) z = 0;
    // 0.S x 10^p, that is S x 10^(p - length of S); S holds fewer than 50 digits.
    long long scale = position_of(p, i, z) - static_cast<long long>(s.size());
    long double v = 0;
    for (const char c : s)
        v = v * 10 + (c - '0');
    for (; scale > 0; --scale)
        v *= 10;
    long double divisor = 1;
    for (; scale < 0; ++scale)
        divisor *= 10;
    v /= divisor;
    if (p.minus) v = -v;
    // Each of the hundred or so roundings above is within 2^-64 of its result.
    const long double slack = 1e-16L;
    return {kept_finite(static_cast<float>(v * (1 - slack))),
            kept_finite(static_cast<float>(v * (1 + slack)))};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 300) return 0; // the loop never holds more than 255 characters
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const screen::line_verdict verdict = screen::check_number_line(line);
    const screen::line_verdict again = screen::check_number_line(line);
    REQUIRE(verdict.valid == again.valid && same_bits(verdict.value, again.value));

    const ampersand expected_form = read_ampersand(line);
    const screen::hex_octal form = screen::parse_hex_octal(line);
    REQUIRE(form.form == expected_form.form);
    REQUIRE(form.value == expected_form.value);

    const std::optional<std::string_view> number = number_text_of(line);
    bool kept = false;
    candidates value;
    if (!number) {
        kept = false;
    } else if (number->empty()) {
        kept = true;
    } else if ((*number)[0] == '&') {
        const ampersand a = read_ampersand(*number);
        kept = a.form != 0;
        value.a = value.b = ampersand_value(a.value);
    } else {
        kept = decimal_kept(*number);
        if (kept) value = decimal_candidates(*cut(*number));
    }
    if (kept && !verdict.valid) fail("a number, or the beginning of one, refused", line);
    if (!kept && verdict.valid) fail("no number, or one beyond the bounds, kept", line);
    if (!verdict.valid) return 0;
    REQUIRE(same_bits(verdict.value, value.a) || same_bits(verdict.value, value.b));
    // Dropping the last character of a kept line must leave a kept line.
    if (size > 0) REQUIRE(screen::check_number_line(line.substr(0, size - 1)).valid);
    return 0;
}
