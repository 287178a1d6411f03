// Lines and ellipse outlines, pixel by pixel on a real mode-9 page.
#include "headless.hpp"
#include "page_test.hpp"
#include "pixel_sets.hpp"
#include "screen/drawing.hpp"
#include "screen/errors.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using headless::area;
using headless::column;
using headless::joined;
using headless::listed;
using headless::pixel;
using headless::pixels;
using headless::row;
using headless::shifted;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The radius-3 mark around (200, 200).
const pixels mark_3 =
    joined({row(198, 199, 201), row(202, 199, 201), pixels{{198, 199}, {202, 199}},
            pixels{{198, 201}, {202, 201}}, pixels{{197, 200}, {203, 200}}});
// The default aspect flattens the outline: radius 100 reaches 73 rows up and down, so radius 2
// gives about 1.46, rounded to 1 row, and radius 3 about 2.19, rounded to 2.
const pixels mark_2 =
    joined({row(199, 199, 201), row(201, 199, 201), pixels{{198, 200}, {202, 200}}});

// A fresh runtime in mode 9 for each test. Tests draw through line() and ellipse() or call the
// drawing functions directly, then compare set_pixels() with the expected set; those that draw
// more than once call clear() between pictures.
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override { screen::set_screen_mode(rt, 9, 1); }
    // Runs while the page still exists and the test's failures are already recorded, so the
    // picture kept is the one that failed.
    void TearDown() override { headless::keep_page_if_failed(rt.page); }

    // Wipes the pixels only. The graphics cursor, the foreground and a pending error carry over to
    // the next drawing, and some tests count on that.
    void clear() { std::fill(rt.page.pixels.begin(), rt.page.pixels.end(), 0); }

    // Every pixel that is not background.
    pixels set_pixels() const {
        // A pixel drawn in colour 0 can't be told from the background here, so tests that compare
        // sets must draw in another colour.
        pixels out;
        for (int y = 0; y < rt.page.height; ++y)
            for (int x = 0; x < rt.page.width; ++x)
                if (rt.page.at(x, y) != 0) out.insert({x, y});
        return out;
    }

    // Both ends are absolute and no style is passed, so the result depends neither on the cursor
    // nor on the zero given as style.
    void line(float x1, float y1, float x2, float y2, int colour = 15) {
        screen::draw_line(rt, x1, y1, x2, y2, colour, 0, 0,
                          screen::line_first_point | screen::line_colour);
    }
    // The zeros for start, end and aspect carry no flag, so they are not used: the outline is
    // whole and has the default aspect.
    void ellipse(double x, double y, double r, int colour = 15) {
        screen::draw_circle(rt, x, y, r, colour, 0, 0, 0, screen::circle_colour);
    }

    // Declared before the runtime, which is constructed from it; the platform is therefore also
    // destroyed after the runtime.
    headless::scripted_platform platform;
    screen::runtime rt{platform};
};

// Coordinates are float, as the line's running value is single precision; a double here would hide
// which value reaches the code.
struct line_case {
    const char* name;
    float x1, y1, x2, y2;
    pixels expected;
};

