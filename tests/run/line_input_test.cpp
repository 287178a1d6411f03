// Typing a value: what the page shows while a line is edited, and what the variable holds.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/font.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using headless::cell_char;
using headless::row_text;
using screen::screen_page;

// Colour numbers as the page stores them per pixel. The cursor is white at the dimension and
// lift-test prompts and light grey at the prompt after the key press.
constexpr std::uint8_t white = 15;
constexpr std::uint8_t light_grey = 7;

// Answers to the four dimension prompts of rows 10 to 13.
const std::string dimensions = "3000\r2500\r1200\r800\r";
// Answers to the four lift-test prompts of row 23.
const std::string lift_test = "500\r600\r400\r300\r";

// The page with the input cursor taken off the cell again.
screen_page without_cursor(const screen_page& page, int row, int column, std::uint8_t colour) {
    // The cursor is an exclusive-or of the colour over the whole cell, so applying the same colour
    // again restores it. With white, ink 15 became 0 and paper 0 became 15; a second pass swaps
    // them back.
    screen_page copy = page;
    for (int y = 0; y < screen::cell_height; ++y)
        for (int x = 0; x < screen::cell_width; ++x)
            copy.at((column - 1) * screen::cell_width + x, (row - 1) * screen::cell_height + y) ^=
                colour;
    return copy;
}

// A cursor on a blank black cell shows as a full block, since 0 xor 15 is 15. The tests use this
// to find the cursor where no character stands under it.
bool solid_cell(const screen_page& page, int row, int column, std::uint8_t colour) {
    for (int y = 0; y < screen::cell_height; ++y)
        for (int x = 0; x < screen::cell_width; ++x)
            if (page.at((column - 1) * screen::cell_width + x,
                        (row - 1) * screen::cell_height + y) != colour)
                return false;
    return true;
}

// The cell shows the glyph with its ink and paper exchanged: the cursor over a character.
bool cursor_over(const screen_page& page, int row, int column, char c, std::uint8_t colour) {
    // The glyph can be matched once the exchange is undone; the ink is then compared too, so a
    // character in another colour does not pass.
    const screen_page bare = without_cursor(page, row, column, colour);
    return cell_char(bare, row, column) == c && headless::cell_colour(bare, row, column) == colour;
}

// Equal pixels are not enough: with column 80 filled, the pending wrap decides where the next
// character lands, so the cursor state must match as well.
bool same_page(const screen_page& a, const screen_page& b) {
    return a.pixels == b.pixels && a.cursor_row == b.cursor_row &&
           a.cursor_column == b.cursor_column && a.pending_wrap == b.pending_wrap;
}

// Pixel rows of one text row.
std::vector<std::uint8_t> text_row_pixels(const screen_page& page, int row) {
    // Text rows count from 1 and pixel rows from 0, so row 1 starts at offset 0 and row 24 at 23 *
    // 14 * 640 = 206080. The row must lie within 1 to 25, or the iterators leave the buffer.
    const auto first =
        page.pixels.begin() + std::ptrdiff_t{(row - 1) * screen::cell_height} * page.width;
    return {first, first + std::ptrdiff_t{screen::cell_height} * page.width};
}

// What the routine holds when a step begins.
struct seen_at_step {
    // No test expects -1, and cursor positions count from 1, so a hook that was not called fails
    // the checks instead of passing by chance.
    float value = -1;
    int cursor_row = 0, cursor_column = 0;
    std::optional<screen_page> page;
};

