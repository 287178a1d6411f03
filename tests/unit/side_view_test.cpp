// The side view's drawing statements, run stage by stage on a real mode-9 page with the
// variables set as the steps set them.
#include "calculator/formulas.hpp"
#include "calculator/side_view.hpp"
#include "headless.hpp"
#include "page_test.hpp"
#include "pixel_sets.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace {

namespace sv = calculator::side_view;

using headless::area;
using headless::column;
using headless::joined;
using headless::listed;
using headless::pixel;
using headless::pixels;
using headless::row;
using headless::shifted;

constexpr int green = 2, cyan = 3, red = 4, white = 15, dark_grey = 8, yellow = 14;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The outlines of radius 3 and 2 around the origin.
const pixels mark_outlines = joined(
    {area(-1, 1, -2, -2), area(-1, 1, 2, 2), pixels{{-2, -1}, {2, -1}, {-2, 1}, {2, 1}},
     pixels{{-3, 0}, {3, 0}}, area(-1, 1, -1, -1), area(-1, 1, 1, 1), pixels{{-2, 0}, {2, 0}}});
// The two head strokes of the weight arrow when its middle shaft stands on column x.
pixels weight_arrow_heads(int x) {
    return shifted({{-1, 240},
                    {-2, 239},
                    {-2, 238},
                    {-3, 237},
                    {-3, 236},
                    {-4, 235},
                    {0, 240},
                    {1, 239},
                    {2, 238},
                    {2, 237},
                    {3, 236},
                    {4, 235}},
                   x, 0);
}

class SideView : public ::testing::Test {
  protected:
    void SetUp() override {
        screen::set_screen_mode(rt, 9, 1);
        v.ground_line_y = 270;
    }
    void TearDown() override { headless::keep_page_if_failed(rt.page); }

    void enter(float wheel_base, float rear_axle_height, float front_axle_height) {
        namespace f = calculator::formulas;
        v.wheel_base = wheel_base;
        v.wheel_base_px = f::scaled_to_pixels(wheel_base);
        v.rear_axle_height = rear_axle_height;
        v.rear_axle_height_px = f::scaled_to_pixels(rear_axle_height);
        v.front_axle_height = front_axle_height;
        v.front_axle_height_px = f::scaled_to_pixels(front_axle_height);
    }

    void draw(int label) {
        for (sv::drawing_statement statement : sv::statements_of(label))
            statement(rt, v);
    }

    void stage_1() {
        draw(180);
        for (int x = 50; x <= 218; x += 10) {
            v.hatch_x = static_cast<float>(x);
            draw(200);
        }
        draw(220);
        for (int x = 220; x <= 600; x += 10) {
            v.hatch_x = static_cast<float>(x);
            draw(240);
        }
        wheel_centres();
        draw(260);
        draw(270);
        v.front_wheel_radius_px = sv::front_wheel_radius_px(v);
        for (int label : {300, 310, 320, 340, 350, 360, 370, 380, 400, 410, 420, 430})
            draw(label);
    }
    void wheel_centres() {
        v.rear_wheel_x = 150;
        v.rear_wheel_y = sv::rear_wheel_y(v);
        v.front_wheel_x = sv::front_wheel_x(v);
        v.front_wheel_y = sv::front_wheel_y(v);
    }
    void stage_2() { draw(460); }
    void stage_3() {
        for (int label : {500, 510, 520, 540, 550, 560, 580, 590})
            draw(label);
    }
    void stage_4() {
        for (int label : {640, 650, 660, 670})
            draw(label);
    }
    void stage_5(float cg_distance, float cg_height) {
        v.cg_distance = cg_distance;
        v.cg_height = cg_height;
        for (int label : {870, 875, 880, 890, 895, 900, 910})
            draw(label);
    }

    int at(int x, int y) const { return rt.page.at(x, y); }
    pixels set_pixels() const {
        pixels out;
        for (int y = 0; y < rt.page.height; ++y)
            for (int x = 0; x < rt.page.width; ++x)
                if (rt.page.at(x, y) != 0) out.insert({x, y});
        return out;
    }
    void expect_colour(const pixels& p, int colour) const {
        for (auto [x, y] : p)
            EXPECT_EQ(at(x, y), colour) << "at (" << x << ", " << y << ")";
    }

    headless::scripted_platform platform;
    screen::runtime rt{platform};
    calculator::variables v;
};