// Halves go to the even row: 348.5 lies on 348, 349.5 on 350, below the last row 349, and -0.5 on
// 0. A clipped line is stepped afresh from its clipped end: (-10, 100) to (20, 110) enters at (0,
// 103) and then climbs 7 rows in 20 columns, so x = 1 gives 103.35 and row 103, where the
// unclipped line would give 103.67 and row 104.
TEST_F(Drawing, LinesSetExactlyTheirPixels) {
    // Both ends of the line built from this fit in 32 bits, but their distance of 2.5 * 2^30 does
    // not. Row 0 lies 1 / 2.5 = 0.4 of the way along, so x is 150 + 0.4 * 240 = 246, and it stays
    // there over the 350 rows.
    const float big = 1073741824.0f; // 2^30
    // Floats just below 2^31 are 128 apart, so 2147483520 is the last one before it and still
    // draws. Both 2^31 and -2^31 draw nothing, although the latter would fit a signed 32-bit
    // integer.
    const line_case cases[] = {
        {"running value just below the half",
         0,
         100,
         10,
         97,
         {{0, 100},
          {1, 100},
          {2, 99},
          {3, 99},
          {4, 99},
          {5, 98},
          {6, 98},
          {7, 98},
          {8, 98},
          {9, 97},
          {10, 97}}},
        // Exactly 100.5 at x = 3; the single-precision running value stays below it.
        {"running value decides a half",
         0,
         100,
         6,
         101,
         {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 101}, {5, 101}, {6, 101}}},
        {"same line backwards",
         10,
         97,
         0,
         100,
         {{0, 100},
          {1, 100},
          {2, 99},
          {3, 99},
          {4, 99},
          {5, 99},
          {6, 98},
          {7, 98},
          {8, 98},
          {9, 97},
          {10, 97}}},
        {"clipped on the left is a new line",
         -10,
         100,
         20,
         110,
         {{0, 103},  {1, 103},  {2, 104},  {3, 104},  {4, 104},  {5, 105},  {6, 105},
          {7, 105},  {8, 106},  {9, 106},  {10, 106}, {11, 107}, {12, 107}, {13, 108},
          {14, 108}, {15, 108}, {16, 109}, {17, 109}, {18, 109}, {19, 110}, {20, 110}}},
        {"half row 348.5 lies on 348", 10, 348.5f, 20, 348.5f, row(348, 10, 20)},
        {"half row 349.5 lies below the page", 10, 349.5f, 20, 349.5f, {}},
        {"half row -0.5 lies on 0", 10, -0.5f, 20, -0.5f, row(0, 10, 20)},
        {"passing a corner by less than a pixel", 641, 1, 638, -1, {}},
        {"equal end points on the page", 5, 5, 5, 5, {{5, 5}}},
        {"equal end points off the page", -1, 5, -1, 5, {}},
        {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"end points far apart", 150, -big, 390, 1.5f * big, column(246, 0, 349)},
        {"second end clipped on the right", 600, 300, 700, 400,
         [] {
             // The line falls one row per column and leaves the page after column 639, reached at
             // k = 39 on row 339.
             pixels p;
             for (int k = 0; k <= 39; ++k)
                 p.insert({600 + k, 300 + k});
             return p;
         }()},
        {"first end clipped on the right", 700, 400, 600, 300,
         [] {
             // Here the clipped end comes first: from (700, 400) back to column 639 is 61 steps,
             // which gives row 400 - 61 = 339, so the same 40 pixels are set.
             pixels p;
             for (int k = 0; k <= 39; ++k)
                 p.insert({600 + k, 300 + k});
             return p;
         }()},
        {"vertical from above the page", 100, -50, 100, 50, column(100, 0, 50)},
        {"largest coordinate below 2^31", 100, 100, 2147483520.0f, 100, row(100, 100, 639)},
        {"infinite", inf, 10, 20, 10, {}},
        {"not a number", 10, nan, 20, 10, {}},
        {"minus infinity at the second end", 10, 10, 10, -inf, {}},
        {"2^31", 10, 10, 2147483648.0f, 10, {}},
        {"-2^31", -2147483648.0f, 10, 10, 10, {}},
        // Each edge's clip at the page's first and last row or column, from either end of the
        // line: the pixel on the edge is kept.
        {"right edge on the last row", 600, 349, 700, 349, row(349, 600, 639)},
        {"right edge on the last row, from outside", 700, 349, 600, 349, row(349, 600, 639)},
        {"right edge on the first row", 600, 0, 700, 0, row(0, 600, 639)},
        {"right edge on the first row, from outside", 700, 0, 600, 0, row(0, 600, 639)},
        {"left edge on the last row", 20, 349, -60, 349, row(349, 0, 20)},
        {"left edge on the last row, from outside", -60, 349, 20, 349, row(349, 0, 20)},
        {"left edge on the first row", 20, 0, -60, 0, row(0, 0, 20)},
        {"left edge on the first row, from outside", -60, 0, 20, 0, row(0, 0, 20)},
        {"top edge in the first column", 0, 20, 0, -60, column(0, 0, 20)},
        {"top edge in the first column, from outside", 0, -60, 0, 20, column(0, 0, 20)},
        {"top edge in the last column", 639, 20, 639, -60, column(639, 0, 20)},
        {"top edge in the last column, from outside", 639, -60, 639, 20, column(639, 0, 20)},
        {"bottom edge in the first column", 0, 300, 0, 400, column(0, 300, 349)},
        {"bottom edge in the first column, from outside", 0, 400, 0, 300, column(0, 300, 349)},
        {"bottom edge in the last column", 639, 300, 639, 400, column(639, 300, 349)},
        {"bottom edge in the last column, from outside", 639, 400, 639, 300, column(639, 300, 349)},
        // Diagonals that cross the page at one corner only: both ends are clipped onto it.
        {"through the bottom right corner", 629, 359, 649, 339, {{639, 349}}},
        {"through the top right corner", 649, 10, 629, -10, {{639, 0}}},
        {"through the bottom left corner", -10, 339, 10, 359, {{0, 349}}},
        {"through the top left corner", 10, -10, -10, 10, {{0, 0}}},
    };
    // The cases share one runtime. Since line() passes both ends absolutely, an infinite cursor
    // left by one case can't disturb the next.
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        line(c.x1, c.y1, c.x2, c.y2);
        const pixels got = set_pixels();
        EXPECT_EQ(got, c.expected) << "got " << listed(got);
        // The cursor takes the second end exactly as given, unrounded and unclipped, even when the
        // line sets no pixel or an end is infinite.
        EXPECT_EQ(rt.page.graphics_cursor.x, c.x2) << "cursor x";
        // NaN is unequal to itself, so EXPECT_EQ could not confirm it; an infinity compares equal
        // and takes the other branch.
        if (std::isnan(c.y2))
            EXPECT_TRUE(std::isnan(rt.page.graphics_cursor.y));
        else
            EXPECT_EQ(rt.page.graphics_cursor.y, c.y2);
    }
}

