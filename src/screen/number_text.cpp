// placeholder: replaced by the number texts work
#include "screen/number_text.hpp"
namespace screen {
text number_to_text(float) {
    return " 0";
}
text concat_strings(const text& a, const text& b) {
    return a + b;
}
std::int32_t format_number_with_picture(runtime&, const text&, float, std::int32_t, text&) {
    return 0;
}
std::int32_t apply_number_picture(const number_digits&, const text&, std::int32_t, text&) {
    return 0;
}
} // namespace screen
