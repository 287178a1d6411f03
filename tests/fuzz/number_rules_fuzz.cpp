// Feeds arbitrary lines to the line-input rules and checks what the editing loop relies on.
#include "screen/number_rules.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) fail(#condition);                                                        \
    } while (0)

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The number text of a line that was accepted: inside a leading quote, or the whole line.
std::string number_text_of(std::string_view line) {
    if (line.empty() || line[0] != '"') return std::string(line);
    std::string inner(line.substr(1));
    if (!inner.empty() && inner.back() == '"') inner.pop_back();
    return inner;
}

// The ampersand forms taken in the way the value rule states it, worked out once more: below
// 2^63 the value is rounded once; above, the first partial sum is 2^63 and the rest completes
// it to value + 1, which the 64-bit significand holds exactly.
float ampersand_value(const std::string& text) {
    const char letter = text.size() > 1 ? text[1] : 'H';
    const std::string digits = text.size() > 2 ? text.substr(2) : "";
    const std::uint64_t v = digits.empty() ? 0
                                           : std::strtoull(digits.c_str(), nullptr,
                                                           letter == 'O' || letter == 'o' ? 8 : 16);
    if (v <= 9223372036854775807ull) return static_cast<float>(v);
    return static_cast<float>(static_cast<long double>(v) + 1.0L);
}

float decimal_value(std::string text) {
    if (text == "" || text == "-" || text == "0" || text == "-0") return 0;
    if (!text.empty() && (text.back() == '+' || text.back() == '-')) text.pop_back();
    if (!text.empty() && (text.back() == 'E' || text.back() == 'e')) text.pop_back();
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    // The accepted text is a whole decimal number, or one with no digit at all.
    const bool has_digit = text.find_first_of("0123456789") != std::string::npos;
    if (has_digit)
        REQUIRE(end == text.c_str() + text.size());
    else
        REQUIRE(v == 0);
    if (std::isinf(v)) v = std::copysign(FLT_MAX, v);
    if (v == 0) v = 0;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 300) return 0; // the loop never holds more than 255 characters
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const screen::line_verdict verdict = screen::check_number_line(line);
    const screen::line_verdict again = screen::check_number_line(line);
    REQUIRE(verdict.valid == again.valid && same_bits(verdict.value, again.value));

    const screen::hex_octal form = screen::parse_hex_octal(line);
    REQUIRE(form.form >= 0 && form.form <= 2);
    if (form.form == 0) REQUIRE(form.value == 0);

    if (!verdict.valid) return 0;
    // Dropping the last character of an accepted line must leave an accepted line.
    if (size > 0) REQUIRE(screen::check_number_line(line.substr(0, size - 1)).valid);
    REQUIRE(std::isfinite(verdict.value));

    const std::string number = number_text_of(line);
    if (!number.empty() && number[0] == '&') {
        REQUIRE(screen::parse_hex_octal(number).form != 0);
        REQUIRE(same_bits(verdict.value, ampersand_value(number)));
    } else {
        REQUIRE(same_bits(verdict.value, decimal_value(number)));
    }
    return 0;
}