TEST_F(Drawing, LineColourIsItsLowFourBitsAndLeavesTheForeground) {
    rt.page.foreground = 15;
    // 18 is binary 10010, whose low four bits are 2.
    line(10, 10, 12, 10, 18);
    EXPECT_EQ(rt.page.at(10, 10), 2);
    EXPECT_EQ(rt.page.at(12, 10), 2);
    EXPECT_EQ(rt.page.foreground, 15u);

    rt.page.foreground = 5;
    // Colour 14 is passed without line_colour, so the line takes the foreground, 5.
    screen::draw_line(rt, 10, 20, 12, 20, 14, 0, 0, screen::line_first_point);
    EXPECT_EQ(rt.page.at(11, 20), 5) << "a colour not passed is not used";
}

TEST_F(Drawing, RelativeAndOmittedPointsGoFromTheGraphicsCursor) {
    // The page starts with the cursor at (320, 175).
    screen::draw_line(rt, 10, 5, 5, 0, 0, 0, 0,
                      screen::line_first_point | screen::line_first_relative |
                          screen::line_second_relative);
    // The first point is (320 + 10, 175 + 5) = (330, 180). The second is relative to that point,
    // not to the old cursor, which gives (335, 180).
    EXPECT_EQ(set_pixels(), row(180, 330, 335));
    EXPECT_EQ(rt.page.graphics_cursor.x, 335);
    EXPECT_EQ(rt.page.graphics_cursor.y, 180);

    clear();
    // With no flags the first point's zeros are ignored and the line starts at the cursor, (335,
    // 180), left by the line before; clear() did not move it.
    screen::draw_line(rt, 0, 0, 335, 183, 0, 0, 0, 0);
    EXPECT_EQ(set_pixels(), column(335, 180, 183));
}

TEST_F(Drawing, StyleStaysInStepWhenTheFirstEndIsClipped) {
    screen::draw_line(rt, -4, 10, 20, 10, 15, 0, 0xF0F0,
                      screen::line_first_point | screen::line_colour | screen::line_style);
    // 0xF0F0 is four pixels on and four off, from the top bit. The pattern starts at x = -4, so -4
    // to -1 are on but off the page, 0 to 3 are off and 4 to 7 on. Had it started at the clipped
    // end, 0 to 3 would be set instead.
    EXPECT_EQ(set_pixels(), joined({row(10, 4, 7), row(10, 12, 15), row(10, 20, 20)}));
}

