#pragma once
#include "screen/runtime.hpp"
#include "screen/text.hpp"

#include <cstdint>
#include <string>

namespace screen {

// Decimal digit form of a value, as the picture engine reads it.
struct number_digits {
    bool negative = false;
    std::string digits;        // decimal digits
    std::int32_t exponent = 0; // magnitude = digits as a whole number times ten to the exponent
};

// The plain form of a number printed on its own, 2 to 13 characters, no trailing blank.
text number_to_text(float value);
text concat_strings(const text& first, const text& second);
// Appends the picture text of value to output; error 5 for a non-finite value.
std::int32_t format_number_with_picture(runtime& rt, const text& picture, float value,
                                        std::int32_t position, text& output);
std::int32_t apply_number_picture(const number_digits& digits, const text& picture,
                                  std::int32_t position, text& output);

} // namespace screen
