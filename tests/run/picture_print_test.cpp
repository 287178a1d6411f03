// Number texts in a whole run: the echoes, the results a and h, and the balance weight, also when
// the balance weight is not a finite number.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/platform_services.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using headless::columns;
using headless::row_text;

// Types the ten values, with a key at the first key prompt, and takes a picture of the page at
// the second one.
void type_dialogue(headless::run& run, const std::string& tractor_weight,
                   const std::string& lifted_front_force = "994") {
    run.type(tractor_weight + "\r2400\r700\r500\r1035\r500\r900\r" + lifted_front_force + "\r");
    run.type("x");
    run.type("800\r400\r");
    run.snapshot();
    run.stop();
}

TEST(NumberTextsInARun, WorkedExample) {
    headless::run run;
    type_dialogue(run, "3000");
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];
    // The lifted-height line, drawn after rows 10 to 15 were echoed, crosses them in column 66.
    EXPECT_EQ(columns(page, 10, 65, 78), "W?= 3000.0 kg ");
    EXPECT_EQ(columns(page, 11, 65, 78), "l?= 2400  mm  ");
    EXPECT_EQ(columns(page, 14, 65, 78), "F?=1035.0 kgf ");
    EXPECT_EQ(columns(page, 15, 65, 78), "L?= 500  mm   ");
    EXPECT_EQ(columns(page, 16, 65, 78), "H = 900  mm   ");
    EXPECT_EQ(columns(page, 17, 65, 78), "Fi= 994.0 kgf ");
    EXPECT_EQ(columns(page, 18, 65, 78), "a = 1000  mm  ");
    EXPECT_EQ(columns(page, 19, 65, 78), "h = 903  mm   ");
    EXPECT_EQ(columns(page, 23, 1, 26), " BALANCE WEIGHT= 480.0 kg ");
    EXPECT_TRUE(run.platform.boxes.empty());
    headless::keep_page_if_failed(page);
}

TEST(NumberTextsInARun, NonFiniteBalanceWeightReportsError5AtLine94AndPrintsNoNumber) {
    headless::run run;
    type_dialogue(run, "0");
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(run.platform.boxes[0].caption, "Unhandled Error #5");
    EXPECT_EQ(run.platform.boxes[0].message, "Line:94\nIllegal function call\nContinue?");
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];
    EXPECT_EQ(columns(page, 10, 65, 78), "W?=    0.0 kg ");
    // The plain form of the non-finite results a and h.
    EXPECT_EQ(columns(page, 18, 65, 78), "a = INF  mm   ");
    EXPECT_EQ(columns(page, 19, 65, 78), "h = NAN  mm   ");
    // After Yes the unit follows the label directly.
    EXPECT_EQ(columns(page, 23, 1, 26), " BALANCE WEIGHT= kg       ");
    EXPECT_EQ(run.rt.pending_error.load(), 0u);
    headless::keep_page_if_failed(page);
}

TEST(NumberTextsInARun, NoInTheErrorDialogEndsTheRunBeforeTheUnit) {
    headless::run run;
    type_dialogue(run, "0");
    run.answer(screen::box_answer::no);
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_TRUE(run.platform.snapshots.empty()); // the second key prompt is never reached
    EXPECT_EQ(columns(run.rt.page, 23, 1, 26), " BALANCE WEIGHT=          ");
    headless::keep_page_if_failed(run.rt.page);
}

TEST(NumberTextsInARun, WidePictureFieldWrapsInsideItselfWithoutTheFitTest) {
    headless::run run;
    type_dialogue(run, "3000", "10000000000");
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];
    // "%10000000000.0" starts right after the label in column 68 and breaks at column 80.
    EXPECT_EQ(columns(page, 17, 65, 80), "Fi=%10000000000.");
    EXPECT_EQ(columns(page, 18, 1, 6), "0 kgf ");
    headless::keep_page_if_failed(page);
}

} // namespace