// The first answer starts in column 46, so 35 characters fill columns 46 to 80 exactly.
TEST(LineInput, The35thCharacterWaitsInColumn80AndThe36thStartsTheNextRow) {
    headless::run run;
    run.type(std::string(35, '7'));
    run.snapshot();
    run.type("7");
    run.snapshot();
    // Keys, snapshots and the stop are queued before the start. Each snapshot shows the page once
    // the keys queued ahead of it have been handled.
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 2u);
    const screen_page& at_35 = run.platform.snapshots[0];
    const screen_page& at_36 = run.platform.snapshots[1];

    // Text offsets count from 0, so offset 45 is column 46. Column 80 is left out here because the
    // cursor inverts it; the next check covers it.
    EXPECT_EQ(row_text(at_35, 10).substr(45, 34), std::string(34, '7'));
    EXPECT_TRUE(cursor_over(at_35, 10, 80, '7', white)) << "the cursor covers the 35th character";
    EXPECT_EQ(at_35.pending_wrap, 1);
    EXPECT_EQ(row_text(at_35, 11), std::string(80, ' '));

    EXPECT_EQ(row_text(at_36, 10).substr(45), std::string(35, '7'));
    EXPECT_EQ(cell_char(at_36, 11, 1), '7');
    EXPECT_TRUE(solid_cell(at_36, 11, 2, white));
    EXPECT_EQ(at_36.pending_wrap, 0);
    headless::keep_page_if_failed(at_35);
}

TEST(LineInput, EnterMakesOneLineEndAfterColumn80AndOnAnEmptyLine) {
    headless::run run;
    seen_at_step at_100, at_110;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        // Label 100 is reached when the first answer has been stored and label 110 when the second
        // has, so each label reads its own variable.
        seen_at_step* seen = label == 100 ? &at_100 : label == 110 ? &at_110 : nullptr;
        if (!seen) return;
        seen->value = label == 100 ? r.v.tractor_weight : r.v.wheel_base;
        seen->cursor_row = r.rt.page.cursor_row;
        seen->cursor_column = r.rt.page.cursor_column;
    };
    // Enter arrives while the wrap is pending. Wrap and line end together must move the cursor
    // down one row, to row 11 and not row 12.
    run.type(std::string(35, '1') + "\r");
    run.type("\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    EXPECT_EQ(at_100.cursor_row, 11);
    EXPECT_EQ(at_100.cursor_column, 1);
    // A float cannot hold 35 digits exactly, so the expected value is rounded from the same text.
    EXPECT_EQ(at_100.value, std::strtof(std::string(35, '1').c_str(), nullptr));
    EXPECT_EQ(at_110.cursor_row, 12);
    EXPECT_EQ(at_110.cursor_column, 1);
    EXPECT_EQ(at_110.value, 0.0f);
    // Minus zero compares equal to zero, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(at_110.value));
}

TEST(LineInput, BackspaceBringsBackWhatTheCellShowedWhenTheLineBegan) {
    headless::run run;
    // A first lift-test answer long enough to reach past the second prompt's "? ".
    run.type(dimensions + "1234567890123456\r");
    run.snapshot();
    run.type("98");
    run.snapshot();
    run.type("\b\b");
    run.snapshot();
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 3u);
    const screen_page& begun = run.platform.snapshots[0];
    const screen_page& typed = run.platform.snapshots[1];
    const screen_page& erased = run.platform.snapshots[2];

    EXPECT_EQ(row_text(begun, 23).substr(1, 46), "DISTANCE FROM FH TO FRONT WHEEL CENTRE (mm):? ");
    // The first answer begins in column 36 and runs to column 51. The second prompt overwrites the
    // row up to column 47, which leaves "3456" in columns 48 to 51.
    EXPECT_TRUE(cursor_over(begun, 23, 48, '3', white)) << "leftover of the first answer";
    EXPECT_EQ(row_text(begun, 23).substr(48, 3), "456");
    EXPECT_EQ(row_text(typed, 23).substr(47, 2), "98");
    EXPECT_TRUE(cursor_over(typed, 23, 50, '5', white));
    // The two Backspaces must bring back the leftover "34", not blanks, and put the cursor back on
    // column 48.
    EXPECT_TRUE(same_page(erased, begun)) << "Backspace did not restore the page";
    headless::keep_page_if_failed(erased);
}

TEST(LineInput, EditedLineHoldsTheEditedValue) {
    headless::run run;
    seen_at_step at_100;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        if (label != 100) return;
        at_100.value = r.v.tractor_weight;
        // The page is copied at the label because later steps go on drawing on it.
        at_100.page = r.rt.page;
    };
    run.type("125\b0\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    EXPECT_EQ(at_100.value, 120.0f);
    ASSERT_TRUE(at_100.page);
    // The blank after "120" shows that Enter took the cursor off the cell.
    EXPECT_EQ(row_text(*at_100.page, 10).substr(45, 4), "120 ");
}

