// The calculator's formulas on the worked example, its variant and the non-finite cases.
#include "calculator/formulas.hpp"
#include "headless.hpp"
#include "screen/maths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

namespace f = calculator::formulas;
using calculator::variables;

constexpr float inf = std::numeric_limits<float>::infinity();

// Widening to double is exact, so the only rounding is the one to seven significant digits in
// snprintf.
std::string seven_digits(float x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(x));
    return buffer;
}

// Comparing bit patterns also tells -0 from 0, which == treats as equal.
std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// Holds the inputs of the worked example. A test changes the fields it is about and calls
// compute(), which derives the rest again from the current inputs.
class Formulas : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before any formula runs, since the expected values rest on intermediate
        // results carried with 64 significant bits.
        screen::set_extended_precision();
        v.tractor_weight = 3000;
        v.wheel_base = 2400;
        v.rear_axle_height = 700;
        v.front_axle_height = 500;
        v.front_force = 1035;
        v.front_force_distance = 500;
        v.lifted_front_height = 900;
        v.lifted_front_force = 994;
        v.hitch_distance = 800;
        v.implement_weight = 400;
    }

    // The assignments of steps 100 to 120, 290 and 800 to 840 and 1040, in the routine's order.
    void compute() {
        // The order matters because later formulas read fields stored by earlier ones: the front
        // wheel radius needs the height in pixels, the tilt angle needs the axle angle and lift
        // ratio, and the balance weight needs the whole distance.
        v.wheel_base_px = f::scaled_to_pixels(v.wheel_base);
        v.rear_axle_height_px = f::scaled_to_pixels(v.rear_axle_height);
        v.front_axle_height_px = f::scaled_to_pixels(v.front_axle_height);
        v.front_wheel_radius_px = static_cast<float>(f::wheel_radius(v.front_axle_height_px));
        v.cg_distance = f::cg_distance(v);
        v.axle_line_angle = f::axle_line_angle(v);
        v.lift_ratio = f::lift_ratio(rt, v);
        v.tilt_angle = f::tilt_angle(v);
        v.lifted_cg_distance = f::lifted_cg_distance(v);
        v.cg_height = f::cg_height(v);
        v.cg_distance_whole = f::rounded_down(v.cg_distance);
        v.balance_weight = f::balance_weight(v);
        // Divisions by zero do not go through the runtime's error path. They show as infinity or
        // NaN in the results, which the tests with zero inputs rely on.
        EXPECT_EQ(rt.pending_error.load(), 0u); // the formulas raise no error
    }

    headless::scripted_platform platform;
    screen::runtime rt{platform};
    variables v;
};

TEST_F(Formulas, WorkedExample) {
    compute();
    EXPECT_EQ(bits(v.wheel_base_px), bits(240.0f));
    EXPECT_EQ(bits(v.rear_axle_height_px), bits(70.0f));
    EXPECT_EQ(bits(v.front_axle_height_px), bits(50.0f));
    // The single nearest 500/7 (71.4285736...), and the rear radius exactly 100.
    EXPECT_EQ(bits(v.front_wheel_radius_px), bits(0x1.1db6dcp+6f));
    EXPECT_EQ(seven_digits(v.front_wheel_radius_px), "71.42857");
    EXPECT_EQ(f::wheel_radius(v.rear_axle_height_px), 100.0L);
    // (2400 + 500) * 1035 / 3000 = 1000.5, exact in single precision, which is why the bits can be
    // compared.
    EXPECT_EQ(bits(v.cg_distance), bits(1000.5f));
    EXPECT_EQ(seven_digits(v.axle_line_angle), "0.08314123");
    EXPECT_EQ(seven_digits(v.lift_ratio), "0.08304548");
    EXPECT_EQ(seven_digits(v.tilt_angle), "0.1661867");
    EXPECT_EQ(seven_digits(v.lifted_cg_distance), "966.9142");
    EXPECT_EQ(seven_digits(v.cg_height), "903.0302");
    EXPECT_EQ(bits(f::rounded_down(v.cg_distance)), bits(1000.0f));
    EXPECT_EQ(bits(f::rounded_down(v.cg_height)), bits(903.0f));
    EXPECT_EQ(bits(v.cg_distance_whole), bits(1000.0f));
    EXPECT_EQ(bits(v.balance_weight), bits(480.0f));
}

