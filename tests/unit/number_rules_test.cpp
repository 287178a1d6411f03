// What the line input keeps of a typed line, and the value the variable then holds.
#include "screen/number_rules.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using screen::check_number_line;
using screen::parse_hex_octal;

// Feeds lines to check_number_line and compares the verdict, the kept text and the resulting
// single, the latter bit for bit. type_keys imitates typing by judging the line after each key, so
// a refused key vanishes and later keys join what stands before it; the table of typed examples
// runs through it. The other tests hand finished lines straight to the checker or to
// parse_hex_octal. The last test walks all short lines over a small alphabet and shows that an
// accepted line stays accepted when its last character is removed, which typing key by key depends
// on.
struct typed_result {
    std::string kept;
    float value;
};

// Types the keys one after another as the editing loop does: a key after which the line is
// refused is dropped again.
typed_result type_keys(const std::string& keys) {
    std::string line;
    for (char c : keys) {
        line += c;
        // The whole line is judged again, not the key alone. Typing 1E05 passes through 1, 1E and
        // 1E0; the 5 would leave a leading zero in the exponent, so it is dropped and 1E0 remains.
        if (!check_number_line(line).valid) line.pop_back();
    }
    // Judged once more because the loop's last verdict may belong to a line that was refused, and
    // because with no keys the loop gives no verdict at all.
    const screen::line_verdict verdict = check_number_line(line);
    EXPECT_TRUE(verdict.valid) << "the loop never holds a refused line: " << line;
    return {line, verdict.value};
}

// Compares the bytes, since == would take -0.0 and 0.0 for the same value.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Pads lead on the right up to total characters: digits("3402823", 39, '0') is 3402823 followed by
// 32 zeros, that is 3.402823e38. A total below the length of lead would cut it short.
std::string digits(std::string lead, std::size_t total, char fill) {
    lead.resize(total, fill);
    return lead;
}

struct example {
    const char* what;
    std::string typed;
    std::string kept;
    float value;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const example& e, std::ostream* os) {
    *os << e.what;
}

class typed_examples : public testing::TestWithParam<example> {};

TEST_P(typed_examples, KeepTheTextAndGiveTheValue) {
    const example& e = GetParam();
    const typed_result r = type_keys(e.typed);
    EXPECT_EQ(r.kept, e.kept) << e.what;
    EXPECT_TRUE(same_bits(r.value, e.value))
        << e.what << ": got " << r.value << ", expected " << e.value;
}

// 2^-149, about 1.401298e-45.
const float smallest_single = std::numeric_limits<float>::denorm_min();