TEST(LineInput, RefusedKeysLeaveThePageAsItWasAndTheNextKeyLandsInItsPlace) {
    headless::run run;
    seen_at_step at_100;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        if (label == 100) at_100.value = r.v.tractor_weight;
    };
    run.type(std::string(34, '1')); // up to column 79
    run.snapshot();
    run.type("x");
    run.snapshot();
    run.type("1"); // column 80, wrap pending
    run.snapshot();
    run.type("x");
    run.snapshot();
    run.type(".");
    run.snapshot();
    run.type("\x1b");
    run.snapshot();
    run.type("5\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 6u);
    // The six pictures in order: 34 digits, refused x, 35th digit, refused x, accepted point,
    // refused Esc.
    const auto& s = run.platform.snapshots;

    EXPECT_TRUE(solid_cell(s[0], 10, 80, white));
    EXPECT_TRUE(same_page(s[1], s[0])) << "refused at column 80";
    EXPECT_TRUE(cursor_over(s[2], 10, 80, '1', white));
    EXPECT_EQ(s[2].pending_wrap, 1);
    EXPECT_TRUE(same_page(s[3], s[2])) << "refused with the wrap pending";
    EXPECT_EQ(row_text(s[3], 11), std::string(80, ' ')) << "nothing left on the next row";
    EXPECT_EQ(cell_char(s[4], 11, 1), '.');
    EXPECT_EQ(cell_char(s[4], 10, 80), '1');
    EXPECT_TRUE(solid_cell(s[4], 11, 2, white));
    EXPECT_TRUE(same_page(s[5], s[4])) << "Esc is refused, not taken as clearing or ending";
    // The point and the 5 follow the 35 digits directly, so the refused keys left nothing in the
    // text that is converted.
    EXPECT_EQ(at_100.value, std::strtof((std::string(35, '1') + ".5").c_str(), nullptr));
    headless::keep_page_if_failed(s[3]);
}

TEST(LineInput, ALongRow23AnswerScrollsRowsOneTo24AtEnter) {
    headless::run run;
    std::optional<screen_page> after_enter;
    float front_force = -1;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        // At label 450 the first lift-test answer is already in front_force.
        if (label != 450) return;
        after_enter = r.rt.page;
        front_force = r.v.front_force;
    };
    // Three characters and 43 zeros make 46, one more than fits on row 23. The value is a negative
    // zero, which must be stored as plain zero.
    const std::string answer = "-0." + std::string(43, '0');
    run.type(dimensions + answer);
    run.snapshot();
    run.type("\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    ASSERT_TRUE(after_enter);
    // 45 characters fill columns 36 to 80, the 46th stands in column 1 of row 24.
    const screen_page before = without_cursor(run.platform.snapshots[0], 24, 2, white);
    EXPECT_EQ(row_text(before, 23).substr(35), answer.substr(0, 45));
    EXPECT_EQ(cell_char(before, 24, 1), '0');

    // Enter on row 24 moves rows 2 to 24 up by one. The cursor had to be removed from the earlier
    // picture first, or its block would spoil the comparison for row 23.
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(text_row_pixels(*after_enter, row), text_row_pixels(before, row + 1)) << row;
    EXPECT_EQ(text_row_pixels(*after_enter, 24), std::vector<std::uint8_t>(640 * 14, 0));
    // Row 25 lies outside the scrolled area and keeps its pixels.
    EXPECT_EQ(text_row_pixels(*after_enter, 25), text_row_pixels(before, 25));
    EXPECT_EQ(after_enter->cursor_row, 24);
    EXPECT_EQ(after_enter->cursor_column, 1);
    EXPECT_EQ(front_force, 0.0f);
    EXPECT_FALSE(std::signbit(front_force));
    headless::keep_page_if_failed(*after_enter);
}

