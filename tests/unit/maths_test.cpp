// Square root, power, cosine, rounding to an integer and the x87 precision setting.
#include "headless.hpp"
#include "screen/errors.hpp"
#include "screen/maths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <fpu_control.h>
#include <limits>

namespace {

// Compares results mostly with exact long double constants, so a result that passes through double
// on the way shows up as a mismatch. The root and power tests share a fixture whose runtime
// collects errors: each test either ends by checking that nothing is pending or consumes every
// error before the next call. The rounding mode and the control word are thread state that
// outlives a call, so the tests that change them save the old setting first and put it back.
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class Maths : public ::testing::Test {
  protected:
    void expect_no_error() { EXPECT_EQ(rt.pending_error.load(), 0u); }
    // Checks both traces of a raised error, then clears them, so that the next call in a loop has
    // to raise the error afresh.
    void expect_error_5() {
        EXPECT_EQ(rt.pending_error.load(), screen::error_illegal_function_call);
        EXPECT_EQ(rt.check_flag.load(), 1u);
        rt.pending_error.store(0);
        rt.check_flag.store(0);
    }
    // Declared ahead of rt because members are built in declaration order and rt's initialiser
    // uses it.
    headless::scripted_platform platform;
    screen::runtime rt{platform};
};

TEST_F(Maths, SquareRootIsRoundedToSixtyFourBitsNotToDouble) {
    const long double root2 = screen::square_root(rt, 2.0);
    // The constant has 64 significant bits with the top one set, and p-63 scales it to between 1
    // and 2, about 1.41421356.
    EXPECT_EQ(root2, 0xb504f333f9de6484p-63L);
    EXPECT_NE(root2, static_cast<long double>(std::sqrt(2.0)));
    EXPECT_EQ(screen::square_root(rt, 3.0), 0xddb3d742c265539ep-63L);
    EXPECT_EQ(screen::square_root(rt, 6250000.0), 2500.0L);
    expect_no_error();
}

TEST_F(Maths, SquareRootPassesInfinityNanAndNegativeZeroThrough) {
    EXPECT_EQ(screen::square_root(rt, inf), std::numeric_limits<long double>::infinity());
    EXPECT_TRUE(std::isnan(screen::square_root(rt, nan_value)));
    const long double negative_zero = screen::square_root(rt, -0.0);
    EXPECT_EQ(negative_zero, 0.0L);
    // Negative zero compares equal to zero, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(negative_zero));
    expect_no_error();
}

TEST_F(Maths, SquareRootOfANegativeValueIsError5AndZero) {
    // The sign alone decides: a tiny negative value and negative infinity fail just as -1 does.
    for (const double x : {-1.0, -1e-300, -inf}) {
        EXPECT_EQ(screen::square_root(rt, x), 0.0L) << x;
        expect_error_5();
    }
}

TEST_F(Maths, PowerTwoSquaresTheBaseRoundedToDoubleInExtendedPrecision) {
    // 1 + 2^-30 squared needs 61 bits: kept whole in extended, cut in double.
    const long double base = 1.0L + 0x1p-30L;
    // The base itself fits a double, so rounding it first changes nothing here; the 2^-60 term of
    // the square is what double would lose.
    EXPECT_EQ(screen::raise_to_power(rt, base, 2), 1.0L + 0x1p-29L + 0x1p-60L);
    // A base that double cannot hold is rounded to double before it is squared.
    EXPECT_EQ(screen::raise_to_power(rt, 1.0L + 0x1p-60L, 2), 1.0L);
    EXPECT_EQ(screen::raise_to_power(rt, 2400, 2), 5760000.0L);
    // A negative base is accepted when the exponent is whole, and an odd exponent keeps the sign.
    EXPECT_EQ(screen::raise_to_power(rt, -200, 2), 40000.0L);
    EXPECT_EQ(screen::raise_to_power(rt, -2, 3), -8.0L);
    EXPECT_EQ(screen::raise_to_power(rt, 2, -2), 0.25L);
    EXPECT_EQ(screen::raise_to_power(rt, 3, 0), 1.0L);
    EXPECT_EQ(screen::raise_to_power(rt, 4, 0.5L), 2.0L);
    EXPECT_EQ(screen::raise_to_power(rt, inf, 2), std::numeric_limits<long double>::infinity());
    EXPECT_TRUE(std::isnan(screen::raise_to_power(rt, nan_value, 2)));
    expect_no_error();
}

TEST_F(Maths, NegativeBaseWithAnExponentThatIsNotWholeIsError5AndZero) {
    // A NaN exponent counts as not whole, so with a negative base it gives the error and zero
    // instead of a NaN.
    for (const long double exponent : {0.5L, -1.5L, static_cast<long double>(nan_value)}) {
        EXPECT_EQ(screen::raise_to_power(rt, -2, exponent), 0.0L);
        expect_error_5();
    }
}

TEST(Cosine, IsTheLibraryCosineOnDoubles) {
    EXPECT_EQ(screen::cosine(0.0), 1.0);
    EXPECT_EQ(screen::cosine(0.1661867201328277587890625), std::cos(0.1661867201328277587890625));
    EXPECT_TRUE(std::isnan(screen::cosine(inf)));
    EXPECT_TRUE(std::isnan(screen::cosine(-inf)));
    const double payload = std::bit_cast<double>(0x7FF800000000BEEFull);
    // NaN is unequal even to itself, so the bits are compared; they also show that the payload
    // 0xBEEF comes through.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(screen::cosine(payload)), 0x7FF800000000BEEFull);
}

TEST(RoundToInteger, NearestWithHalvesToEven) {
    // 2^62 + 0.5 still fits the 64-bit significand, so it is a true tie and goes down to the even
    // 2^62, while 2^62 + 1.5 goes up to 2^62 + 2.
    const std::pair<long double, std::int64_t> cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {3.5L, 4},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {2.4999999L, 2},
        {2.5000001L, 3},
        {-2.5000001L, -3},
        {10.0L, 10},
        {13.0L, 13},
        {0x1p62L + 0.5L, std::int64_t{1} << 62},
        {0x1p62L + 1.5L, (std::int64_t{1} << 62) + 2},
        {-0x1p63L, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(screen::round_to_integer(x), expected) << static_cast<double>(x);
}

TEST(RoundToInteger, HalvesGoToEvenWhateverTheRoundingMode) {
    const int mode = std::fegetround();
    // Rounding by the current mode would give 3 and -3 here, not 2 and -4.
    std::fesetround(FE_UPWARD);
    const std::int64_t up_two = screen::round_to_integer(2.5L);
    const std::int64_t up_minus = screen::round_to_integer(-3.5L);
    std::fesetround(FE_DOWNWARD);
    const std::int64_t down_three = screen::round_to_integer(3.5L);
    // Restored before the expectations, so that they run in the usual mode.
    std::fesetround(mode);
    EXPECT_EQ(up_two, 2);
    EXPECT_EQ(up_minus, -4);
    EXPECT_EQ(down_three, 4);
}

TEST(RoundToInteger, OutOfRangeAndNanGiveTheIndefiniteInteger) {
    constexpr auto indefinite = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(screen::round_to_integer(0x1p63L), indefinite);
    EXPECT_EQ(screen::round_to_integer(0x1p63L - 0.5L), indefinite); // ties up to 2^63
    EXPECT_EQ(screen::round_to_integer(std::numeric_limits<long double>::infinity()), indefinite);
    EXPECT_EQ(screen::round_to_integer(std::numeric_limits<long double>::quiet_NaN()), indefinite);
}

// Restores the control word a test changed.
class PrecisionControl : public ::testing::Test {
  protected:
    void SetUp() override { _FPU_GETCW(saved); }
    // Runs after a failed ASSERT as well, so a changed precision cannot leak into later tests.
    void TearDown() override { _FPU_SETCW(saved); }
    static void set_control_word(fpu_control_t cw) { _FPU_SETCW(cw); }
    static fpu_control_t control_word() {
        fpu_control_t cw;
        _FPU_GETCW(cw);
        return cw;
    }
    fpu_control_t saved{};
};

// The field's two bits are both set for extended precision, only the upper one for double and
// neither for single.
constexpr fpu_control_t precision_field = 0x300;

TEST_F(PrecisionControl, SetsSixtyFourBitsAndKeepsRoundingAndMasks) {
    // Double precision with rounding toward zero: a rounding field that must survive.
    set_control_word(static_cast<fpu_control_t>(_FPU_DOUBLE | _FPU_RC_ZERO | 0x3F));
    const fpu_control_t before = control_word(); // as the unit reports it back
    ASSERT_EQ(before & precision_field, _FPU_DOUBLE);
    screen::set_extended_precision();
    const fpu_control_t after = control_word();
    EXPECT_EQ(after & precision_field, _FPU_EXTENDED);
    EXPECT_EQ(after & ~precision_field, before & ~precision_field);

    // Starting from single precision, both bits of the field have to be set, not just the lower
    // one as above.
    set_control_word(static_cast<fpu_control_t>(_FPU_SINGLE | _FPU_RC_NEAREST | 0x3F));
    screen::set_extended_precision();
    EXPECT_EQ(control_word() & precision_field, _FPU_EXTENDED);
    // _FPU_RC_ZERO has both rounding bits set, so it serves as the mask of that field.
    EXPECT_EQ(control_word() & _FPU_RC_ZERO, _FPU_RC_NEAREST);
}

TEST_F(PrecisionControl, LongDoubleSumsKeepSixtyFourBitsAfterwards) {
    // Volatile keeps the sums from being folded at compile time, where the control word has no
    // effect.
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-60L;
    set_control_word(static_cast<fpu_control_t>(_FPU_DOUBLE | _FPU_RC_NEAREST | 0x3F));
    // With 53 bits 1 + 2^-60 rounds back to 1 and the difference is 0; with 64 bits the term
    // survives.
    const long double in_double = (one + tiny) - one;
    screen::set_extended_precision();
    const long double in_extended = (one + tiny) - one;
    EXPECT_EQ(in_double, 0.0L); // the control word really was in effect
    EXPECT_EQ(in_extended, 0x1p-60L);
}

} // namespace
