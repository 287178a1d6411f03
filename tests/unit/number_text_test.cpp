// The plain and picture forms of a number, character by character.
#include "headless.hpp"
#include "screen/errors.hpp"
#include "screen/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using screen::text;

// Exercises three entry points: number_to_text for the plain form, format_number_with_picture for
// a value set into a picture, and apply_number_picture, which starts from digits that are already
// converted. Tables fix the sign position, the rounding and the overflow mark, and a sweep over
// bit patterns compares the plain form with the C library's seven-digit conversion. The picture
// functions append to the caller's string and return 0 in success and failure alike, so the tests
// judge them by the string and by the error state in the runtime.
constexpr float inf = std::numeric_limits<float>::infinity();
const float nan_value = std::numeric_limits<float>::quiet_NaN();

struct plain_case {
    float value;
    const char* expected;
};

TEST(PlainNumberText, WorkedExamplesAndBoundaries) {
    // The first character is a minus or a blank, at most seven significant digits follow, and
    // trailing zeros are dropped. A fraction stays fixed while it needs no more than seven places:
    // .0000001 does, but .01234567 would need eight and becomes 1.234567E-02.
    const plain_case cases[] = {
        {2500, " 2500"},
        {3000, " 3000"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {1234.5f, " 1234.5"},
        {1234567, " 1234567"},
        {12345678, " 1.234568E+07"},
        {-12345678, "-1.234568E+07"},
        {10000000, " 1E+07"},
        {9999999, " 9999999"},
        {0.001f, " .001"},
        {0.00000001f, " 1E-08"},
        {-3, "-3"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {0.1234567f, " .1234567"},
        {0.01234567f, " 1.234567E-02"},
        {-0.01234567f, "-1.234567E-02"},
        {0.0000001f, " .0000001"},
        {0.000015f, " .000015"},   // e - d = -7: still fixed
        {0.00000012f, " 1.2E-07"}, // e - d = -9: exponent notation
        {123456.7f, " 123456.7"},
        {1000, " 1000"},
        {903, " 903"},
        {-1, "-1"},
        {0.99999994f, " .9999999"},
        {1.3f, " 1.3"}, // 1.29999995...: the seven digits carry, the zeros after it go
        {0.1f, " .1"},
        {99999999.0f, " 1E+08"},
        {FLT_MAX, " 3.402823E+38"},
        {-FLT_MAX, "-3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {FLT_MIN, " 1.175494E-38"},
        {1.5e-30f, " 1.5E-30"},
    };
    for (const plain_case& c : cases)
        EXPECT_EQ(screen::number_to_text(c.value), c.expected) << c.value;
}

TEST(PlainNumberText, HalfwayCasesFollowTheConversionsTiesToEven) {
    // Both are exact in single precision and lie halfway between two seven-digit decimals.
    EXPECT_EQ(screen::number_to_text(1234567.5f), " 1234568");
    // The tie goes down to the even 8, where the one before it went up to the same 8; rounding
    // halves away from zero would give 1234569.
    EXPECT_EQ(screen::number_to_text(1234568.5f), " 1234568");
    EXPECT_EQ(screen::number_to_text(-1234568.5f), "-1234568");
    EXPECT_EQ(screen::number_to_text(12345.125f), " 12345.12");
    EXPECT_EQ(screen::number_to_text(12345.375f), " 12345.38");
}

TEST(PlainNumberText, NonFiniteValuesShowSignPositionAndWord) {
    EXPECT_EQ(screen::number_to_text(inf), " INF");
    EXPECT_EQ(screen::number_to_text(-inf), "-INF");
    EXPECT_EQ(screen::number_to_text(nan_value), " NAN");
    // The sign bit of a NaN is ignored, unlike that of an infinity.
    EXPECT_EQ(screen::number_to_text(-nan_value), " NAN");
}

// Over a spread of bit patterns: the text is well formed, fits its length limits, and reads back
// as the value rounded to seven significant digits.
TEST(PlainNumberText, ReadsBackAsTheValueToSevenDigits) {
    int checked = 0;
    // Stops below 0x7F800000, the pattern of infinity, so each value is finite. The step is
    // 1000003, which gives 2140 patterns spread over the whole exponent range, zero included.
    for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 0x000F4243u) {
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            const float value = std::bit_cast<float>(bits | sign);
            const text t = screen::number_to_text(value);
            // Has to abort the test on failure, because t[0] and t[1] are read further down.
            ASSERT_GE(t.size(), 2u) << value;
            // The longest form is like -1.234567E+07: sign, seven digits, point and four
            // characters of exponent.
            ASSERT_LE(t.size(), 13u) << value;
            const bool exponent_form = t.find('E') != text::npos;
            if (!exponent_form) {
                // A sign, a point and seven digits at most.
                EXPECT_LE(t.size(), 9u) << t;
            }
            // Negative zero is not below 0, so it too must start with a blank.
            EXPECT_EQ(t[0], value < 0 ? '-' : ' ') << t;
            if (value != 0) {
                EXPECT_NE(t[1], '0') << t; // a fraction's leading zero is dropped
            }
            EXPECT_NE(t.back(), '.') << t;
            char seven[32];
            // One digit before the point and six after it make seven significant digits.
            std::snprintf(seven, sizeof seven, "%.6E", static_cast<double>(value));
            // The two texts are spelled differently, so they are compared as numbers; the same
            // decimal reads back as the same double.
            EXPECT_EQ(std::strtod(t.c_str(), nullptr), std::strtod(seven, nullptr)) << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
}

TEST(ConcatStrings, JoinsAndPassesEitherSideThroughWhenTheOtherIsEmpty) {
    EXPECT_EQ(screen::concat_strings(" 2500", " "), " 2500 ");
    EXPECT_EQ(screen::concat_strings("", " "), " ");
    EXPECT_EQ(screen::concat_strings(" 0", ""), " 0");
    // The explicit lengths keep the NUL characters in the strings; a join that treated them as
    // terminators would lose what follows.
    EXPECT_EQ(screen::concat_strings(text("a\0b", 3), text("\0", 1)), text("a\0b\0", 4));
}

class PictureNumberText : public ::testing::Test {
  protected:
    // Formats into a fresh string and insists that no error was raised, so it suits finite values
    // only.
    text format(const char* picture, float value) {
        text out;
        EXPECT_EQ(screen::format_number_with_picture(rt, picture, value, 0, out), 0);
        EXPECT_EQ(rt.pending_error.load(), 0u) << value;
        return out;
    }
    headless::scripted_platform platform;
    screen::runtime rt{platform};
};

struct picture_case {
    const char* picture;
    float value;
    const char* expected;
};

TEST_F(PictureNumberText, CalculatorPictures) {
    // The field is as wide as the picture, and a minus uses up one of its positions. -9999.94 just
    // fits #####.# as -9999.9, while -9999.95 rounds to -10000.0, one character too many, and is
    // written in full behind a %. Halves go away from zero here, 2.25 to 2.3 and -17.25 to -17.3,
    // unlike in the plain form.
    const picture_case cases[] = {
        {"#####.#", 3000, " 3000.0"},
        {"#####.#", 2500, " 2500.0"},
        {"#####.#", 0.5f, "    0.5"},
        {"#####.#", 0, "    0.0"},
        {"#####.#", -3, "   -3.0"},
        {"#####.#", 99999.94f, "99999.9"},
        {"#####.#", -9999.94f, "-9999.9"},
        {"#####.#", -9999.95f, "%-10000.0"},
        {"#####.#", 123456, "%123456.0"},
        {"#####.#", 99999.95f, "%100000.0"},
        {"#####.#", 1234567, "%1234567.0"},
        {"#####.#", 1e10f, "%10000000000.0"},
        {"####.#", 3000, "3000.0"},
        {"####.#", 150, " 150.0"},
        {"####.#", 480, " 480.0"},
        {"####.#", 0.5f, "   0.5"},
        {"####.#", 2.25f, "   2.3"},
        {"####.#", -17.25f, " -17.3"},
        {"####.#", -0.04f, "  -0.0"},
        {"####.#", 0.04f, "   0.0"},
        {"####.#", 0.05f, "   0.1"}, // the single nearest 0.05 lies above it
        {"####.#", 0.95f, "   0.9"}, // the single nearest 0.95 lies below it
        {"####.#", 9999.94f, "9999.9"},
        {"####.#", 9999.95f, "%10000.0"},
        {"####.#", -999.94f, "-999.9"},
        {"####.#", -999.95f, "%-1000.0"},
        {"####.#", -1234.5f, "%-1234.5"},
        {"####.#", 1234567, "%1234567.0"},
        {"####.#", 994, " 994.0"},
        {"####.#", 1035, "1035.0"},
        {"####.#", 10000, "%10000.0"},
        {"####.#", std::numeric_limits<float>::denorm_min(), "   0.0"},
        {"####.#", -std::numeric_limits<float>::denorm_min(), "  -0.0"},
        // Wide fields carry the conversion's exact digits.
        {"####.#", FLT_MAX, "%340282346638528859811704183484516925440.0"},
    };
    for (const picture_case& c : cases)
        EXPECT_EQ(format(c.picture, c.value), c.expected) << c.picture << " " << c.value;
}

TEST_F(PictureNumberText, NegativeZeroKeepsTheConversionsMinusSign) {
    // The plain form drops this sign, whereas a picture shows it, also for values that merely
    // round to zero.
    EXPECT_EQ(format("####.#", -0.0f), "  -0.0");
    EXPECT_EQ(format("#####.#", -0.0f), "   -0.0");
    EXPECT_EQ(format("####.#", 0.0f), "   0.0");
}

TEST_F(PictureNumberText, AppendsToWhatTheOutputAlreadyHolds) {
    text out = "W =";
    screen::format_number_with_picture(rt, "#####.#", 3000, 0, out);
    // The blank after the equals sign is the field's own padding: 3000.0 has six characters in a
    // field of seven.
    EXPECT_EQ(out, "W = 3000.0");
}

TEST_F(PictureNumberText, NonFiniteValueRaisesError5AndAppendsNothing) {
    for (const float value : {inf, -inf, nan_value, -nan_value}) {
        // An error left from the previous round would make the next call do nothing, and the old
        // code would then pass for a new one.
        rt.pending_error.store(0);
        rt.check_flag.store(0);
        text out = "BALANCE WEIGHT=";
        EXPECT_EQ(screen::format_number_with_picture(rt, "####.#", value, 0, out), 0);
        EXPECT_EQ(out, "BALANCE WEIGHT=") << value;
        EXPECT_EQ(rt.pending_error.load(), screen::error_illegal_function_call) << value;
        EXPECT_EQ(rt.check_flag.load(), 1u) << value;
    }
}

TEST_F(PictureNumberText, PendingErrorMakesItDoNothing) {
    rt.pending_error.store(3);
    text out;
    EXPECT_EQ(screen::format_number_with_picture(rt, "####.#", 3000, 0, out), 0);
    EXPECT_EQ(out, "");
    // Infinity would raise error 5 by itself, so this shows that the pending error is looked at
    // before the value.
    EXPECT_EQ(screen::format_number_with_picture(rt, "####.#", inf, 0, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(rt.pending_error.load(), 3u); // the first error stays the one reported
}

// The value is the digits read as a whole number times ten to the exponent: "125" with -1 is 12.5.
struct engine_case {
    bool negative;
    const char* digits;
    std::int32_t exponent;
    const char* expected;
};

// The engine on digit forms the conversion does not make itself: short strings, a unit added
// before the first digit, a carry through every digit.
TEST(ApplyNumberPicture, RoundsOnTheDigitsAndFillsMissingDigitsWithZeros) {
    // The first digit dropped decides. 99.96 loses a 6, and the added unit carries through every
    // nine to 100.0. 9999.96 becomes 10000.0 in the same way, seven characters for a field of six,
    // hence the %. An empty digit string counts as zero.
    const engine_case cases[] = {
        {false, "12", 0, "  12.0"},
        {false, "125", -1, "  12.5"},
        {false, "1249", -2, "  12.5"},
        {true, "1249", -3, "  -1.2"},
        {false, "6", -2, "   0.1"}, // 0.06: the unit added is a new leading 1
        {false, "6", -3, "   0.0"}, // 0.006: the deciding digit is a leading zero
        {false, "999", -1, "  99.9"},
        {false, "9996", -2, " 100.0"},     // carry through every digit
        {false, "999996", -2, "%10000.0"}, // and out of the field
        {true, "0", 0, "  -0.0"},
        {false, "", 0, "   0.0"},
    };
    for (const engine_case& c : cases) {
        text out;
        const screen::number_digits d{c.negative, c.digits, c.exponent};
        EXPECT_EQ(screen::apply_number_picture(d, "####.#", 0, out), 0);
        EXPECT_EQ(out, c.expected) << c.digits << "e" << c.exponent;
    }
}

TEST(ApplyNumberPicture, OtherPictureShapesAreRefused) {
    const screen::number_digits d{false, "3", 0};
    // In turn: no point, a comma, a second point, no position before the point, and a character
    // after the last position.
    for (const char* picture : {"###", "##,#.#", "#.#.#", ".#", "##.#$"}) {
        text out = "x";
#ifdef NDEBUG
        // Without assertions a refused picture leaves the output as it was and still returns 0.
        EXPECT_EQ(screen::apply_number_picture(d, picture, 0, out), 0);
        EXPECT_EQ(out, "x") << picture;
#else
        // With assertions on, the call ends the process, so it runs in a child process whose error
        // output must contain this text.
        EXPECT_DEATH(screen::apply_number_picture(d, picture, 0, out), "digit positions")
            << picture;
#endif
    }
}

} // namespace