// The lift ratio becomes (500 - 700) / 2408.3 = -0.08305 and nearly cancels the axle angle of
// 0.08314. The tiny tilt that remains blows the height up to 443258.6, while the balance weight
// does not depend on the lift and stays 480.
TEST_F(Formulas, FrontNotLiftedAboveItsAxleHeight) {
    v.lifted_front_height = 500;
    compute();
    EXPECT_EQ(seven_digits(v.lift_ratio), "-0.08304548");
    // Not 0: the arc tangent and the ratio differ.
    EXPECT_EQ(seven_digits(v.tilt_angle), "9.574741e-05");
    EXPECT_EQ(seven_digits(v.cg_height), "443258.6");
    EXPECT_EQ(bits(v.balance_weight), bits(480.0f));
}

TEST(WheelRadius, ProductFirstThenQuotientInExtendedPrecision) {
    screen::set_extended_precision();
    // 5000 / 70 rounded once to 64 bits: neither the double quotient nor 50 * (100 / 70).
    const long double r = f::wheel_radius(50);
    EXPECT_EQ(r, 0x8edb6db6db6db6dbp-57L);
    // The double quotient has already been rounded to 53 bits, and widening it cannot bring back
    // the lower bits. Narrowed to double, the extended result gives the expected 71.42857142857143
    // again.
    EXPECT_NE(r, static_cast<long double>(5000.0 / 70.0));
    EXPECT_EQ(static_cast<double>(r), 71.42857142857143);
    EXPECT_EQ(f::wheel_radius(70), 100.0L);
}