TEST_F(Drawing, BoxFormsOutlineAndFill) {
    // Box form 1 draws the four sides and leaves (11, 11) and (12, 11) empty.
    screen::draw_line(rt, 10, 10, 13, 12, 15, 1, 0, screen::line_first_point | screen::line_colour);
    EXPECT_EQ(set_pixels(),
              joined({row(10, 10, 13), row(12, 10, 13), column(10, 10, 12), column(13, 10, 12)}));
    clear();
    // Form 2 fills the inside as well. The corners are given in reverse, and the box must come out
    // the same.
    screen::draw_line(rt, 13, 12, 10, 10, 15, 2, 0, screen::line_first_point | screen::line_colour);
    EXPECT_EQ(set_pixels(), joined({row(10, 10, 13), row(11, 10, 13), row(12, 10, 13)}));
}

// With an error pending, both functions must return before they touch the page or the cursor, and
// the pending code must survive them.
TEST_F(Drawing, NothingHappensWhileAnErrorIsPending) {
    rt.pending_error = 7;
    line(10, 10, 20, 10);
    ellipse(100, 100, 5);
    EXPECT_TRUE(set_pixels().empty());
    EXPECT_EQ(rt.page.graphics_cursor.x, 320);
    EXPECT_EQ(rt.page.graphics_cursor.y, 175);
    EXPECT_EQ(rt.pending_error.load(), 7u);
}

// This test does without the fixture, whose SetUp would leave the text screen.
TEST(DrawingOnTextScreen, IsAnIllegalFunctionCall) {
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    const std::vector<std::uint8_t> before = rt.page.pixels;
    screen::draw_line(rt, 10, 10, 20, 10, 15, 0, 0, screen::line_first_point | screen::line_colour);
    EXPECT_EQ(rt.pending_error.load(), screen::error_illegal_function_call);
    EXPECT_EQ(rt.check_flag.load(), 1u);
    // Without this reset the circle would be skipped because of the line's error, and the check
    // below would pass on that old code.
    rt.pending_error = 0;
    screen::draw_circle(rt, 100, 100, 5, 15, 0, 0, 0, screen::circle_colour);
    EXPECT_EQ(rt.pending_error.load(), screen::error_illegal_function_call);
    EXPECT_EQ(rt.page.pixels, before);
    EXPECT_EQ(rt.page.graphics_cursor.x, 320);
    EXPECT_EQ(rt.page.graphics_cursor.y, 175);
}

struct ellipse_case {
    const char* name;
    double x, y, r;
    pixels expected;
};

