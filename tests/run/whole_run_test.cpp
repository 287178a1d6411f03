// Whole runs of the calculator as an operator types them.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using headless::columns;
using headless::outcome;
using headless::row_text;

// Every non-blank cell of columns first to last shows its glyph in the colour.
void expect_colour(const screen::screen_page& page, int row, int first, int last, int colour) {
    for (int column = first; column <= last; ++column) {
        const char c = row_text(page, row)[column - 1];
        if (c == ' ' || c == '?') continue; // blank, or crossed by the drawing
        EXPECT_EQ(headless::cell_colour(page, row, column), colour) << row << ":" << column;
    }
}

std::string title_row_text() {
    return std::string(" \xBA") +
           "          C  E  N  T  R  E         O  F         G  R  A  V  I  T  Y          " + "\xBA";
}

constexpr std::string_view worked_example = "3000\r2400\r700\r500\r1035\r500\r900\r994\r";

class WholeRun : public ::testing::Test {
  protected:
    void TearDown() override { headless::keep_page_if_failed(run.rt.page); }
    headless::run run;
};

TEST_F(WholeRun, WorkedExampleEndsWithTheBalanceWeightAndTheEndPrompt) {
    run.type(worked_example);
    run.type(" "); // first key prompt
    run.type("800\r400\r");
    run.type("x");  // second key prompt
    run.snapshot(); // at the end prompt
    run.type("q");
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    EXPECT_EQ(run.rt.exit_requested.load(), 1);
    EXPECT_TRUE(run.platform.boxes.empty());
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];

    EXPECT_EQ(row_text(page, 1), " \xC9" + std::string(77, '\xCD') + "\xBB");
    EXPECT_EQ(row_text(page, 2), title_row_text());
    EXPECT_EQ(columns(page, 3, 30, 53), "\xCD\xCD\xCD"
                                        "Dr. K. Teryl VANSO"
                                        "\xCD\xCD\xCD");
    for (int row = 1; row <= 3; ++row)
        expect_colour(page, row, 2, 80, 15);
    // Rows 10 to 15 were echoed before the lifted-height line crossed them in column 66.
    const struct {
        int row;
        std::string text;
    } echoes[] = {
        {10, "W?= 3000.0 kg"}, {11, "l?= 2400  mm"}, {12, "R?= 700  mm"}, {13, "R?= 500  mm"},
        {14, "F?=1035.0 kgf"}, {15, "L?= 500  mm"},  {16, "H = 900  mm"}, {17, "Fi= 994.0 kgf"},
        {18, "a = 1000  mm"},  {19, "h = 903  mm"},
    };
    for (const auto& e : echoes) {
        EXPECT_EQ(columns(page, e.row, 65, 64 + static_cast<int>(e.text.size())), e.text) << e.row;
        EXPECT_EQ(columns(page, e.row, 65 + static_cast<int>(e.text.size()), 80),
                  std::string(16 - e.text.size(), ' '))
            << e.row;
        expect_colour(page, e.row, 65, 80, 15);
    }
    EXPECT_EQ(columns(page, 23, 1, 26), " BALANCE WEIGHT= 480.0 kg ");
    expect_colour(page, 23, 2, 25, 7);
    EXPECT_EQ(columns(page, 23, 49, 75), " PRESS ANY KEY TO CONTINUE ");
    expect_colour(page, 23, 50, 74, 4);
    EXPECT_EQ(columns(page, 25, 1, 26), "Press any key to continue ");
    expect_colour(page, 25, 1, 25, 7);
    EXPECT_EQ(row_text(page, 24), std::string(80, ' '));
}

} // namespace

