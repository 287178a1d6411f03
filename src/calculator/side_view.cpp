// The side view of the tractor, step by step.
//
// Every coordinate is one expression over the stored single-precision variables, evaluated in
// long double in the grouping written and rounded once where it is passed: to float for a line,
// to double for an ellipse centre or radius.
#include "calculator/side_view.hpp"

#include "calculator/formulas.hpp"
#include "screen/drawing.hpp"

#include <array>
#include <utility>

namespace calculator::side_view {

namespace {

using ext = long double;

// The variables the drawing reads, widened so that every expression over them is long double.
struct widened {
    // Float to long double is exact, so widening adds no rounding of its own.
    explicit widened(const variables& v)
        : ground_line_y(v.ground_line_y), hatch_x(v.hatch_x), rear_wheel_x(v.rear_wheel_x),
          rear_wheel_y(v.rear_wheel_y), front_wheel_x(v.front_wheel_x),
          front_wheel_y(v.front_wheel_y), front_wheel_radius_px(v.front_wheel_radius_px),
          cg_distance(v.cg_distance), cg_height(v.cg_height),
          rear_axle_height_px(v.rear_axle_height_px), front_axle_height_px(v.front_axle_height_px) {
    }
    ext ground_line_y, hatch_x, rear_wheel_x, rear_wheel_y, front_wheel_x, front_wheel_y,
        front_wheel_radius_px, cg_distance, cg_height;
    // Kept as the stored floats: the radius formula takes them as they are.
    float rear_axle_height_px, front_axle_height_px;
};

// Coordinates stay in long double until line or ellipse rounds them for the call.
struct point {
    ext x, y;
};

// Negative, so it cannot be mistaken for one of the colour numbers below.
constexpr std::int32_t current = -1; // no colour of its own: the page's foreground

// Without a colour of its own the line passes 0 and leaves line_colour out of the flags; the flag,
// not the 0, tells the two cases apart. Colour 0 could therefore still be asked for explicitly.
void line(screen::runtime& rt, point a, point b, std::int32_t colour = current) {
    const bool own = colour != current;
    screen::draw_line(rt, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                      static_cast<float>(b.y), own ? colour : 0, 0, 0,
                      screen::line_first_point | (own ? screen::line_colour : 0));
}

// Centre and radius go from long double straight to double. A detour through float would round
// twice and could shift the outline. The colour flag works as in line.
void ellipse(screen::runtime& rt, point centre, ext radius, std::int32_t colour = current) {
    const bool own = colour != current;
    screen::draw_circle(rt, static_cast<double>(centre.x), static_cast<double>(centre.y),
                        static_cast<double>(radius), own ? colour : 0, 0, 0, 0,
                        own ? screen::circle_colour : 0);
}

// The result stays in long double, so that step 260 and step 270 can add the half pixel before the
// one rounding to double.
ext wheel_radius(float axle_height_px) {
    return formulas::wheel_radius(axle_height_px);
}

// One drawing statement: `v` holds the widened variables inside the body.
#define STATEMENT(...)                                                                             \
    [](screen::runtime& rt, const variables& stored) {                                             \
        const widened v{stored};                                                                   \
        __VA_ARGS__;                                                                               \
    }

constexpr std::int32_t green = 2, cyan = 3, red = 4, dark_grey = 8, yellow = 14;
// Exactly representable in binary, so adding it brings in no error from the constant.
constexpr double half = 0.5;
constexpr double mark_outer = 3, mark_inner = 2;

// Stage 1: ground and hatching.
const drawing_statement step_180[] = {
    STATEMENT(line(rt, {50, v.ground_line_y - 2}, {50, v.ground_line_y + 2}, green)),
    STATEMENT(line(rt, {50, v.ground_line_y}, {220, v.ground_line_y}, green)),
};
// One stroke for the current hatch_x, slanting down to the left: with hatch_x 50 and the ground at
// 270 it runs from (53, 270) to (50, 273). A row of strokes needs hatch_x changed between runs of
// the step.
const drawing_statement step_200[] = {
    STATEMENT(line(rt, {v.hatch_x + 3, v.ground_line_y}, {v.hatch_x, v.ground_line_y + 3}, green)),
};
// The ground drops 10 pixels at x = 220 and goes on to 602, where a tick reaches 2 pixels to
// either side of it. With the ground at 270 the lower part lies at 280 and the tick spans 278 to
// 282.
const drawing_statement step_220[] = {
    STATEMENT(line(rt, {220, v.ground_line_y + 10}, {602, v.ground_line_y + 10}, green)),
    STATEMENT(line(rt, {220, v.ground_line_y}, {220, v.ground_line_y + 10}, green)),
    STATEMENT(line(rt, {602, v.ground_line_y + 8}, {602, v.ground_line_y + 12}, green)),
};
// The stroke of step 200 moved down by 10, to hang from the lower ground that step 220 draws. The
// two offsets must change together.
const drawing_statement step_240[] = {
    STATEMENT(
        line(rt, {v.hatch_x + 3, v.ground_line_y + 10}, {v.hatch_x, v.ground_line_y + 13}, green)),
};

// Stage 1: wheels, two outlines half a pixel apart, radii passed unrounded to single.
const drawing_statement step_260[] = {
    STATEMENT(ellipse(rt, {v.rear_wheel_x, v.rear_wheel_y}, wheel_radius(v.rear_axle_height_px))),
    STATEMENT(
        ellipse(rt, {v.rear_wheel_x, v.rear_wheel_y}, wheel_radius(v.rear_axle_height_px) + half)),
};
// The radius is worked out afresh from the height, not taken from front_wheel_radius_px, which has
// been rounded to float. A height of 70 pixels gives radii of 100 and 100.5.
const drawing_statement step_270[] = {
    STATEMENT(
        ellipse(rt, {v.front_wheel_x, v.front_wheel_y}, wheel_radius(v.front_axle_height_px))),
    STATEMENT(ellipse(rt, {v.front_wheel_x, v.front_wheel_y},
                      wheel_radius(v.front_axle_height_px) + half)),
};

// Stage 1: crosses, axle line and arm.
const drawing_statement step_300[] = {
    STATEMENT(line(rt, {v.rear_wheel_x, v.rear_wheel_y + 5}, {v.rear_wheel_x, v.rear_wheel_y - 5})),
    STATEMENT(line(rt, {v.rear_wheel_x - 5, v.rear_wheel_y}, {v.rear_wheel_x + 5, v.rear_wheel_y})),
};
// Marks the wheel centre with arms of 5 pixels each way. Step 360 relies on the same length at the
// rear wheel, where its line stops at the tip of the cross.
const drawing_statement step_310[] = {
    STATEMENT(
        line(rt, {v.front_wheel_x, v.front_wheel_y + 5}, {v.front_wheel_x, v.front_wheel_y - 5})),
    STATEMENT(
        line(rt, {v.front_wheel_x - 5, v.front_wheel_y}, {v.front_wheel_x + 5, v.front_wheel_y})),
};
// Runs from centre to centre, so it slopes whenever the two axle heights differ.
const drawing_statement step_320[] = {
    STATEMENT(line(rt, {v.rear_wheel_x, v.rear_wheel_y}, {v.front_wheel_x, v.front_wheel_y})),
};
// The arm starts on the wheel's rim and is 25 pixels long, whatever the typed force distance. For
// a front wheel at (390, 235) with radius 50 it runs from 440 to 465; the examples below use this
// wheel with the ground at 270.
const drawing_statement step_340[] = {
    STATEMENT(line(rt, {v.front_wheel_x + v.front_wheel_radius_px, v.front_wheel_y},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y})),
};

// Stage 1: dimension lines.
const drawing_statement step_350[] = {
    STATEMENT(line(rt, {v.rear_wheel_x - 90, v.ground_line_y},
                   {v.rear_wheel_x - 90, v.rear_wheel_y}, cyan)),
};
// Leads from the wheel to the height dimension of step 350 and 3 pixels past it. With the rear
// wheel at x = 150 the dimension stands at 60 and this line runs from 57 to 145.
const drawing_statement step_360[] = {
    STATEMENT(line(rt, {(v.rear_wheel_x - 90) - 3, v.rear_wheel_y},
                   {v.rear_wheel_x - 5, v.rear_wheel_y}, dark_grey)),
};
// The wheel base dimension lies 20 pixels below the ground, at 290. The two grey lines climb from
// 293 to the ground, so they overshoot it by 3 pixels.
const drawing_statement step_370[] = {
    STATEMENT(line(rt, {v.rear_wheel_x, v.ground_line_y + 20},
                   {v.front_wheel_x, v.ground_line_y + 20}, cyan)),
    STATEMENT(line(rt, {v.rear_wheel_x, (v.ground_line_y + 20) + 3},
                   {v.rear_wheel_x, v.ground_line_y}, dark_grey)),
    STATEMENT(line(rt, {v.front_wheel_x, (v.ground_line_y + 20) + 3},
                   {v.front_wheel_x, v.ground_line_y}, dark_grey)),
};
// The height dimension hangs from the arm's end at x = 465. The grey line runs one pixel below the
// ground, at 271, so it does not cover the ground line's height, and ends at 468, 3 pixels past
// the dimension.
const drawing_statement step_380[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.ground_line_y},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y}, cyan)),
    STATEMENT(line(rt, {v.front_wheel_x, v.ground_line_y + 1},
                   {((v.front_wheel_x + v.front_wheel_radius_px) + 25) + 3, v.ground_line_y + 1},
                   dark_grey)),
};

