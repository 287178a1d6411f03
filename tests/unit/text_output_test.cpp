// Text output on the mode 9 page: which cells change, where the cursor goes, what fails.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/errors.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using headless::row_text;
using screen::text;

// Goes with every at() call as the last argument of locate_cursor, because at() supplies both a
// row and a column.
constexpr std::uint32_t row_and_column = 3;

// Each test gets its own runtime with a mode 9 page set up before it, so cursor, colours, viewport
// and any pending error start afresh and tests may run in any order.
class TextOutput : public ::testing::Test {
  protected:
    void SetUp() override { screen::set_screen_mode(rt, 9, 1); }
    void TearDown() override { headless::keep_page_if_failed(rt.page); }

    void at(int row, int column) { screen::locate_cursor(rt, row, column, row_and_column); }
    std::pair<int, int> cursor() const { return {rt.page.cursor_row, rt.page.cursor_column}; }
    // Marks every pixel of a text row with a colour so moves and clears can be seen.
    void paint_row(int row, std::uint8_t colour) {
        // Text rows count from 1 and are 14 pixels high, so row 6 covers y 70 to 83, and 25 rows
        // fill the 350 pixel lines.
        for (int y = (row - 1) * 14; y < row * 14; ++y)
            for (int x = 0; x < 640; ++x)
                rt.page.at(x, y) = colour;
    }
    // Gives a colour only when all 640 x 14 pixels of the row agree, and -1 otherwise. It
    // therefore suits painted or blank rows; a row with visible text yields -1.
    int row_colour(int row) const {
        const std::uint8_t first = rt.page.at(0, (row - 1) * 14);
        for (int y = (row - 1) * 14; y < row * 14; ++y)
            for (int x = 0; x < 640; ++x)
                if (rt.page.at(x, y) != first) return -1;
        return first;
    }

    // Must stay declared before rt, which is constructed from it; members are built in declaration
    // order and destroyed in reverse.
    headless::scripted_platform platform;
    screen::runtime rt{platform};
};

TEST_F(TextOutput, FreshPageIsBlankWithDefaults) {
    EXPECT_EQ(rt.page.mode, 9);
    EXPECT_EQ(rt.page.width, 640);
    EXPECT_EQ(rt.page.height, 350);
    EXPECT_EQ(rt.page.foreground, 15u);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    // The scrolling area is rows 1 to 24 by default, so row 25 lies outside it. The scrolling
    // tests below depend on this.
    EXPECT_EQ(rt.page.viewport_bottom, 24);
    EXPECT_EQ(rt.page.graphics_cursor.x, 320.0f);
    EXPECT_EQ(rt.page.graphics_cursor.y, 175.0f);
    // Entries are 0xAARRGGBB with full alpha. Entry 6 is AA5500, not the AAAA00 that the pattern
    // of its neighbours would suggest.
    const std::uint32_t expected[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA,
                                        0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
                                        0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                        0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rt.page.palette[i], expected[i]) << i;
}

TEST_F(TextOutput, FitTestWrapsOnlyAnItemThatWouldPassColumn80) {
    struct case_ {
        int column;
        std::size_t length;
        bool wraps;
    };
    // An item wraps when column + length - 1 exceeds 80: from column 70, 11 characters end at 80
    // and stay, while 12 would end at 81 and wrap. Column 1 is exempt, since a new row would offer
    // no more room, and an empty item stays put.
    const case_ cases[] = {{70, 11, false},
                           {70, 12, true},
                           {2, 79, false},
                           {2, 80, true},
                           {1, 200, false} /* column 1 never wraps */,
                           {80, 1, false},
                           {80, 2, true},
                           {50, 0, false}};
    for (const case_& c : cases) {
        at(5, c.column);
        screen::wrap_before_print(rt, text(c.length, 'x'));
        if (c.wraps) {
            EXPECT_EQ(cursor(), std::make_pair(6, 1)) << c.column << " " << c.length;
        } else {
            EXPECT_EQ(cursor(), std::make_pair(5, c.column)) << c.column << " " << c.length;
        }
    }
}