TEST(LineInput, TabTriesBlanksThatAreAllRefused) {
    headless::run run;
    run.snapshot();
    run.type("\t");
    run.snapshot();
    run.type("123");
    run.snapshot();
    run.type("\t");
    run.snapshot();
    run.type("4");
    run.snapshot();
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 5u);
    const auto& s = run.platform.snapshots;
    EXPECT_TRUE(solid_cell(s[0], 10, 46, white));
    EXPECT_TRUE(same_page(s[1], s[0])) << "Tab on an empty line";
    EXPECT_TRUE(same_page(s[3], s[2])) << "Tab after three characters";
    // The 4 stands directly after the 3, so Tab left no gap behind.
    EXPECT_EQ(row_text(s[4], 10).substr(45, 4), "1234");
    EXPECT_TRUE(solid_cell(s[4], 10, 50, white));
}

TEST(LineInput, ExtendedKeysBellAndControlCodesChangeNothing) {
    headless::run run;
    float value = -1;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        if (label == 100) value = r.v.tractor_weight;
    };
    run.type("1");
    run.snapshot();
    for (std::uint8_t scan : {0x4B, 0x4D, 0x48, 0x53, 0x52, 0x3B, 0x47})
        run.key(0, scan); // arrows, Delete, Insert, F1, Home
    run.snapshot();
    // The page comparison includes the cursor position, so a code that merely moved the cursor
    // would also fail.
    run.type("\n\v\f\x1c\x1d\x1e\x1f");
    run.snapshot();
    run.type("\a");
    run.snapshot();
    run.type("2\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 4u);
    const auto& s = run.platform.snapshots;
    EXPECT_TRUE(solid_cell(s[0], 10, 47, white));
    EXPECT_TRUE(same_page(s[1], s[0])) << "extended keys";
    EXPECT_TRUE(same_page(s[2], s[0])) << "control codes";
    EXPECT_TRUE(same_page(s[3], s[0])) << "Bell";
    EXPECT_EQ(value, 12.0f);
}

TEST(LineInput, CursorTakesTheCurrentColour) {
    headless::run run;
    // The k answers the key prompt that follows the lift test; the hitch prompt comes after it.
    run.type(dimensions + lift_test + "k");
    run.snapshot();
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen_page& page = run.platform.snapshots[0];
    EXPECT_EQ(row_text(page, 23).substr(1, 51),
              "HITCH POINT DISTANCE FROM REAR WHEEL CENTRE (mm):? ");
    // The prompt's 51 characters occupy columns 2 to 52, which puts the cursor in column 53.
    EXPECT_TRUE(solid_cell(page, 23, 53, light_grey));
    headless::keep_page_if_failed(page);
}

TEST(LineInput, AStopWhileTypingReturnsAtOnceWithoutALineEnd) {
    headless::run run;
    std::vector<std::uint32_t> checks;
    run.rt.on_statement_check = [&](std::uint32_t ordinal) { checks.push_back(ordinal); };
    // The second answer has no Enter, so the stop arrives in the middle of the line.
    run.type("3000\r12");
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    const screen_page& page = run.rt.page;
    EXPECT_EQ(row_text(page, 11).substr(45, 2), "12");
    EXPECT_TRUE(solid_cell(page, 11, 48, white)) << "the cursor stays drawn";
    EXPECT_EQ(page.cursor_row, 11);
    EXPECT_EQ(page.cursor_column, 48);
    // The list is empty although the first answer was completed, so no check is reported between
    // the two answers either.
    EXPECT_TRUE(checks.empty()) << "parked before the statement's end check";
}

TEST(LineInput, KeysTypedBeforeThePromptAreTheLinesFirstKeys) {
    headless::run run;
    float value = -1;
    std::optional<screen_page> at_100;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        if (label != 100) return;
        value = r.v.tractor_weight;
        at_100 = r.rt.page;
    };
    // The ring holds fifteen keys, so the final 6 is lost. Enter is queued separately and arrives
    // once the line is being read.
    run.type_ahead("1234567890123456"); // the sixteenth finds the ring full
    run.type("\r");
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    EXPECT_EQ(value, 123456789012345.0f);
    ASSERT_TRUE(at_100);
    // Fifteen digits fill columns 46 to 60; the blank in column 61 shows that the sixteenth was
    // not echoed.
    EXPECT_EQ(row_text(*at_100, 10).substr(45, 16), "123456789012345 ");
}

} // namespace