// Stage 1: front force arrow on the arm's end.
const drawing_statement step_400[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y - 30},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y}, red)),
};
// Repeats the shaft of step 400 one pixel to the right, which makes the arrow two pixels wide.
const drawing_statement step_410[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 26, v.front_wheel_y - 30},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 26, v.front_wheel_y}, red)),
};
// Y grows downwards, so the end at -30 is the top and the arrow points up. This barb leaves the
// right shaft; step 430 mirrors it from the left one, each going 2 pixels out and 5 down.
const drawing_statement step_420[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 26, v.front_wheel_y - 30},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 28, v.front_wheel_y - 25}, red)),
};
const drawing_statement step_430[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y - 30},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 23, v.front_wheel_y - 25}, red)),
};

// Stage 2.
const drawing_statement step_460[] = {
    STATEMENT(line(rt, {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.ground_line_y + 3},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.front_wheel_y}, dark_grey)),
    STATEMENT(line(rt, {v.front_wheel_x, v.ground_line_y + 1},
                   {(v.front_wheel_x + v.front_wheel_radius_px) + 25, v.ground_line_y + 1}, cyan)),
};

// Stage 3: the lifted front, 40 pixels left of and 100 above the front wheel.
const drawing_statement step_500[] = {
    STATEMENT(ellipse(rt, {v.front_wheel_x - 40, v.front_wheel_y - 100}, v.front_wheel_radius_px,
                      yellow)),
};
// Cross at the lifted wheel's centre, (350, 135) in the example. It uses the same offsets of 40
// and 100 as step 500 and must move with them.
const drawing_statement step_510[] = {
    STATEMENT(line(rt, {v.front_wheel_x - 40, (v.front_wheel_y - 100) + 5},
                   {v.front_wheel_x - 40, (v.front_wheel_y - 100) - 5})),
    STATEMENT(line(rt, {(v.front_wheel_x - 40) - 5, v.front_wheel_y - 100},
                   {(v.front_wheel_x - 40) + 5, v.front_wheel_y - 100})),
};
// Starts at the unchanged rear wheel centre, so the picture turns about that point. The lifted end
// comes from fixed offsets, not from the typed lifted height, so the slope is only a sketch.
const drawing_statement step_520[] = {
    STATEMENT(line(rt, {v.rear_wheel_x, v.rear_wheel_y},
                   {v.front_wheel_x - 40, v.front_wheel_y - 100}, yellow)),
};
// Level line from the lifted wheel's rim, here from 400 to 503. It passes the dimension of step
// 550, at 500, by 3 pixels.
const drawing_statement step_540[] = {
    STATEMENT(
        line(rt, {(v.front_wheel_x - 40) + v.front_wheel_radius_px, v.front_wheel_y - 100},
             {((v.front_wheel_x - 40) + v.front_wheel_radius_px) + 103, v.front_wheel_y - 100},
             dark_grey)),
};
// Measures from the ground up to the lifted wheel's centre, in the example from 270 to 135.
const drawing_statement step_550[] = {
    STATEMENT(line(
        rt, {((v.front_wheel_x - 40) + v.front_wheel_radius_px) + 100, v.ground_line_y},
        {((v.front_wheel_x - 40) + v.front_wheel_radius_px) + 100, v.front_wheel_y - 100}, cyan)),
};
// Lower counterpart of step 540: it starts under the wheel in its unlifted position and ends at
// the same x, 503, so both ends of the dimension are overshot alike.
const drawing_statement step_560[] = {
    STATEMENT(line(rt, {v.front_wheel_x, v.ground_line_y + 1},
                   {((v.front_wheel_x - 40) + v.front_wheel_radius_px) + 103, v.ground_line_y + 1},
                   dark_grey)),
};
// The slanted arm, 20 pixels across and 13 up: in the example from (390, 113) to (410, 100). Step
// 640 starts its arrow at that upper end, since -50 + 20 and -55 + 25 give the same x.
const drawing_statement step_580[] = {
    STATEMENT(line(rt, {(v.front_wheel_x - 50) + v.front_wheel_radius_px, v.front_wheel_y - 122},
                   {((v.front_wheel_x - 50) + v.front_wheel_radius_px) + 20, v.front_wheel_y - 135},
                   yellow)),
};
// The same line one pixel left and one up, from (389, 112) to (409, 99), to thicken the arm.
const drawing_statement step_590[] = {
    STATEMENT(line(rt, {(v.front_wheel_x - 51) + v.front_wheel_radius_px, v.front_wheel_y - 123},
                   {((v.front_wheel_x - 51) + v.front_wheel_radius_px) + 20, v.front_wheel_y - 136},
                   yellow)),
};