TEST_F(TextOutput, LastCharacterInColumn80HoldsTheCursorWithAPendingWrap) {
    at(4, 78);
    screen::print_text(rt, "abc", false);
    // The three characters fill columns 78 to 80. The cursor stays on the last one instead of
    // moving to row 5, and pending_wrap records that the move is still owed.
    EXPECT_EQ(cursor(), std::make_pair(4, 80));
    EXPECT_EQ(rt.page.pending_wrap, 1);
    EXPECT_EQ(row_text(rt.page, 4).substr(77), "abc");

    // The fit test does nothing while a wrap is pending; the next text starts the next row.
    screen::wrap_before_print(rt, "defghijk");
    // Without the pending wrap, eight characters from column 80 would have sent the cursor to (5,
    // 1).
    EXPECT_EQ(cursor(), std::make_pair(4, 80));
    screen::print_text(rt, "d", false);
    EXPECT_EQ(row_text(rt.page, 5)[0], 'd');
    EXPECT_EQ(cursor(), std::make_pair(5, 2));
}

TEST_F(TextOutput, EmptyPrintWithNewlineAfterAHeldCursorMakesOneNewline) {
    at(1, 78);
    screen::print_text(rt, "abc", false);
    screen::print_text(rt, {}, false); // leaves the wrap pending
    EXPECT_EQ(rt.page.pending_wrap, 1);
    screen::print_text(rt, {}, true);
    // The owed wrap and the requested newline merge into one move. Carrying out both would end on
    // row 3 and leave a blank row between the texts.
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
    EXPECT_EQ(rt.page.pending_wrap, 0);
}

TEST_F(TextOutput, TextEndingInColumn80PrintedWithNewlineEndsOnTheNextRow) {
    at(7, 78);
    screen::print_text(rt, "abc", true);
    // The same merging happens within a single call: the cursor ends on row 8, not on row 9.
    EXPECT_EQ(cursor(), std::make_pair(8, 1));
    EXPECT_EQ(rt.page.pending_wrap, 0);
}

TEST_F(TextOutput, PlacingTheCursorCancelsAPendingWrap) {
    at(3, 80);
    screen::print_text(rt, "z", false);
    ASSERT_EQ(rt.page.pending_wrap, 1);
    // A pending wrap belongs to the position where the text ended, so placing the cursor has to
    // drop it. Otherwise the "y" would start row 4 instead of landing in column 10 of row 3.
    at(3, 10);
    EXPECT_EQ(rt.page.pending_wrap, 0);
    screen::print_text(rt, "y", false);
    EXPECT_EQ(row_text(rt.page, 3)[9], 'y');
}

TEST_F(TextOutput, ItemLongerThanTheRowBreaksInsideItself) {
    at(9, 75);
    // print_text does not run the fit test itself: ten characters from column 75 would end at 84,
    // yet they are split, six in columns 75 to 80 and four on row 10. A caller that wants the item
    // kept whole calls wrap_before_print first.
    screen::print_text(rt, "0123456789", false);
    EXPECT_EQ(row_text(rt.page, 9).substr(74), "012345");
    EXPECT_EQ(row_text(rt.page, 10).substr(0, 5), "6789 ");
    EXPECT_EQ(cursor(), std::make_pair(10, 5));
}

TEST_F(TextOutput, EveryPixelOfAPrintedCellIsWritten) {
    paint_row(6, 3);
    at(6, 10);
    screen::print_text(rt, " A", false);
    // Row 6, column 10 is the cell at x 72 to 79, y 70 to 83. Its space must replace colour 3 with
    // 0, which is what lets printed blanks erase older content.
    for (int y = 70; y < 84; ++y)
        for (int x = 72; x < 80; ++x)
            EXPECT_EQ(rt.page.at(x, y), 0) << x << "," << y;
    EXPECT_EQ(headless::cell_char(rt.page, 6, 11), 'A');
    EXPECT_EQ(headless::cell_colour(rt.page, 6, 11), 15);
    EXPECT_EQ(rt.page.at(71, 70), 3); // the cell before is untouched
    EXPECT_EQ(rt.page.at(88, 70), 3); // and the one after
}

