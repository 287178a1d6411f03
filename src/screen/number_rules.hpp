#pragma once
#include <cstdint>
#include <string_view>

namespace screen {

// What the line-input check makes of a line text: whether it is a number or the beginning of
// one, and the value the variable then holds.
struct line_verdict {
    bool valid = false;
    float value = 0;
};

line_verdict check_number_line(std::string_view line);

// 0: not an ampersand form; 1: hexadecimal (or the ampersand alone); 2: octal.
struct hex_octal {
    int form = 0;
    std::uint64_t value = 0;
};
hex_octal parse_hex_octal(std::string_view number_text);

} // namespace screen