// Stage 4: lifting force arrow on the upper end of the slanted arm.
const drawing_statement step_640[] = {
    STATEMENT(line(
        rt, {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 25, v.front_wheel_y - 135},
        {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 25, v.front_wheel_y - 170}, red)),
};
// Second shaft, at x = 411 beside the 410 of step 640, both from y = 100 up to 65.
const drawing_statement step_650[] = {
    STATEMENT(line(
        rt, {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 26, v.front_wheel_y - 135},
        {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 26, v.front_wheel_y - 170}, red)),
};
// Right barb at the arrow's top, from (411, 65) to (413, 70). It begins on the shaft of step 650,
// so the two need the same offsets.
const drawing_statement step_660[] = {
    STATEMENT(line(
        rt, {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 26, v.front_wheel_y - 170},
        {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 28, v.front_wheel_y - 165}, red)),
};
// Left barb, from (410, 65) to (408, 70), beginning on the shaft of step 640.
const drawing_statement step_670[] = {
    STATEMENT(line(
        rt, {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 25, v.front_wheel_y - 170},
        {((v.front_wheel_x - 55) + v.front_wheel_radius_px) + 23, v.front_wheel_y - 165}, red)),
};

// Stage 5: the centre-of-gravity mark and its weight arrow. The divisions stay inside the
// expression; the ellipse centre is passed in double, the line points in single.
const drawing_statement step_870[] = {
    STATEMENT(ellipse(rt, {v.rear_wheel_x + v.cg_distance / 10, v.ground_line_y - v.cg_height / 10},
                      mark_outer, red)),
};
// Uses the very centre expression of step 870, so the two outlines, of radius 3 and 2, stay
// concentric.
const drawing_statement step_875[] = {
    STATEMENT(ellipse(rt, {v.rear_wheel_x + v.cg_distance / 10, v.ground_line_y - v.cg_height / 10},
                      mark_inner, red)),
};
// cg_distance and cg_height are in mm, unlike the _px variables, hence the division by 10. With
// the rear wheel at 150, a distance of 1200 and a height of 700, the shaft runs from (270, 200) to
// (270, 240). Below a height of 300 the mark lies under the shaft's fixed end and the line runs
// upwards.
const drawing_statement step_880[] = {
    STATEMENT(line(rt, {v.rear_wheel_x + v.cg_distance / 10, v.ground_line_y - v.cg_height / 10},
                   {v.rear_wheel_x + v.cg_distance / 10, v.ground_line_y - 30}, red)),
};
// Right-hand neighbour of the shaft in step 880; with step 895 on the left the arrow becomes three
// pixels wide.
const drawing_statement step_890[] = {
    STATEMENT(line(rt,
                   {(v.rear_wheel_x + v.cg_distance / 10) + 1, v.ground_line_y - v.cg_height / 10},
                   {(v.rear_wheel_x + v.cg_distance / 10) + 1, v.ground_line_y - 30}, red)),
};
const drawing_statement step_895[] = {
    STATEMENT(line(rt,
                   {(v.rear_wheel_x + v.cg_distance / 10) - 1, v.ground_line_y - v.cg_height / 10},
                   {(v.rear_wheel_x + v.cg_distance / 10) - 1, v.ground_line_y - 30}, red)),
};
// Left barb, from the left shaft at (269, 240) to (266, 235).
const drawing_statement step_900[] = {
    STATEMENT(line(rt, {(v.rear_wheel_x + v.cg_distance / 10) - 1, v.ground_line_y - 30},
                   {(v.rear_wheel_x + v.cg_distance / 10) - 4, v.ground_line_y - 35}, red)),
};
// Begins on the middle shaft, not the right one, and goes 4 pixels out where step 900 goes 3. Both
// barbs therefore end 4 pixels from the middle, here at 266 and 274.
const drawing_statement step_910[] = {
    STATEMENT(line(rt, {v.rear_wheel_x + v.cg_distance / 10, v.ground_line_y - 30},
                   {(v.rear_wheel_x + v.cg_distance / 10) + 4, v.ground_line_y - 35}, red)),
};