TEST_F(SideView, FiftyStatementsInTheThirtyEightDrawingSteps) {
    const std::set<int> drawing_labels{180, 200, 220, 240, 260, 270, 300, 310, 320, 340,
                                       350, 360, 370, 380, 400, 410, 420, 430, 460, 500,
                                       510, 520, 540, 550, 560, 580, 590, 640, 650, 660,
                                       670, 870, 875, 880, 890, 895, 900, 910};
    std::size_t total = 0;
    for (int label = 10; label <= 2100; label += 5) {
        const auto statements = sv::statements_of(label);
        EXPECT_EQ(!statements.empty(), drawing_labels.count(label) == 1) << label;
        total += statements.size();
    }
    EXPECT_EQ(total, 50u);
}

TEST_F(SideView, WorkedExampleCentresAndRadius) {
    enter(2400, 800, 500);
    wheel_centres();
    EXPECT_EQ(v.rear_wheel_x, 150);
    EXPECT_EQ(v.rear_wheel_y, 190);
    EXPECT_EQ(v.front_wheel_x, 390);
    EXPECT_EQ(v.front_wheel_y, 220);
    EXPECT_EQ(sv::front_wheel_radius_px(v), 71.4285736f);
    EXPECT_EQ(sv::front_wheel_radius_px(v), static_cast<float>(500.0L / 7));
}

TEST_F(SideView, WorkedExampleStageOne) {
    enter(2400, 800, 500);
    stage_1();
    // Ground, hatching and its ticks.
    expect_colour(area(50, 50, 268, 272), green);
    expect_colour({{100, 270}, {53, 270}, {50, 273}, {213, 270}, {210, 273}}, green);
    expect_colour(area(220, 220, 271, 279), green);
    expect_colour({{300, 280}, {603, 280}, {600, 283}, {602, 278}, {602, 282}}, green);
    EXPECT_EQ(at(223, 270), 0) << "the upper hatching stops at 210";
    EXPECT_EQ(at(610, 283), 0) << "the lower hatching stops at 600";
    // Rear wheel: radii 114.29 and 114.79 across, 83.3 and 83.7 up.
    expect_colour({{264, 190}, {265, 190}, {36, 190}, {35, 190}, {150, 107}, {150, 106}}, white);
    EXPECT_EQ(at(266, 190), 0);
    EXPECT_EQ(at(150, 105), 0);
    // Front wheel, its rightmost outline points, and the arm from 461 to 486.
    expect_colour({{461, 220}, {462, 220}}, white);
    expect_colour(area(463, 485, 220, 220), white);
    expect_colour(area(385, 395, 220, 220), white);
    expect_colour(area(390, 390, 215, 225), white);
    // The front force arrow on columns 486 and 487 from 190 down to 220, head at the top.
    expect_colour(area(486, 487, 190, 220), red);
    EXPECT_EQ(at(486, 189), 0);
    EXPECT_EQ(at(488, 200), 0);
    expect_colour({{489, 195}, {484, 195}}, red);
    // Front height: cyan under the arrow down to the ground.
    expect_colour(area(486, 486, 221, 270), cyan);
    // Rear height and wheel base dimensions with their extension lines.
    expect_colour(area(60, 60, 191, 270), cyan);
    expect_colour(area(57, 145, 190, 190), dark_grey);
    expect_colour(area(151, 389, 290, 290), cyan);
    expect_colour(area(150, 150, 270, 293), dark_grey);
    expect_colour(area(390, 390, 270, 293), dark_grey);
    expect_colour(area(390, 489, 271, 271), dark_grey);
    EXPECT_EQ(rt.page.foreground, 15u);
}

TEST_F(SideView, WorkedExampleLaterStages) {
    enter(2400, 800, 500);
    stage_1();
    stage_2();
    // The dark-grey line covers the cyan front height and the arrow's lowest pixel.
    expect_colour(area(486, 486, 220, 270), dark_grey);
    expect_colour(area(486, 486, 272, 273), dark_grey);
    EXPECT_EQ(at(487, 220), red);
    expect_colour(area(390, 486, 271, 271), cyan);
    expect_colour(area(487, 489, 271, 271), dark_grey);

    stage_3();
    // The lifted wheel around (350, 120) with its white cross.
    expect_colour({{350, 68}, {350, 172}, {279, 120}}, yellow);
    expect_colour(area(350, 350, 115, 119), white);
    expect_colour(area(345, 348, 120, 120), white);
    expect_colour(area(351, 355, 120, 120), white);
    // The tilted axle line from the rear centre to the lifted centre, over both crosses.
    expect_colour({{150, 190}, {250, 155}, {350, 120}}, yellow);
    expect_colour(area(421, 520, 120, 120), dark_grey);
    expect_colour(area(522, 524, 120, 120), dark_grey);
    // The lifted height on column 521 from 120 to the ground.
    expect_colour(area(521, 521, 120, 270), cyan);
    EXPECT_EQ(at(521, 119), 0);
    expect_colour(area(390, 524, 271, 271), dark_grey);
    EXPECT_EQ(at(525, 271), 0);
    expect_colour({{411, 98}, {431, 85}, {410, 97}, {430, 84}}, yellow);

    stage_4();
    expect_colour(area(431, 432, 50, 85), red);
    EXPECT_EQ(at(431, 49), 0);
    EXPECT_EQ(at(432, 49), 0);
    expect_colour({{434, 55}, {429, 55}}, red);
    EXPECT_EQ(rt.page.foreground, 15u);
}

