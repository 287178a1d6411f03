// placeholder: replaced by the arithmetic work
#include "screen/maths.hpp"
#include <cmath>
namespace screen {
long double square_root(runtime&, double x) {
    return std::sqrt(static_cast<long double>(x));
}
long double raise_to_power(runtime&, long double b, long double e) {
    return std::pow(b, e);
}
double cosine(double x) {
    return std::cos(x);
}
std::int64_t round_to_integer(long double x) {
    return std::llrint(x);
}
void set_extended_precision() {}
} // namespace screen