namespace {

// The worked example with the tractor weight and the first lift-test answers replaced.
std::string dialogue(std::string_view weight, std::string_view wheel_base = "2400",
                     std::string_view lifted_height = "900") {
    return std::string(weight) + "\r" + std::string(wheel_base) + "\r700\r500\r1035\r500\r" +
           std::string(lifted_height) + "\r994\r";
}

TEST_F(WholeRun, NonFiniteBalanceWeightAnsweredYesGoesOnToTheEndPrompt) {
    run.type(dialogue("0"));
    run.type(" 800\r400\r");
    run.type("x");
    run.snapshot();
    run.type("q");
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(run.platform.boxes[0].caption, "Unhandled Error #5");
    EXPECT_EQ(run.platform.boxes[0].message, "Line:94\nIllegal function call\nContinue?");
    const screen::screen_page& page = run.platform.snapshots.at(0);
    EXPECT_EQ(columns(page, 23, 1, 20), " BALANCE WEIGHT= kg ");
    EXPECT_EQ(columns(page, 23, 50, 74), "PRESS ANY KEY TO CONTINUE");
    EXPECT_EQ(columns(page, 25, 1, 25), "Press any key to continue");
    EXPECT_EQ(run.rt.exit_requested.load(), 1);
}

TEST_F(WholeRun, NonFiniteBalanceWeightAnsweredNoEndsAtOnce) {
    run.answer(screen::box_answer::no);
    run.type(dialogue("0"));
    run.type(" 800\r400\r");
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    EXPECT_EQ(run.rt.exit_requested.load(), 1); // the refresh thread ends the process with 0
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(columns(run.rt.page, 23, 1, 20), " BALANCE WEIGHT=    ");
    EXPECT_EQ(columns(run.rt.page, 23, 50, 74), std::string(25, ' '));
    EXPECT_EQ(row_text(run.rt.page, 25), std::string(80, ' '));
}

TEST_F(WholeRun, KeyTypedAheadOfTheFirstKeyPromptIsTakenAtOnce) {
    std::string values = dialogue("3000");
    values.pop_back(); // the last Enter goes together with a second one
    run.type(values);
    run.type_together("\r\r");
    run.snapshot(); // at the hitch prompt
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    const screen::screen_page& page = run.platform.snapshots.at(0);
    EXPECT_EQ(columns(page, 23, 1, 52), " HITCH POINT DISTANCE FROM REAR WHEEL CENTRE (mm):? ");
    expect_colour(page, 23, 2, 52, 7);
}

TEST_F(WholeRun, EnterAloneAtEveryPromptStoresZeros) {
    run.type("\r\r\r\r\r\r\r\r \r\rx");
    run.snapshot();
    run.type("q");
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    const screen::screen_page& page = run.platform.snapshots.at(0);
    const struct {
        int row;
        std::string text;
    } echoes[] = {{10, "W =    0.0 kg"}, {11, "lh= 0  mm"},     {12, "Rr= 0  mm"},
                  {13, "Rf= 0  mm"},     {14, "Fh=   0.0 kgf"}, {15, "Lf= 0  mm"},
                  {16, "H = 0  mm"},     {17, "Fi=   0.0 kgf"}};
    for (const auto& e : echoes)
        EXPECT_EQ(columns(page, e.row, 65, 64 + static_cast<int>(e.text.size())), e.text) << e.row;
    // 0 times 0 over 0: a and h are not numbers, and so is the balance weight.
    EXPECT_EQ(columns(page, 18, 65, 75), "a = NAN  mm");
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(run.platform.boxes[0].message, "Line:94\nIllegal function call\nContinue?");
}

TEST_F(WholeRun, EchoesOfUnusualValues) {
    struct case_ {
        std::string values;
        int row;
        int first;
        std::string shown;
    };
    const case_ cases[] = {
        // A negative weight is echoed as typed.
        {dialogue("-3"), 10, 68, "   -3.0 kg"},
        // A picture field wider than 7 characters pushes the unit right...
        {dialogue("123456"), 10, 68, "%123456.0 kg"},
        // ...and from 11 characters on to the next row.
        {dialogue("12345678"), 11, 1, " kg"},
        // A 13-character plain number does not fit after the label: it starts the next row.
        // (A small rear wheel keeps its outline clear of that row.)
        {"3000\r12345678\r100\r500\r1035\r500\r900\r994\r", 12, 1, " 1.234568E+07  mm"},
    };
    for (const case_& c : cases) {
        headless::run one;
        one.type(c.values);
        one.snapshot();
        one.stop();
        one.start();
        ASSERT_EQ(one.finish(), outcome::parked) << c.values;
        const screen::screen_page& page = one.platform.snapshots.at(0);
        EXPECT_EQ(columns(page, c.row, c.first, c.first + static_cast<int>(c.shown.size()) - 1),
                  c.shown)
            << c.values;
    }
}

TEST_F(WholeRun, AnswerCharactersBeyondColumn61StayOnThePromptRow) {
    // The lifted-height answer is typed from column 56, so its seventh character lands on 62.
    run.type(dialogue("3000", "2400", "123.456"));
    run.snapshot(); // at the first key prompt
    run.type(" 800\r400\rx");
    run.snapshot(); // at the end prompt
    run.type("q");
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    const screen::screen_page& at_key_prompt = run.platform.snapshots.at(0);
    EXPECT_EQ(columns(at_key_prompt, 23, 1, 27), " PRESS ANY KEY TO CONTINUE ");
    EXPECT_EQ(columns(at_key_prompt, 23, 60, 63), "  6 ");
    EXPECT_EQ(headless::cell_colour(at_key_prompt, 23, 62), 15);
    // The second key prompt covers columns 50 to 74 at the end.
    EXPECT_EQ(columns(run.platform.snapshots.at(1), 23, 50, 75), "PRESS ANY KEY TO CONTINUE ");
}

TEST_F(WholeRun, AnswerRunningIntoRow24ScrollsRows1To24AtEnter) {
    const std::string long_zero = "-0." + std::string(43, '0'); // 46 characters from column 36
    run.type("3000\r2400\r700\r500\r" + long_zero + "\r");
    run.snapshot(); // at the force-distance prompt
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), outcome::parked);
    const screen::screen_page& page = run.platform.snapshots.at(0);
    EXPECT_EQ(row_text(page, 1), title_row_text());
    EXPECT_EQ(columns(page, 22, 1, 36), " FORCE AT FRONT OF TRACTOR (kgf):? -");
    EXPECT_EQ(columns(page, 22, 37, 80), "0." + std::string(42, '0'));
    EXPECT_EQ(columns(page, 23, 2, 47), "DISTANCE FROM FH TO FRONT WHEEL CENTRE (mm):? ");
    EXPECT_EQ(row_text(page, 25), std::string(80, ' '));
}