#undef STATEMENT

using entry = std::pair<int, std::span<const drawing_statement>>;
// The only link between a label and its statements: an array without an entry here is never drawn.
// The spans point into the arrays above, which last as long as the program.
const std::array drawing_steps{
    entry{180, step_180}, entry{200, step_200}, entry{220, step_220}, entry{240, step_240},
    entry{260, step_260}, entry{270, step_270}, entry{300, step_300}, entry{310, step_310},
    entry{320, step_320}, entry{340, step_340}, entry{350, step_350}, entry{360, step_360},
    entry{370, step_370}, entry{380, step_380}, entry{400, step_400}, entry{410, step_410},
    entry{420, step_420}, entry{430, step_430}, entry{460, step_460}, entry{500, step_500},
    entry{510, step_510}, entry{520, step_520}, entry{540, step_540}, entry{550, step_550},
    entry{560, step_560}, entry{580, step_580}, entry{590, step_590}, entry{640, step_640},
    entry{650, step_650}, entry{660, step_660}, entry{670, step_670}, entry{870, step_870},
    entry{875, step_875}, entry{880, step_880}, entry{890, step_890}, entry{895, step_895},
    entry{900, step_900}, entry{910, step_910},
};

} // namespace

// Statements come back in drawing order, which matters where lines cross and the later colour
// stays. An unlisted label gives an empty span, so the caller's loop does nothing.
std::span<const drawing_statement> statements_of(int label) {
    for (const auto& [step_label, statements] : drawing_steps)
        if (step_label == label) return statements;
    return {};
}

// Y grows downwards, so the height is subtracted: ground 270 and height 80 give 190. Both
// variables must be set before the call.
float rear_wheel_y(const variables& v) {
    return static_cast<float>(static_cast<ext>(v.ground_line_y) - v.rear_axle_height_px);
}

// Adds a fixed 150 and does not read rear_wheel_x, so the wheels stand wheel_base_px apart only
// while rear_wheel_x is 150. A base of 2400 mm is 240 pixels and gives 390.
float front_wheel_x(const variables& v) {
    return static_cast<float>(static_cast<ext>(v.wheel_base_px) + 150);
}

float front_wheel_y(const variables& v) {
    return static_cast<float>(static_cast<ext>(v.ground_line_y) - v.front_axle_height_px);
}

// The radius rounded to float, for storing. The arm, the lifted wheel and the arrows are placed by
// this stored value, while the outlines of step 270 use the unrounded one. A height of 35 pixels
// gives 3500 / 70 = 50.
float front_wheel_radius_px(const variables& v) {
    return static_cast<float>(formulas::wheel_radius(v.front_axle_height_px));
}

} // namespace calculator::side_view