struct mark_case {
    const char* name;
    float cg_distance, cg_height;
    pixels expected;
};

TEST_F(SideView, CentreOfGravityMark) {
    v.rear_wheel_x = 150;
    const mark_case cases[] = {
        // (270, 171.5): the outlines on row 172, the shafts from 172.
        {"a 1200, h 985", 1200, 985,
         joined({shifted(mark_outlines, 270, 172), area(269, 271, 172, 240),
                 weight_arrow_heads(270)})},
        // (270, 172.5): the outlines round up to 173, the shafts to even, 172.
        {"a 1200, h 975", 1200, 975,
         joined({shifted(mark_outlines, 270, 173), area(269, 271, 172, 240),
                 weight_arrow_heads(270)})},
        {"h not finite leaves the heads", 1200, inf, weight_arrow_heads(270)},
        {"h minus infinity", 1200, -inf, weight_arrow_heads(270)},
        {"h not a number", 1200, nan, weight_arrow_heads(270)},
        {"a not finite draws nothing", inf, 985, {}},
        {"a and h not numbers", nan, nan, {}},
        // y = -730: the outlines lie off the page and the shafts are clipped at its top.
        {"h 10000", 1200, 10000, joined({area(269, 271, 0, 240), weight_arrow_heads(270)})},
    };
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(rt.page.pixels.begin(), rt.page.pixels.end(), 0);
        stage_5(c.cg_distance, c.cg_height);
        const pixels got = set_pixels();
        EXPECT_EQ(got, c.expected) << "got " << listed(got);
        expect_colour(got, red);
    }
}

TEST_F(SideView, MarkCentrePassedInDoubleAndShaftsInSingle) {
    v.rear_wheel_x = 150;
    // 150 + a / 10 = 163.4999985: centre column 163; as a single it is 163.5, even 164.
    const float a = std::nextafter(135.0f, 0.0f);
    ASSERT_EQ(a, 134.99998474121094f);
    stage_5(a, 700);
    expect_colour({{160, 200}, {166, 200}, {163, 198}, {163, 202}}, red);
    EXPECT_EQ(at(167, 200), 0);
    expect_colour(area(164, 164, 205, 240), red);
    expect_colour(area(162, 162, 205, 240), red);
    for (int y = 205; y <= 240; ++y)
        EXPECT_EQ(at(163, y), 0) << y;
}

TEST_F(SideView, ZeroEntriesDrawEverythingFromTheRearWheelCentre) {
    enter(0, 0, 0);
    wheel_centres();
    draw(260);
    draw(270);
    EXPECT_EQ(set_pixels(), (pixels{{149, 270}, {150, 270}, {151, 270}}));
    expect_colour(set_pixels(), white);

    std::fill(rt.page.pixels.begin(), rt.page.pixels.end(), 0);
    stage_1();
    EXPECT_EQ(v.front_wheel_radius_px, 0);
    expect_colour(area(150, 150, 265, 269), white);
    expect_colour(area(146, 149, 270, 270), white);
    EXPECT_EQ(at(145, 270), dark_grey);
    expect_colour(area(151, 174, 270, 270), white); // the cross, then the arm
    expect_colour(area(175, 176, 240, 270), red);
    EXPECT_EQ(at(177, 270), green);
    expect_colour(area(150, 150, 270, 293), dark_grey);
}

TEST_F(SideView, WheelBaseBeyondThePageIsClipped) {
    enter(5000, 800, 500);
    stage_1();
    stage_2();
    stage_3();
    stage_4();
    EXPECT_EQ(v.front_wheel_x, 650);
    expect_colour(area(151, 639, 290, 290), cyan);
    // What lies on the page of the front wheel's outlines: their leftmost points.
    expect_colour({{579, 220}, {578, 220}}, white);
    // Nothing wraps round onto the next row's left end.
    for (auto [x, y] : area(0, 30, 0, 349))
        ASSERT_EQ(at(x, y), 0) << "at (" << x << ", " << y << ")";
}

} // namespace