TEST_F(TextOutput, NewlineOnRow24ScrollsRowsOneTo24AndLeavesRow25) {
    // Neighbouring rows get different colours, so a shift by one row shows up in each of them.
    // After the scroll row 23 holds 24 % 16 = 8, and row 25 keeps its 9.
    for (int row = 1; row <= 25; ++row)
        paint_row(row, static_cast<std::uint8_t>(row % 16));
    at(24, 5);
    screen::new_line(rt);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(row_colour(row), (row + 1) % 16) << row;
    EXPECT_EQ(row_colour(24), 0);
    EXPECT_EQ(row_colour(25), 25 % 16);
}

TEST_F(TextOutput, NewlineOnRow25ScrollsTheViewportAndLandsOnRow24) {
    for (int row = 1; row <= 25; ++row)
        paint_row(row, static_cast<std::uint8_t>(row % 16));
    // Row 25 is below the viewport, so there is no next row to move to. The newline scrolls rows 1
    // to 24 and brings the cursor back inside, on row 24.
    at(25, 1);
    screen::print_text(rt, {}, true);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(row_colour(1), 2);
    EXPECT_EQ(row_colour(24), 0);
    EXPECT_EQ(row_colour(25), 25 % 16);
}

TEST_F(TextOutput, OneRowViewportOfRow25ClearsThatRowOnly) {
    paint_row(24, 5);
    paint_row(25, 6);
    // With top and bottom both 25, scrolling has no other row to take content from, so a newline
    // just blanks row 25. Row 24 is painted to show that nothing leaks out of the viewport.
    screen::set_text_viewport(rt, 25, 25, 3);
    screen::print_text(rt, {}, true);
    EXPECT_EQ(row_colour(25), 0);
    EXPECT_EQ(row_colour(24), 5);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
    screen::print_text(rt, "Press any key to continue", false);
    EXPECT_EQ(row_text(rt.page, 25).substr(0, 26), "Press any key to continue ");
}

TEST_F(TextOutput, BellPausesAndPaintsNothing) {
    at(2, 2);
    const auto before = std::chrono::steady_clock::now();
    screen::print_text(rt, "\a", false);
    // print_text blocks its caller for the length of the bell. Only a lower bound is checked,
    // because a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    EXPECT_EQ(cursor(), std::make_pair(2, 2));
    EXPECT_EQ(row_text(rt.page, 2), std::string(80, ' '));
}

TEST_F(TextOutput, CarriageReturnAndLineFeedStartANewRow) {
    at(2, 5);
    // Either character alone moves to column 1 of the next row. A carriage return does not go back
    // over the same row, which skip_columns relies on when it returns a leading "\r".
    screen::print_text(rt, "a\rb\nc", false);
    EXPECT_EQ(row_text(rt.page, 2)[4], 'a');
    EXPECT_EQ(row_text(rt.page, 3)[0], 'b');
    EXPECT_EQ(row_text(rt.page, 4)[0], 'c');
}

TEST_F(TextOutput, SecondModeNineChangesNothing) {
    at(5, 5);
    screen::print_text(rt, "keep", false);
    screen::set_text_colour(rt, 4, 0, 0, 3);
    // Asking for the mode already in force must not rebuild the page: a rebuild would lose the
    // text, put the colour back to 15 and send the cursor to (1, 1).
    screen::set_screen_mode(rt, 9, 1);
    EXPECT_EQ(row_text(rt.page, 5).substr(4, 4), "keep");
    EXPECT_EQ(rt.page.foreground, 4u);
    EXPECT_EQ(cursor(), std::make_pair(5, 9));
}

