// placeholder: replaced by the line input work
#include "screen/number_rules.hpp"
namespace screen {
line_verdict check_number_line(std::string_view) {
    return {true, 0};
}
hex_octal parse_hex_octal(std::string_view) {
    return {};
}
} // namespace screen