// Radii and centres round halves away from zero: radius 0.5 reaches one column to each side but no
// row, as its vertical radius is only about 0.36. At centre -3.4 and radius 3 the right edge is
// -0.4 and still reaches column 0; at -3.6 it is -0.6 and nothing is drawn.
TEST_F(Drawing, OutlinesSetExactlyTheirPixels) {
    const ellipse_case cases[] = {
        {"mark radius 3", 200, 200, 3, mark_3},
        {"mark radius 2", 200, 200, 2, mark_2},
        {"radius 0", 150, 200, 0, {{150, 200}}},
        {"radius 0.4", 150, 200, 0.4, {{150, 200}}},
        {"radius 0.5", 150, 200, 0.5, row(200, 149, 151)},
        {"radius 1", 150, 200, 1, {{149, 200}, {151, 200}, {150, 199}, {150, 201}}},
        {"radius 1.5", 150, 200, 1.5,
         joined({pixels{{148, 200}, {152, 200}}, row(199, 149, 151), row(201, 149, 151)})},
        {"half-pixel centre rounds away from zero", 200.5, 200.5, 3, shifted(mark_3, 1, 1)},
        {"negative radius", 200, 200, -3, mark_3},
        {"bounding box just reaching the page", -3.4, 100, 3, {{0, 100}}},
        {"bounding box just off the page", -3.6, 100, 3, {}},
        // The rightmost point (cx 4 + 4) would land on column 0, but the box lies left of it.
        {"bounding box decides", -4.2, 100, 3.6, {}},
        {"crossing the left edge keeps what is on the page",
         0,
         100,
         3,
         {{3, 100}, {2, 99}, {2, 101}, {1, 98}, {1, 102}, {0, 98}, {0, 102}}},
        {"crossing the bottom edge", 300, 349, 3,
         [] {
             // The shift moves the centre from (200, 200) to (300, 349), so the mark spans rows
             // 347 to 351 and the last two are dropped.
             pixels p;
             for (auto [x, y] : shifted(mark_3, 100, 149))
                 if (y <= 349) p.insert({x, y});
             return p;
         }()},
        {"centre infinite", std::numeric_limits<double>::infinity(), 100, 3, {}},
        {"centre not a number", 100, std::numeric_limits<double>::quiet_NaN(), 3, {}},
        {"radius infinite", 100, 100, std::numeric_limits<double>::infinity(), {}},
        {"radius not a number", 100, 100, std::numeric_limits<double>::quiet_NaN(), {}},
        {"step count beyond 32 bits", 320, 175, 2e9, {}},
    };
    for (const ellipse_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ellipse(c.x, c.y, c.r);
        const pixels got = set_pixels();
        EXPECT_EQ(got, c.expected) << "got " << listed(got);
        // The cursor holds single precision, so a centre such as -3.4 must be narrowed before it
        // can compare equal. It moves to the centre even when nothing is drawn.
        const float cx = static_cast<float>(c.x), cy = static_cast<float>(c.y);
        if (std::isnan(cx))
            EXPECT_TRUE(std::isnan(rt.page.graphics_cursor.x));
        else
            EXPECT_EQ(rt.page.graphics_cursor.x, cx);
        if (std::isnan(cy))
            EXPECT_TRUE(std::isnan(rt.page.graphics_cursor.y));
        else
            EXPECT_EQ(rt.page.graphics_cursor.y, cy);
    }
}

// The same 200.5 becomes 201 as a circle's centre, away from zero, and 200 as a line's end, to the
// even number. Sharing one rounding between the two would break this test.
TEST_F(Drawing, HalfPixelCentreAndLineEndRoundDifferently) {
    ellipse(200.5, 200.5, 3);
    const pixels outline = set_pixels();
    EXPECT_EQ(outline, shifted(mark_3, 1, 1));
    clear();
    line(200.5f, 200.5f, 200.5f, 203);
    EXPECT_EQ(set_pixels(), column(200, 200, 203));
}

TEST_F(Drawing, WheelOutlinesHalfAPixelApart) {
    ellipse(150, 200, 100);
    const pixels inner = set_pixels();
    clear();
    ellipse(150, 200, 100.5);
    const pixels outer = set_pixels();

    auto span = [](const pixels& p) {
        // The starting values lie beyond the page on either side, so the first pixel replaces all
        // four.
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (auto [x, y] : p) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        return std::vector<int>{left, right, top, bottom};
    };
    EXPECT_EQ(inner.size(), 496u);
    EXPECT_EQ(outer.size(), 496u);
    EXPECT_EQ(span(inner), (std::vector<int>{50, 250, 127, 273}));
    // 100.5 rounds to 101 columns on each side, but its vertical radius, about 73.3, still rounds
    // to 73, so only the left and right limits move.
    EXPECT_EQ(span(outer), (std::vector<int>{49, 251, 127, 273}));
    pixels common;
    for (const pixel& p : inner)
        if (outer.count(p)) common.insert(p);
    // Each outline thus has 206 pixels of its own, so drawing one over the other does not cover
    // it.
    EXPECT_EQ(common.size(), 290u);
    // Symmetric about both axes through the centre.
    for (auto [x, y] : inner)
        EXPECT_TRUE(inner.count({300 - x, 400 - y})) << x << "," << y;
}

TEST_F(Drawing, OutlineColourIsItsLowFourBitsAndLeavesTheForeground) {
    rt.page.foreground = 15;
    ellipse(200, 200, 3, 20);
    // 20 is 16 + 4, so its low four bits give 4.
    for (const pixel& p : mark_3)
        EXPECT_EQ(rt.page.at(p.first, p.second), 4);
    EXPECT_EQ(rt.page.foreground, 15u);

    rt.page.foreground = 9;
    // No flag is passed, so colour 14 is ignored and the foreground, 9, is used; (102, 100) is the
    // right end of the outline.
    screen::draw_circle(rt, 100, 100, 2, 14, 0, 0, 0, 0);
    EXPECT_EQ(rt.page.at(102, 100), 9);
}