TEST_F(WholeRun, LoopsLeaveTheirVariablesPastTheLimit) {
    float blank_rows = 0, lower = 0, upper = 0;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        if (label == 140) blank_rows = r.v.blank_row_counter;
        if (label == 220) lower = r.v.hatch_x;
        if (label == 260) upper = r.v.hatch_x;
    };
    run.type(dialogue("3000"));
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), outcome::parked);
    EXPECT_EQ(blank_rows, 5.0f);
    EXPECT_EQ(lower, 220.0f);
    EXPECT_EQ(upper, 610.0f);
}

TEST_F(WholeRun, EachEmptyStepChecksWithItsOwnOrdinal) {
    std::vector<std::uint32_t> ordinals;
    run.rt.on_statement_check = [&](std::uint32_t ordinal) { ordinals.push_back(ordinal); };
    calculator::hooks hooks;
    hooks.on_step = [](calculator::routine& r, int label) {
        for (int empty : {280, 330, 390, 490, 530, 570, 630})
            if (label == empty) r.rt.check_flag.store(1);
    };
    run.type(dialogue("3000"));
    run.type(" 800\r400\rxq");
    run.start(hooks);
    ASSERT_EQ(run.finish(), outcome::parked);
    const std::vector<std::uint32_t> expected = {28, 33, 39, 49, 53, 57, 63};
    EXPECT_EQ(ordinals, expected);
}

TEST_F(WholeRun, StopDuringALineInputParksBeforeTheRestOfTheStep) {
    calculator::variables seen;
    calculator::routine* current = nullptr;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int) { current = &r; };
    run.platform.on_park = [&] { seen = current->v; };
    run.type("3000\r2400");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), outcome::parked);
    EXPECT_EQ(seen.tractor_weight, 3000.0f);
    EXPECT_EQ(seen.wheel_base, 2400.0f); // the value of the text on the screen
    EXPECT_EQ(seen.wheel_base_px, 0.0f); // the division after the input never ran
    EXPECT_EQ(row_text(run.rt.page, 12), std::string(80, ' '));
}

} // namespace