// Where kept differs from typed, a key was refused on the way and the value follows from what was
// left. In 3.402824E38 the 8 would pass the upper bound, so 3.402824E3 remains and the value is
// 3402.824. Sixteen hexadecimal digits F are 2^64 - 1, which as a single rounds to 2^64.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, typed_examples,
    testing::Values(
        example{"nothing", "", "", 0.0f}, example{"plain", "12.5", "12.5", 12.5f},
        example{"negative", "-12.5", "-12.5", -12.5f}, example{"minus alone", "-", "-", 0.0f},
        example{"point alone", ".", ".", 0.0f}, example{"point first", ".5", ".5", 0.5f},
        example{"zero", "0", "0", 0.0f}, example{"leading zero", "05", "0", 0.0f},
        example{"plus sign", "+5", "5", 5.0f}, example{"small", "0.05", "0.05", 0.05f},
        example{"exponent letter last", "1E", "1E", 1.0f},
        example{"exponent sign last", "1E-", "1E-", 1.0f},
        example{"exponent", "1E5", "1E5", 100000.0f},
        example{"exponent leading zero", "1E05", "1E0", 1.0f},
        example{"D exponent", "1D5", "15", 15.0f},
        example{"exponent after point", "1.E5", "1.5", 1.5f},
        example{"exponent of zero", "0.0E1", "0.01", 0.01f},
        example{"eight digits with fraction", "1234567.8", "1234567.8", 1234567.8f},
        example{"nine digits with fraction", "12345678.9", "12345678.", 12345678.0f},
        example{"nine digits", "123456789", "123456789", 123456789.0f},
        example{"nine digits and .0", "123456789.0", "123456789.0", 123456789.0f},
        example{"nine digits and .00", "123456789.00", "123456789.0", 123456789.0f},
        example{"nine fraction digits", "0.123456789", "0.12345678", 0.12345678f},
        example{"leading fraction zeros", ".000000001", ".000000001", 1e-9f},
        example{"44 zeros", "0." + std::string(44, '0'), "0." + std::string(43, '0'), 0.0f},
        example{"39 digits at the bound", digits("3402823", 39, '0'), digits("3402823", 39, '0'),
                3.402823e38f},
        example{"39 digits past the bound", digits("3402824", 39, '0'), digits("3402824", 38, '0'),
                3.402824e37f},
        example{"40 digits", std::string(40, '1'), std::string(39, '1'),
                1.11111111111111111111111111111111111111e38f},
        example{"largest exponent form", "3.402823E38", "3.402823E38", 3.402823e38f},
        example{"past the largest exponent form", "3.402824E38", "3.402824E3", 3402.824f},
        example{"exponent 39", "1E39", "1E3", 1000.0f},
        example{"smallest", "1.401298E-45", "1.401298E-45", smallest_single},
        example{"one digit at the smallest", "1E-45", "1E-45", smallest_single},
        example{"below the smallest", "1.3E-45", "1.3E-4", 0.00013f},
        example{"exponent -46", "1E-46", "1E-4", 0.0001f},
        example{"hexadecimal", "&HFF", "&HFF", 255.0f},
        example{"hexadecimal lower case", "&hff", "&hff", 255.0f},
        example{"octal", "&O777", "&O777", 511.0f}, example{"ampersand", "&", "&", 0.0f},
        example{"17 hexadecimal digits", "&H" + std::string(17, 'F'), "&H" + std::string(16, 'F'),
                18446744073709551616.0f},
        example{"22 octal digits from 2", "&O" + std::string(22, '2'), "&O" + std::string(21, '2'),
                static_cast<float>(0222222222222222222222ull)},
        example{"ampersand X", "&X", "&", 0.0f}, example{"quoted", "\"5\"", "\"5\"", 5.0f},
        example{"after the closing quote", "\"5\"6", "\"5\"", 5.0f},
        example{"comma", "5,6", "56", 56.0f}, example{"blank", " ", "", 0.0f}),
    [](const testing::TestParamInfo<example>& info) {
        // Test names may hold only letters, digits and underscores, so other characters are
        // replaced. The what texts must still differ after that, because duplicate names are
        // rejected.
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Whole texts at the edges of the bounds, judged as they stand.
struct edge {
    std::string line;
    bool valid;
};

// The quotes make blanks and empty lines visible in a failure message.
void PrintTo(const edge& e, std::ostream* os) {
    *os << '"' << e.line << '"';
}

class bound_edges : public testing::TestWithParam<edge> {};

TEST_P(bound_edges, AreJudgedByTheBounds) {
    EXPECT_EQ(check_number_line(GetParam().line).valid, GetParam().valid) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, bound_edges,
    testing::Values(
        edge{"0." + std::string(43, '0'), true}, edge{"0." + std::string(44, '0'), false},
        edge{"." + std::string(43, '0') + "1", true}, edge{"0.00012345678", true},
        edge{"0.000123456789", false}, edge{"12345678", true}, edge{"1234.56789", false},
        edge{"-1234567.8", true}, edge{"3.4028229E38", true}, edge{"3.4028239E38", true},
        edge{"3.4028240E38", false}, edge{"1.401297E-45", false}, edge{"1.401299E-45", true},
        edge{"-1E-45", true}, edge{"99E37", false}, edge{"1E0", true}, edge{"1E00", false},
        edge{"1E-0", true}, edge{"1E+", true}, edge{"1e+5", true}, edge{"1E5E", false},
        edge{"1EE", false}, edge{".E5", false}, edge{"-.", true}, edge{"-0.", true},
        edge{"--1", false}, edge{"1-", false}, edge{"1..", false}, edge{"-&H1", false},
        edge{"\"", true}, edge{"\"\"", true}, edge{"\"-1.5", true}, edge{"\"5,6\"", false},
        edge{"5\"", false}, edge{"\"\"\"", false}, edge{"&H", true}, edge{"&O", true},
        edge{"&h0123456789abcdef", true}, edge{"&O8", false}, edge{"&HG", false}, edge{"1 ", false},
        edge{"1d5", false}, edge{std::string(1, '\0'), false}, edge{"\x1b", false}));

TEST(ValueChoices, ATrailingExponentLetterOrSignGivesTheMantissa) {
    // An exponent that has no digits yet is left out of the value, so the line has a usable value
    // at each stage of typing.
    for (const char* line : {"2.5E", "2.5e", "2.5E+", "2.5e-"})
        EXPECT_TRUE(same_bits(check_number_line(line).value, 2.5f)) << line;
    EXPECT_TRUE(same_bits(check_number_line("-7E-").value, -7.0f));
    EXPECT_TRUE(same_bits(check_number_line("\"3E").value, 3.0f));
}

TEST(ValueChoices, AboveTheLargestSingleGivesTheLargestOfItsSign) {
    // 3402823 followed by 32 nines stays below the accepted limit of 3.402824e38 but lies above
    // the largest single, about 3.4028235e38.
    const std::string above = digits("3402823", 39, '9');
    ASSERT_TRUE(check_number_line(above).valid);
    // Confirms the premise: an ordinary conversion overflows here, so the finite result below must
    // come from limiting the value.
    EXPECT_TRUE(std::isinf(std::strtof(above.c_str(), nullptr))) << "not above the largest";
    EXPECT_TRUE(same_bits(check_number_line(above).value, FLT_MAX));
    EXPECT_TRUE(same_bits(check_number_line("-" + above).value, -FLT_MAX));
    EXPECT_TRUE(same_bits(check_number_line("3.4028236E38").value, FLT_MAX));
    EXPECT_TRUE(same_bits(check_number_line("-3.4028239E38").value, -FLT_MAX));
}

TEST(ValueChoices, EveryZeroIsPositive) {
    // The lines with a minus sign are the telling ones: a direct conversion of -0 would give a
    // zero with its sign bit set.
    for (const char* line : {"-0", "-0.", "-0.0", "-0.000", "-.0", "-.", "\"-0\"", "0.0", "-"}) {
        const screen::line_verdict v = check_number_line(line);
        ASSERT_TRUE(v.valid) << line;
        EXPECT_TRUE(same_bits(v.value, 0.0f)) << line;
    }
}

TEST(AmpersandValues, GoInAsUnsignedSixtyFourBitValues) {
    struct case_ {
        std::string line;
        float value;
    };
    // 0x1000001 is 2^24 + 1, halfway between two singles, and goes to the even 2^24; 0x1000003
    // goes up to 2^24 + 4. In the last row singles are 2^40 apart: the first part, 2^63 - 1,
    // rounds to 2^63, and the remaining 1.5 x 2^40 makes a tie that ends at 2^63 + 2^41.
    const case_ cases[] = {
        {"&H7FFFFFFFFFFFFFFF", 9223372036854775808.0f},
        {"&H8000000000000000", 9223372036854775808.0f},
        {"&HFFFFFFFFFFFFFFFF", 18446744073709551616.0f},
        {"&O1777777777777777777777", 18446744073709551616.0f},
        {"&O0777777777777777777777", 9223372036854775808.0f},
        {"&H1000001", 16777216.0f}, // rounded to even
        {"&H1000003", 16777220.0f},
        // Taken in at most 2^63 - 1 at a time: the second partial sum lands on a tie here and
        // rounds up to even, where one rounding of the whole value would round down.
        {"&H8000017FFFFFFFFF", 9223374235878031360.0f},
    };
    for (const case_& c : cases) {
        const screen::line_verdict v = check_number_line(c.line);
        ASSERT_TRUE(v.valid) << c.line;
        EXPECT_TRUE(same_bits(v.value, c.value)) << c.line << ": " << v.value;
    }
}

TEST(ParseHexOctal, TellsTheFormAndTheDigitsValue) {
    struct case_ {
        std::string text;
        int form;
        std::uint64_t value;
    };
    // Form 1 is hexadecimal, 2 octal and 0 neither, the last with value 0. Length counts even for
    // zeros: 17 hexadecimal or 23 octal digits are refused. Twenty-two octal digits could hold 66
    // bits, so the first of them may be at most 1.
    const case_ cases[] = {
        {"", 0, 0},
        {"12", 0, 0},
        {"&", 1, 0},
        {"&H", 1, 0},
        {"&h1f", 1, 31},
        {"&HfF", 1, 255},
        {"&O", 2, 0},
        {"&o17", 2, 15},
        {"&H" + std::string(16, 'F'), 1, UINT64_MAX},
        {"&H" + std::string(17, '0'), 0, 0},
        {"&O1" + std::string(21, '7'), 2, UINT64_MAX},
        {"&O0" + std::string(21, '7'), 2, UINT64_MAX >> 1},
        {"&O2" + std::string(21, '0'), 0, 0},
        {"&O" + std::string(23, '0'), 0, 0},
        {"&O8", 0, 0},
        {"&HG", 0, 0},
        {"&H-1", 0, 0},
        {"&X", 0, 0},
        {"&B1", 0, 0},
    };
    for (const case_& c : cases) {
        const screen::hex_octal r = parse_hex_octal(c.text);
        EXPECT_EQ(r.form, c.form) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
}

// Every line of up to four characters over the characters that matter to the rules.
TEST(Invariants, HoldForEveryShortLine) {
    // Fifteen characters give 54241 lines of length zero to four, few enough to try them all.
    const std::string alphabet = "019.-+Ee&Hh,\" D";
    // Shared by all levels of the recursion; each push is undone by a pop, so a level finds the
    // line as it left it.
    std::string line;
    int accepted = 0;
    // A lambda cannot name itself, so it receives itself as the first argument.
    auto visit = [&](auto&& self, std::size_t length) -> void {
        const screen::line_verdict v = check_number_line(line);
        if (v.valid) {
            ++accepted;
            if (!line.empty()) {
                // Removing one character is enough: the shorter line is visited too and checked in
                // the same way, down to the empty line.
                EXPECT_TRUE(check_number_line(line.substr(0, line.size() - 1)).valid) << line;
            }
            EXPECT_TRUE(std::isfinite(v.value)) << line;
            EXPECT_FALSE(std::signbit(v.value) && v.value == 0) << line;
        }
        // Stands after the checks, so that lines of the full length are judged before the
        // recursion stops.
        if (length == 4) return;
        for (char c : alphabet) {
            line.push_back(c);
            self(self, length + 1);
            line.pop_back();
        }
    };
    visit(visit, 0);
    // Guards against an empty success, since a checker that refused everything would skip the
    // expectations above.
    EXPECT_GT(accepted, 100);
}

} // namespace