TEST(RoundedDown, IsTheFloorTowardMinusInfinity) {
    // Cutting off the fraction would pass for the positive values but turn -0.5 into 0 and -2.5
    // into -2. The smallest negative single, about -1e-45, must still go down to -1.
    const std::pair<float, float> cases[] = {
        {-0.5f, -1.0f},
        {-1.0f, -1.0f},
        {-0.99999994f, -1.0f},
        {-1e-45f, -1.0f},
        {0.5f, 0.0f},
        {2.5f, 2.0f},
        {-2.5f, -3.0f},
        {903.0302f, 903.0f},
        {1000.5f, 1000.0f},
        {16777215.0f, 16777215.0f},
        {inf, inf},
        {-inf, -inf},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(bits(f::rounded_down(value)), bits(expected)) << value;
    // Checked by bits because the sign of zero must survive, which == would not show.
    EXPECT_EQ(bits(f::rounded_down(-0.0f)), bits(-0.0f));
    EXPECT_EQ(bits(f::rounded_down(0.0f)), bits(0.0f));
    EXPECT_TRUE(std::isnan(f::rounded_down(std::numeric_limits<float>::quiet_NaN())));
}

// Both distances divide by the weight and become infinite. The height needs their difference,
// infinity minus infinity, and the balance weight divides infinity by infinity, so both end as
// NaN.
TEST_F(Formulas, TractorWeightZero) {
    v.tractor_weight = 0;
    compute();
    EXPECT_EQ(v.cg_distance, inf);
    EXPECT_EQ(v.lifted_cg_distance, inf);
    EXPECT_TRUE(std::isnan(v.cg_height));
    EXPECT_EQ(v.cg_distance_whole, inf);
    EXPECT_TRUE(std::isnan(v.balance_weight));
}

// With no front force the level distance is 0 / 0 and so NaN, while the lifted one still has its
// force of 994 and stays infinite.
TEST_F(Formulas, TractorWeightZeroWithNoFrontForce) {
    v.tractor_weight = 0;
    v.front_force = 0;
    compute();
    EXPECT_TRUE(std::isnan(v.cg_distance));
    EXPECT_EQ(v.lifted_cg_distance, inf);
    EXPECT_TRUE(std::isnan(v.cg_height));
    EXPECT_TRUE(std::isnan(v.cg_distance_whole));
    EXPECT_TRUE(std::isnan(v.balance_weight));
}

TEST_F(Formulas, TractorWeightSoSmallThatTheDistanceLeavesTheSingleRange) {
    // 2900 * 1035 / 1e-38 is about 3e44, beyond the single range of about 3.4e38, so storing the
    // distance makes it infinite.
    v.tractor_weight = 1e-38f;
    compute();
    EXPECT_EQ(v.cg_distance, inf);
    EXPECT_FALSE(std::isfinite(v.cg_height));
    EXPECT_EQ(v.cg_distance_whole, inf);
    EXPECT_FALSE(std::isfinite(v.balance_weight));
}

// The axle line is vertical, so its angle is a quarter turn with the sign of rear height minus
// front height. The lift ratio still has a divisor, the height difference, and the results stay
// finite.
TEST_F(Formulas, WheelBaseZeroWithDifferentAxleHeights) {
    v.wheel_base = 0;
    compute();
    EXPECT_EQ(bits(v.wheel_base_px), bits(0.0f));
    EXPECT_EQ(bits(v.axle_line_angle), bits(1.5707964f));
    // (900 - 700) over the height difference's magnitude, 200.
    EXPECT_EQ(bits(v.lift_ratio), bits(1.0f));
    for (const float x : {v.tilt_angle, v.lifted_cg_distance, v.cg_height, v.cg_distance,
                          v.cg_distance_whole, v.balance_weight})
        EXPECT_TRUE(std::isfinite(x)) << x;

    v.rear_axle_height = 500;
    v.front_axle_height = 700;
    compute();
    EXPECT_EQ(bits(v.axle_line_angle), bits(-1.5707964f));
    EXPECT_EQ(bits(v.lift_ratio), bits(2.0f)); // (900 - 500) / 200
}

// With no distance between the axles the angle comes from 0 / 0 and the lift ratio from 300 / 0.
// The NaN spreads through tilt, lifted distance and height but not to the level distance or the
// balance weight.
TEST_F(Formulas, WheelBaseZeroWithEqualAxleHeights) {
    v.wheel_base = 0;
    v.rear_axle_height = 600;
    v.front_axle_height = 600;
    compute();
    EXPECT_TRUE(std::isnan(v.axle_line_angle));
    EXPECT_EQ(v.lift_ratio, inf);
    EXPECT_TRUE(std::isnan(v.tilt_angle));
    EXPECT_TRUE(std::isnan(v.lifted_cg_distance));
    EXPECT_TRUE(std::isnan(v.cg_height));
    EXPECT_TRUE(std::isfinite(v.cg_distance));
    EXPECT_TRUE(std::isfinite(v.cg_distance_whole));
    EXPECT_TRUE(std::isfinite(v.balance_weight));

    v.lifted_front_height = 600;
    compute();
    EXPECT_TRUE(std::isnan(v.lift_ratio));
    EXPECT_TRUE(std::isfinite(v.balance_weight));
}

// At zero tilt the height divides by zero, and the sign of level distance minus lifted distance
// decides the outcome. Front forces of 994, 1100 and 1035 against 1035 give plus infinity, minus
// infinity and NaN.
TEST_F(Formulas, TiltAngleExactlyZero) {
    v.rear_axle_height = 600;
    v.front_axle_height = 600;
    v.lifted_front_height = 600;
    compute();
    EXPECT_EQ(bits(v.tilt_angle), bits(0.0f));
    EXPECT_GT(v.cg_distance, v.lifted_cg_distance);
    EXPECT_EQ(v.cg_height, inf);
    EXPECT_TRUE(std::isfinite(v.balance_weight));

    v.lifted_front_force = 1100; // the lifted distance now exceeds the level one
    compute();
    EXPECT_EQ(v.cg_height, -inf);

    v.lifted_front_force = 1035; // both distances 2900 * 1035 / 3000
    compute();
    EXPECT_EQ(v.cg_distance, v.lifted_cg_distance);
    EXPECT_TRUE(std::isnan(v.cg_height));
    EXPECT_TRUE(std::isfinite(v.balance_weight));
}

TEST_F(Formulas, BalanceWeightWithAZeroDivisor) {
    v.front_force_distance = 500;
    // Set by hand and followed by balance_weight alone, since compute() would replace it with the
    // distance from the inputs. -500 + 500 makes the divisor zero.
    v.cg_distance_whole = -500;
    v.balance_weight = f::balance_weight(v);
    // 700 * -500 + 400 * (800 - 500) - 500 * (2400 + 500) over 0.
    EXPECT_EQ(v.balance_weight, -inf);

    // With both axle heights and the implement weight at zero each term above the line vanishes,
    // which leaves 0 / 0.
    v.rear_axle_height = 0;
    v.front_axle_height = 0;
    v.implement_weight = 0;
    v.balance_weight = f::balance_weight(v);
    EXPECT_TRUE(std::isnan(v.balance_weight));
}

// The unrounded 1000.5 is stored beside the whole 1000 to catch a mix-up. Used in every term it
// would give 720800 / 1500.5, about 480.37, instead of 480.
TEST_F(Formulas, BalanceWeightUsesTheWholeDistanceInEveryTerm) {
    v.cg_distance = 1000.5f;
    v.cg_distance_whole = 1000;
    // (700 * 1000 + 400 * 1800 - 500 * 1400) / 1500 = 720000 / 1500.
    EXPECT_EQ(bits(f::balance_weight(v)), bits(480.0f));
    v.cg_distance_whole = 999;
    // (699300 + 400 * 1799 - 500 * 1401) / 1499 = 718400 / 1499.
    EXPECT_EQ(bits(f::balance_weight(v)), bits(static_cast<float>(718400.0L / 1499)));
    EXPECT_EQ(seven_digits(f::balance_weight(v)), "479.2528");
}

} // namespace
