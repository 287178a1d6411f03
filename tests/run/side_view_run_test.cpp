// The side view as a whole run draws it: each stage between its entries, and the finished
// picture for ordinary entries, checked by colour on the pixels that decide it.
#include "headless.hpp"
#include "page_test.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int black = 0, green = 2, cyan = 3, red = 4, dark_grey = 8, yellow = 14, white = 15;

struct expected_pixel {
    int x, y, colour;
};

void expect_pixels(const screen::screen_page& page, const std::vector<expected_pixel>& pixels) {
    for (const auto& p : pixels)
        EXPECT_EQ(page.at(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

// Weight 3000, wheel base 2400, heights 700 and 500, front force 1035 at 500, lifted to 900
// with 994; then hitch 800 and implement 400.
class OrdinaryEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        run.type("3000\r2400\r700\r500\r");
        run.snapshot(); // stage 1, at the front force prompt
        run.type("1035\r");
        run.snapshot(); // stage 2, at the force distance prompt
        run.type("500\r");
        run.snapshot(); // stage 3, at the lifted height prompt
        run.type("900\r");
        run.snapshot(); // stage 4, at the lifted force prompt
        run.type("994\r");
        run.snapshot(); // the finished picture, at the first key prompt
        run.stop();
        run.start();
        ASSERT_EQ(run.finish(), headless::outcome::parked);
        ASSERT_EQ(run.platform.snapshots.size(), 5u);
    }
    void TearDown() override {
        if (!run.platform.snapshots.empty())
            headless::keep_page_if_failed(run.platform.snapshots.back());
    }
    const screen::screen_page& after_stage(int n) const { return run.platform.snapshots[n - 1]; }
    const screen::screen_page& finished() const { return run.platform.snapshots[4]; }

    headless::run run;
};

TEST_F(OrdinaryEntries, EachStageAppearsAfterItsEntry) {
    // Stage 1: the cyan front height under the arm's end and the dark-grey row 271.
    expect_pixels(after_stage(1), {{486, 250, cyan},
                                   {486, 200, red},
                                   {400, 271, dark_grey},
                                   {350, 68, black},
                                   {431, 60, black}});
    // Stage 2: the dark-grey extension covers the cyan; row 271 turns cyan to the arm's end.
    expect_pixels(after_stage(2), {{486, 250, dark_grey}, {400, 271, cyan}, {350, 68, black}});
    // Stage 3: the lifted wheel, its height line, and row 271 dark grey again.
    expect_pixels(after_stage(3), {{350, 68, yellow},
                                   {521, 150, cyan},
                                   {400, 271, dark_grey},
                                   {524, 271, dark_grey},
                                   {431, 60, black}});
    // Stage 4: the lifting force arrow on the slanted arm.
    expect_pixels(after_stage(4), {{431, 60, red}, {432, 60, red}, {431, 85, red}});
}

TEST_F(OrdinaryEntries, FinishedPictureHasTheLaterColoursOnTop) {
    expect_pixels(finished(),
                  {
                      {100, 270, green},     // upper ground
                      {600, 283, green},     // last lower hatch stroke
                      {50, 200, white},      // rear wheel, radius 100
                      {49, 200, white},      // and 100.5
                      {60, 230, cyan},       // rear height
                      {100, 200, dark_grey}, // its extension line
                      {300, 290, cyan},      // wheel base
                      {390, 292, dark_grey}, // its front extension line
                      {470, 220, white},     // the arm
                      {486, 250, dark_grey}, // covers the cyan front height
                      {486, 220, dark_grey}, // and the arrow's lowest pixel
                      {487, 220, red},       // the arrow's second line
                      {400, 271, dark_grey}, // covers the cyan of stage 2
                      {524, 271, dark_grey}, {525, 271, black}, {350, 68, yellow}, // lifted wheel
                      {250, 160, yellow}, // tilted axle line
                      {521, 150, cyan},   // lifted height, above the echoes
                      {521, 268, cyan},   // and below them
                      {431, 60, red},     // lifting force
                  });
    // The echoes and results of rows 16 to 19 cut the lifted-height line.
    for (int y = 14 * 15; y < 14 * 19; ++y)
        EXPECT_NE(finished().at(521, y), cyan) << y;
}

// Needs the centre of gravity computed from the entries: a 1000.5, h 903.0302 put the mark at
// (250.05, 179.69698).
TEST_F(OrdinaryEntries, CentreOfGravityMarkIsDrawnOverEverything) {
    expect_pixels(finished(), {
                                  {253, 180, red}, // outline of radius 3
                                  {247, 180, red},
                                  {250, 178, red},
                                  {252, 180, red}, // outline of radius 2
                                  {249, 210, red}, // three shaft lines over the rear wheel
                                  {250, 208, red}, // and the axle line
                                  {251, 210, red},
                                  {250, 240, red},
                                  {246, 235, red}, // head strokes
                                  {254, 235, red},
                                  {250, 241, black},
                              });
}

// A front axle height of -790 mm puts the front wheel centre at (750, 349): the arm from the
// rear wheel leaves the page through its right edge exactly on the last row.
TEST(SideViewEdges, ArmLeavingThroughTheBottomRightCornerKeepsItsLastPixel) {
    headless::run run;
    run.type("3000\r6000\r800\r-790\r");
    run.snapshot(); // at the front force prompt
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    const screen::screen_page& page = run.platform.snapshots.at(0);
    expect_pixels(page,
                  {{637, 349, white}, {638, 349, white}, {639, 349, white}, {639, 348, black}});
    headless::keep_page_if_failed(page);
}

} // namespace