TEST_F(Drawing, RelativeCentreAddsTheGraphicsCursor) {
    rt.page.graphics_cursor = {190, 195};
    screen::draw_circle(rt, 10, 5, 3, 15, 0, 0, 0, screen::circle_relative | screen::circle_colour);
    // The centre is (190 + 10, 195 + 5) = (200, 200), which also becomes the new cursor.
    EXPECT_EQ(set_pixels(), mark_3);
    EXPECT_EQ(rt.page.graphics_cursor.x, 200);
    EXPECT_EQ(rt.page.graphics_cursor.y, 200);
}

TEST_F(Drawing, AngleBeyondAFullTurnIsRefused) {
    // A full turn is about 6.283, so 7 is too large. Unlike a centre or radius that is not finite,
    // this is an error, and the cursor stays where it was.
    screen::draw_circle(rt, 200, 200, 3, 15, 0, 7, 0, screen::circle_colour | screen::circle_end);
    EXPECT_EQ(rt.pending_error.load(), screen::error_illegal_function_call);
    EXPECT_TRUE(set_pixels().empty());
    EXPECT_EQ(rt.page.graphics_cursor.x, 320);
}

TEST_F(Drawing, ArcKeepsTheImagesItsAnglesCover) {
    // Angles grow from the right end towards the top. A quarter turn is about 1.571, so 1.6 just
    // takes in the top pixel (200, 198), while its neighbour (199, 198) is left out.
    screen::draw_circle(rt, 200, 200, 3, 15, 0, 1.6, 0,
                        screen::circle_colour | screen::circle_start | screen::circle_end);
    EXPECT_EQ(set_pixels(), (pixels{{203, 200}, {202, 199}, {201, 198}, {200, 198}}));
}

TEST_F(Drawing, NegativeArcAngleJoinsItsEndToTheCentre) {
    // From the top (a quarter turn, given negative) round to the left end.
    screen::draw_circle(rt, 200, 200, 10, 15, -1.5707963, 3.141592653589793, 0,
                        screen::circle_colour | screen::circle_start | screen::circle_end);
    // The minus sign only asks for the joining line; the angle itself is the absolute value. The
    // line is column 200 from the centre up to the arc, whose top is about 7 rows above it.
    const pixels got = set_pixels();
    for (int y = 194; y <= 200; ++y)
        EXPECT_TRUE(got.count({200, y})) << y;
    EXPECT_TRUE(got.count({190, 200}));
    EXPECT_TRUE(got.count({193, 195}) || got.count({194, 195}));
    // A wrong sign or direction of the arc would put pixels outside this upper left quarter.
    for (auto [x, y] : got)
        EXPECT_TRUE(x <= 200 && y <= 200) << x << "," << y;
}

TEST_F(Drawing, ExplicitAspectWidensOrNarrows) {
    // Aspect 1: a round outline, the vertical radius equal to the horizontal one.
    screen::draw_circle(rt, 200, 200, 3, 15, 0, 0, 1,
                        screen::circle_colour | screen::circle_aspect);
    const pixels round = set_pixels();
    // With the default aspect the top of a radius-3 outline would be on row 198.
    EXPECT_TRUE(round.count({200, 197}));
    EXPECT_TRUE(round.count({203, 200}));
    clear();
    // Aspect 2 halves the horizontal radius.
    screen::draw_circle(rt, 200, 200, 4, 15, 0, 0, 2,
                        screen::circle_colour | screen::circle_aspect);
    const pixels tall = set_pixels();
    EXPECT_TRUE(tall.count({200, 196}));
    EXPECT_TRUE(tall.count({202, 200}));
    // The radius goes to the longer axis: aspect 2 keeps 4 rows up and down and leaves 4 / 2 = 2
    // columns to each side, so column 203 must stay empty.
    EXPECT_FALSE(tall.count({203, 200}));
}

} // namespace
