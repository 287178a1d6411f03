// The calculator's step list: label, then the statements of the step in the order they run.
#include "calculator/calculator.hpp"
#include "calculator/formulas.hpp"
#include "calculator/side_view.hpp"
#include "screen/errors.hpp"
#include "screen/keyboard.hpp"
#include "screen/maths.hpp"

#include <array>

namespace calculator {

namespace {

namespace f = formulas;

// The title is 77 characters wide, like the horizontal runs of steps 30 and 50. With a border
// character on either side the box fills columns 2 to 80; another length would put the right edge
// out of line.
constexpr std::string_view title =
    "          C  E  N  T  R  E         O  F         G  R  A  V  I  T  Y          ";
constexpr std::string_view credit = "Dr. K. Teryl VANSO";
constexpr std::string_view key_prompt = "PRESS ANY KEY TO CONTINUE";
constexpr int box_top_left = 201, box_horizontal = 205, box_top_right = 187;
constexpr int box_vertical = 186, box_bottom_left = 200, box_bottom_right = 188;
constexpr int prompt_row = 23;

// A step without statements still gets its start check and keeps its place, so the ordinals of the
// steps after it do not shift.
flow empty(routine&) {
    return next_step;
}

flow draws(routine& r, int label) {
    r.draw(label);
    return next_step;
}

// Blanks columns 2 to 61 of the prompt row.
flow blank_prompt_row(routine& r) {
    // The longest prompt on this row, in step 610, has 52 characters and line_input adds a
    // question mark and a blank, so it ends in column 55 and six of the blanked columns are left
    // for the typed value.
    r.cursor(prompt_row, 2);
    r.print({blanks(60)});
    return next_step;
}

// A tractor length typed on its own row, then its pixel value.
flow dimension_input(routine& r, std::int32_t row, std::string_view prompt, float& length_mm,
                     float& length_px) {
    r.cursor(row, 5);
    r.line_input(prompt, length_mm);
    // Has to follow the input, since the pixels are worked out from the length just stored: 2400
    // mm gives 240.
    r.let(length_px, f::scaled_to_pixels(length_mm));
    return next_step;
}

// The row is not blanked here. Step 470 can reuse it after 440 because its prompt is 12 characters
// longer and covers the old one; a shorter prompt needs blank_prompt_row before it.
flow prompt_row_input(routine& r, std::string_view prompt, float& target) {
    r.cursor(prompt_row, 2);
    r.line_input(prompt, target);
    return next_step;
}

flow key_prompt_step(routine& r, std::int32_t column) {
    r.cursor(prompt_row, column);
    r.colour(4);
    r.print({lit(key_prompt)});
    r.colour(7);
    // The key lands in v.key_pressed, which the following step tests; if it is empty, control
    // comes back and the prompt is printed again.
    r.key_wait();
    return next_step;
}

// An echo line with a plain number: label, number item and unit in one print.
flow plain_echo(routine& r, std::int32_t row, std::string_view label, float value,
                std::string_view unit) {
    r.cursor(row, 65);
    r.print({lit(label), num(value), lit(unit)});
    return next_step;
}

// An echo line with a picture number: label, picture and unit as three statements.
flow picture_echo(routine& r, std::int32_t row, std::string_view label, std::string_view picture,
                  float value, std::string_view unit) {
    r.cursor(row, 65);
    r.print({lit(label)}, false);
    r.picture_print(picture, value);
    r.print({lit(unit)});
    return next_step;
}

// step::run is a plain function pointer, so the lambda can capture nothing; the macro writes the
// label into its body as a constant.
#define DRAW(label)                                                                                \
    step {                                                                                         \
        label, [](routine& r) { return draws(r, label); }                                          \
    }
#define EMPTY(label)                                                                               \
    step {                                                                                         \
        label, empty                                                                               \
    }

// The order matters twice: a step that returns next_step runs on into the one below it, and a
// step's position gives the ordinal passed to the checks. Labels must be unique, because index_of
// takes the first match.
const std::array steps{
    step{10,
         [](routine& r) {
             r.screen_mode(9);
             // Steps 20 to 60 are a subroutine called by step 70, so the run jumps over them.
             // Falling into them would bring step 60 to its return with an empty stack, which
             // raises an error.
             return r.jump(70);
         }},
    step{20,
         [](routine& r) {
             r.colour(15);
             r.clear();
             return next_step;
         }},
    step{30,
         [](routine& r) {
             r.cursor(1, 2);
             r.print({chr(box_top_left), rep(77, box_horizontal), chr(box_top_right)});
             return next_step;
         }},
    step{40,
         [](routine& r) {
             r.cursor(2, 2);
             r.print({chr(box_vertical), lit(title), chr(box_vertical)});
             return next_step;
         }},
    step{50,
         [](routine& r) {
             r.cursor(3, 2);
             r.print({chr(box_bottom_left), rep(77, box_horizontal), chr(box_bottom_right)});
             return next_step;
         }},
    step{60,
         [](routine& r) {
             // Written over the bottom border, in columns 33 to 50, so it has to come after step
             // 50.
             r.cursor(3, 33);
             r.print({lit(credit)});
             return r.return_from_call();
         }},
    step{70,
         [](routine& r) {
             r.clear();
             return r.call(20);
         }},
    step{80,
         [](routine& r) {
             r.let(r.v.ground_line_y, 270);
             r.empty_print();
             return next_step;
         }},
    step{90,
         [](routine& r) {
             r.cursor(10, 5);
             // This prompt and the next three are padded to 39 characters, so their colons line up
             // in column 43.
             r.line_input("                WEIGHT OF TRACTOR (kg):", r.v.tractor_weight);
             return next_step;
         }},
    step{100,
         [](routine& r) {
             return dimension_input(r, 11,
                                    "                       WHEEL BASE (mm):", r.v.wheel_base,
                                    r.v.wheel_base_px);
         }},
    step{110,
         [](routine& r) {
             return dimension_input(r, 12,
                                    "              HEIGHT AT REAR AXLE (mm):", r.v.rear_axle_height,
                                    r.v.rear_axle_height_px);
         }},
    step{120,
         [](routine& r) {
             return dimension_input(r, 13, "             HEIGHT AT FRONT AXLE (mm):",
                                    r.v.front_axle_height, r.v.front_axle_height_px);
         }},
    step{130,
         [](routine& r) {
             // Clears the four typed lines: counter values 1 to 4 plus 9 give rows 10 to 13, in
             // columns 2 to 71. That takes in column 65, so the echoes of steps 140 to 170 must
             // come later.
             if (r.loop_start(r.blank_rows, r.v.blank_row_counter, 1, 4, 1)) {
                 do {
                     const auto row = static_cast<std::int32_t>(screen::round_to_integer(
                         static_cast<long double>(r.v.blank_row_counter) + 9));
                     r.cursor(row, 2);
                     r.print({blanks(70)});
                 } while (r.loop_end(r.blank_rows, r.v.blank_row_counter, r.ordinal()));
             }
             return next_step;
         }},
    step{140,
         [](routine& r) {
             return picture_echo(r, 10, "W =", "#####.#", r.v.tractor_weight, " kg");
         }},
    step{150, [](routine& r) { return plain_echo(r, 11, "lh=", r.v.wheel_base, " mm"); }},
    step{160, [](routine& r) { return plain_echo(r, 12, "Rr=", r.v.rear_axle_height, " mm"); }},
    step{170, [](routine& r) { return plain_echo(r, 13, "Rf=", r.v.front_axle_height, " mm"); }},
    DRAW(180),
    step{190,
         [](routine& r) {
             // Step 200 is the loop body, run for 50, 60 and so on to 210, which makes 17 passes.
             // With no pass to make, control would skip the loop end as well and go to 220.
             return r.loop_start(r.lower_hatching, r.v.hatch_x, 50, 218, 10) ? next_step
                                                                             : flow{220};
         }},
    DRAW(200),
    step{210,
         [](routine& r) {
             // Goes back to the body, not to 190, which would set hatch_x to 50 again; the check
             // on the way carries the ordinal of 190.
             return r.loop_end(r.lower_hatching, r.v.hatch_x, r.ordinal_of(190)) ? flow{200}
                                                                                 : next_step;
         }},
    DRAW(220),
    step{230,
         [](routine& r) {
             // A counter equal to the limit still runs, so 220 to 600 by 10 makes 39 passes and
             // leaves 610 in hatch_x.
             return r.loop_start(r.upper_hatching, r.v.hatch_x, 220, 600, 10) ? next_step
                                                                              : flow{260};
         }},
    DRAW(240),
    step{250,
         [](routine& r) {
             return r.loop_end(r.upper_hatching, r.v.hatch_x, r.ordinal_of(230)) ? flow{240}
                                                                                 : next_step;
         }},
    step{260,
         [](routine& r) {
             r.let(r.v.rear_wheel_x, 150);
             r.let(r.v.rear_wheel_y, side_view::rear_wheel_y(r.v));
             return draws(r, 260);
         }},
    step{270,
         [](routine& r) {
             r.let(r.v.front_wheel_x, side_view::front_wheel_x(r.v));
             r.let(r.v.front_wheel_y, side_view::front_wheel_y(r.v));
             return draws(r, 270);
         }},
    EMPTY(280),
    step{290,
         [](routine& r) {
             r.let(r.v.front_wheel_radius_px, side_view::front_wheel_radius_px(r.v));
             return next_step;
         }},
    DRAW(300),
    DRAW(310),
    DRAW(320),
    EMPTY(330),
    DRAW(340),
    DRAW(350),
    DRAW(360),
    DRAW(370),
    DRAW(380),
    EMPTY(390),
    DRAW(400),
    DRAW(410),
    DRAW(420),
    DRAW(430),
    step{440,
         [](routine& r) {
             return prompt_row_input(r, "FORCE AT FRONT OF TRACTOR (kgf):", r.v.front_force);
         }},
    step{450,
         [](routine& r) { return picture_echo(r, 14, "Fh=", "####.#", r.v.front_force, " kgf"); }},
    DRAW(460),
    step{470,
         [](routine& r) {
             return prompt_row_input(
                 r, "DISTANCE FROM FH TO FRONT WHEEL CENTRE (mm):", r.v.front_force_distance);
         }},
    step{480, [](routine& r) { return plain_echo(r, 15, "Lf=", r.v.front_force_distance, " mm"); }},
    EMPTY(490),
    DRAW(500),
    DRAW(510),
    DRAW(520),
    EMPTY(530),
    DRAW(540),
    DRAW(550),
    DRAW(560),
    EMPTY(570),
    DRAW(580),
    DRAW(590),
    step{600, blank_prompt_row},
    step{610,
         [](routine& r) {
             return prompt_row_input(r, "HEIGHT AT FRONT WHEEL CENTRE WHEN FRONT LIFTED (mm):",
                                     r.v.lifted_front_height);
         }},
    step{620, [](routine& r) { return plain_echo(r, 16, "H =", r.v.lifted_front_height, " mm"); }},
    EMPTY(630),
    DRAW(640),
    DRAW(650),
    DRAW(660),
    DRAW(670),
    step{680, blank_prompt_row},
    step{690,
         [](routine& r) {
             return prompt_row_input(r, "FRONT LIFTED FORCE (kgf):", r.v.lifted_front_force);
         }},
    step{700,
         [](routine& r) {
             return picture_echo(r, 17, "Fi=", "####.#", r.v.lifted_front_force, " kgf");
         }},
    step{710, blank_prompt_row},
    step{800,
         [](routine& r) {
             // With 3000 kg, a wheel base of 2400 mm and 1035 kgf at 500 mm this is 1035 * 2900 /
             // 3000 = 1000.5 mm.
             r.let(r.v.cg_distance, f::cg_distance(r.v));
             return next_step;
         }},
    step{810,
         [](routine& r) {
             // For axle heights of 1000 and 300 mm and a wheel base of 2400 mm the angle is
             // atan(700 / 2400), about 0.284. A lifted height of 1500 mm gives the ratio 500 /
             // 2500 = 0.2, where 2500 is the root of 2400 squared plus 700 squared.
             r.let(r.v.axle_line_angle, f::axle_line_angle(r.v));
             r.let(r.v.lift_ratio, f::lift_ratio(r.rt, r.v));
             return next_step;
         }},
    step{820,
         [](routine& r) {
             r.let(r.v.tilt_angle, f::tilt_angle(r.v));
             return next_step;
         }},
    step{830,
         [](routine& r) {
             // Reads the tilt angle and the lift ratio, and its result goes into the height in
             // step 840, so steps 810 to 840 must keep this order.
             r.let(r.v.lifted_cg_distance, f::lifted_cg_distance(r.v));
             return next_step;
         }},
    step{840,
         [](routine& r) {
             r.let(r.v.cg_height, f::cg_height(r.v));
             return next_step;
         }},
    step{850,
         [](routine& r) {
             // Just the printed number is rounded down: 1000.5 shows as 1000, and -0.5 would show
             // as -1, while v.cg_distance keeps its fraction.
             return plain_echo(r, 18, "a =", f::rounded_down(r.v.cg_distance), " mm");
         }},
    step{
        860,
        [](routine& r) { return plain_echo(r, 19, "h =", f::rounded_down(r.v.cg_height), " mm"); }},
    DRAW(870),
    DRAW(875),
    DRAW(880),
    DRAW(890),
    DRAW(895),
    DRAW(900),
    DRAW(910),
    step{1000, [](routine& r) { return key_prompt_step(r, 2); }},
    step{1010, [](routine& r) { return r.test_key_empty(1000); }},
    step{1020,
         [](routine& r) {
             return prompt_row_input(
                 r, "HITCH POINT DISTANCE FROM REAR WHEEL CENTRE (mm):", r.v.hitch_distance);
         }},
    step{1025, blank_prompt_row},
    step{1030,
         [](routine& r) {
             return prompt_row_input(r, "IMPLEMENT WEIGHT (Kg):", r.v.implement_weight);
         }},
    step{1035, blank_prompt_row},
    step{1040,
         [](routine& r) {
             // Stored first because balance_weight reads cg_distance_whole: it works with 1000
             // where cg_distance is 1000.5.
             r.let(r.v.cg_distance_whole, f::rounded_down(r.v.cg_distance));
             r.let(r.v.balance_weight, f::balance_weight(r.v));
             return next_step;
         }},
    step{1045, blank_prompt_row},
    step{1050,
         [](routine& r) {
             // The result stays on the prompt row while step 2000 waits; the key prompt there
             // starts at column 50, to the right of it.
             r.cursor(prompt_row, 2);
             r.print({lit("BALANCE WEIGHT=")}, false);
             r.picture_print("####.#", r.v.balance_weight);
             r.print({lit(" kg")});
             return next_step;
         }},
    step{2000, [](routine& r) { return key_prompt_step(r, 50); }},
    step{2010, [](routine& r) { return r.test_key_empty(2000); }},
    step{2100, [](routine& r) -> flow { screen::end_program(r.rt); }},
};

#undef DRAW
#undef EMPTY

// Ordinals run from 1 to 97; a step added or dropped by accident stops the build here.
static_assert(steps.size() == 97);

} // namespace

std::span<const step> step_list() {
    return steps;
}

void calculator_main(screen::runtime& rt, hooks h) {
    // Comes before the first step, since the formulas count on the 64-bit significand of long
    // double.
    screen::set_extended_precision();
    screen::install_fpe_handler(rt);
    routine r(rt, std::move(h));
    r.run(step_list());
}

} // namespace calculator