TEST_F(TextOutput, BackgroundArgumentRecoloursPaletteEntryZero) {
    screen::set_text_colour(rt, 15, 1, 0, 3);
    // Colour 1's value is copied into entry 0 while the background index stays 0, so pixels
    // already holding 0 change colour without being redrawn.
    EXPECT_EQ(rt.page.palette[0], 0xFF0000AAu);
    EXPECT_EQ(rt.page.background_index, 0u);
}

TEST_F(TextOutput, ClearScreenBlanksThePageAndHomesTheCursor) {
    paint_row(12, 9);
    rt.page.graphics_cursor = {1, 2};
    at(12, 40);
    screen::clear_screen(rt, 0, 0, 0);
    EXPECT_EQ(row_colour(12), 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    // The graphics cursor returns to the page centre too, not only the text cursor to its corner.
    EXPECT_EQ(rt.page.graphics_cursor.x, 320.0f);
}

TEST_F(TextOutput, TextPiecesForPrintItems) {
    at(10, 2);
    EXPECT_EQ(screen::skip_columns(rt, 70), text(70, ' '));
    EXPECT_EQ(screen::skip_columns(rt, -5), text());
    at(10, 30);
    // Column 30 plus 70 is 100, which is 20 after taking off a row of 80. The result is a return
    // and 19 blanks, leaving the next item at column 20. From column 2 the sum is 72, so blanks
    // alone are enough.
    EXPECT_EQ(screen::skip_columns(rt, 70), "\r" + text(19, ' '));
    EXPECT_EQ(screen::repeat_char(77, 205), text(77, '\xCD'));
    // repeat_char keeps only the low byte of the code: 461 - 256 = 205, or 0xCD. char_to_string
    // differs, refusing 256 with error 5.
    EXPECT_EQ(screen::repeat_char(3, 461), "\xCD\xCD\xCD");
    EXPECT_EQ(screen::repeat_char(0, 205), text());
    EXPECT_EQ(screen::repeat_char(-1, 205), text());
    EXPECT_EQ(screen::char_to_string(rt, 201), "\xC9");
    EXPECT_EQ(rt.pending_error.load(), 0u);
}

// Each failing call records its error and changes nothing.
TEST_F(TextOutput, OutOfRangeArgumentsRaiseTheirErrors) {
    struct case_ {
        const char* what;
        std::function<void(screen::runtime&)> call;
        std::uint32_t error;
    };
    // Bad values give error 5, while skips of 40000 and -40000, both beyond a signed 16-bit
    // integer, give 7. A small negative skip such as -5 is no error. The border case fails through
    // its last argument, 7 where accepted calls pass 3.
    const case_ cases[] = {
        {"mode 3", [](auto& r) { screen::set_screen_mode(r, 3, 1); }, 5},
        {"mode 14", [](auto& r) { screen::set_screen_mode(r, 14, 1); }, 5},
        {"colour 16", [](auto& r) { screen::set_text_colour(r, 16, 0, 0, 3); }, 5},
        {"background 64", [](auto& r) { screen::set_text_colour(r, 15, 64, 0, 3); }, 5},
        {"border", [](auto& r) { screen::set_text_colour(r, 15, 0, 0, 7); }, 5},
        {"negative colour", [](auto& r) { screen::set_text_colour(r, -1u, 0, 0, 3); }, 5},
        {"row 26", [](auto& r) { screen::locate_cursor(r, 26, 1, 3); }, 5},
        {"row 0", [](auto& r) { screen::locate_cursor(r, 0, 1, 3); }, 5},
        {"column 0", [](auto& r) { screen::locate_cursor(r, 10, 0, 3); }, 5},
        {"column 81", [](auto& r) { screen::locate_cursor(r, 10, 81, 3); }, 5},
        {"skip 40000", [](auto& r) { EXPECT_EQ(screen::skip_columns(r, 40000), ""); }, 7},
        {"skip -40000", [](auto& r) { EXPECT_EQ(screen::skip_columns(r, -40000), ""); }, 7},
        {"code 256", [](auto& r) { EXPECT_EQ(screen::char_to_string(r, 256), ""); }, 5},
        {"code -1", [](auto& r) { EXPECT_EQ(screen::char_to_string(r, -1), ""); }, 5},
        {"viewport 0..5", [](auto& r) { screen::set_text_viewport(r, 0, 5, 3); }, 5},
        {"viewport 6..5", [](auto& r) { screen::set_text_viewport(r, 6, 5, 3); }, 5},
        {"viewport 5..26", [](auto& r) { screen::set_text_viewport(r, 5, 26, 3); }, 5},
    };
    for (const case_& c : cases) {
        at(7, 7);
        const auto palette = rt.page.palette;
        c.call(rt);
        EXPECT_EQ(rt.pending_error.load(), c.error) << c.what;
        EXPECT_EQ(rt.check_flag.load(), 1u) << c.what;
        EXPECT_EQ(cursor(), std::make_pair(7, 7)) << c.what;
        EXPECT_EQ(rt.page.foreground, 15u) << c.what;
        EXPECT_EQ(rt.page.palette, palette) << c.what;
        EXPECT_EQ(rt.page.viewport_top, 1) << c.what;
        EXPECT_EQ(rt.page.mode, 9) << c.what;
        // Both flags must be cleared before the next case, because locate_cursor ignores calls
        // while an error is pending and the later errors could not be told apart from this one.
        rt.pending_error.store(0);
        rt.check_flag.store(0);
    }
    // Row 25 is a valid cursor position although it lies outside the viewport; the limit is the
    // page, so 26 is the first row refused.
    at(25, 1);
    EXPECT_EQ(rt.pending_error.load(), 0u);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
}

TEST_F(TextOutput, OperationsDoNothingWhileAnErrorIsPending) {
    // The cursor has to be placed before the error is raised, since locate_cursor is itself one of
    // the calls that then do nothing.
    at(4, 4);
    screen::raise_error(rt, 5);
    screen::print_text(rt, "lost", true);
    screen::locate_cursor(rt, 9, 9, 3);
    screen::set_text_colour(rt, 2, 0, 0, 3);
    screen::clear_screen(rt, 0, 0, 0);
    screen::set_text_viewport(rt, 25, 25, 3);
    // Five columns from column 4 would normally give five blanks; the empty result comes from the
    // pending error.
    EXPECT_EQ(screen::skip_columns(rt, 5), "");
    EXPECT_EQ(row_text(rt.page, 4), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(4, 4));
    EXPECT_EQ(rt.page.foreground, 15u);
    EXPECT_EQ(rt.page.viewport_bottom, 24);
    // Text pieces are still made.
    EXPECT_EQ(screen::char_to_string(rt, 65), "A");
    EXPECT_EQ(screen::repeat_char(2, 66), "BB");
}

TEST_F(TextOutput, ModeChangeWaitsForTheFrameBuilderOnceThreadsRun) {
    // A separate runtime is needed because the fixture's page is already in mode 9, where a second
    // request changes nothing.
    screen::runtime fresh{platform};
    fresh.threads_started.store(true);
    std::atomic<bool> answered{false};
    std::thread frame_builder([&] {
        // The handshake runs through mode_change_request: set_screen_mode stores 1 and waits, this
        // thread answers with 2, and set_screen_mode then changes the page and resets the value to
        // 0.
        while (fresh.mode_change_request.load() != 1)
            std::this_thread::yield();
        // The delay gives a set_screen_mode that failed to wait time to change the page, so the
        // mode check that follows would notice.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(fresh.page.mode, 0); // the old page is untouched until the answer
        answered.store(true);
        fresh.mode_change_request.store(2);
    });
    // Set to true beforehand so that the final check proves the mode change itself marked the last
    // frame as invalid.
    fresh.last_frame_valid.store(true);
    screen::set_screen_mode(fresh, 9, 1);
    frame_builder.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(fresh.page.mode, 9);
    EXPECT_EQ(fresh.mode_change_request.load(), 0);
    EXPECT_FALSE(fresh.last_frame_valid.load());
}

} // namespace
