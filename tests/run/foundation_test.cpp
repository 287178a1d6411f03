// The start of a run: the title box, and where the checks between statements fall.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/errors.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using headless::row_text;

// One space, a corner, 77 line characters and a corner make exactly 80 characters, so the result
// compares with a whole text row. The left corner stands in column 2 and the right one in column
// 80.
std::string box_edge(char left, char right) {
    return std::string(" ") + left + std::string(77, '\xCD') + right;
}

// Also 80 characters: the side bars take columns 2 and 80, which puts the first letter in column
// 13.
const std::string title_row =
    std::string(" \xBA") +
    "          C  E  N  T  R  E         O  F         G  R  A  V  I  T  Y          " + "\xBA";

TEST(TitleBox, StandsOnRowsOneToThreeInWhite) {
    headless::run run;
    // Both are queued before the start, so the page is captured at the first prompt before the
    // stop ends the run there.
    run.snapshot();
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];

    EXPECT_EQ(row_text(page, 1), box_edge('\xC9', '\xBB'));
    EXPECT_EQ(row_text(page, 2), title_row);
    std::string bottom = box_edge('\xC8', '\xBC');
    // The 18 characters replace as many of the edge, from index 32 (column 33) to column 50, so
    // the row keeps its length and its right corner.
    bottom.replace(32, 18, "Dr. K. Teryl VANSO");
    EXPECT_EQ(row_text(page, 3), bottom);
    for (int column = 2; column <= 80; ++column) {
        EXPECT_EQ(headless::cell_colour(page, 1, column), 15) << column;
        // The name has blanks in it, and a blank shows no glyph whose colour could be checked. Row
        // 1 has none from column 2 on.
        if (row_text(page, 3)[column - 1] != ' ') {
            EXPECT_EQ(headless::cell_colour(page, 3, column), 15) << column;
        }
    }
    // Title letters in their columns.
    const std::pair<int, char> letters[] = {{13, 'C'}, {28, 'E'}, {38, 'O'},
                                            {41, 'F'}, {51, 'G'}, {69, 'Y'}};
    for (auto [column, letter] : letters)
        EXPECT_EQ(row_text(page, 2)[column - 1], letter);
    // Rows 4 to 9 stay blank; the first prompt is on row 10.
    for (int row = 4; row <= 9; ++row)
        EXPECT_EQ(row_text(page, row), std::string(80, ' ')) << row;
    EXPECT_EQ(page.cursor_row, 10);
    EXPECT_EQ(page.cursor_column, 46);
    headless::keep_page_if_failed(page);
}

// The hook fires as step 40 begins, and the step still draws the top edge before the check sees
// the stop. Row 1 is therefore filled, while row 3 stays blank.
TEST(StatementChecks, StopDuringStep40IsSeenWithOrdinal4AndStep50NeverRuns) {
    headless::run run;
    std::vector<std::uint32_t> ordinals;
    run.rt.on_statement_check = [&](std::uint32_t ordinal) { ordinals.push_back(ordinal); };
    calculator::hooks hooks;
    hooks.on_step = [](calculator::routine& r, int label) {
        if (label != 40) return;
        screen::request_stop(r.rt);
    };
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    // Several steps ran before this one, yet the callback fired once: it reports only a check that
    // found something to look at.
    ASSERT_EQ(ordinals.size(), 1u);
    EXPECT_EQ(ordinals[0], 4u);
    EXPECT_EQ(row_text(run.rt.page, 1), box_edge('\xC9', '\xBB'));
    EXPECT_EQ(row_text(run.rt.page, 3), std::string(80, ' '));
    EXPECT_EQ(run.rt.finished_threads.load() & screen::program_thread_bit, 1u);
    headless::keep_page_if_failed(run.rt.page);
}

TEST(StatementChecks, PauseDuringStep40HoldsTheRunUntilReleased) {
    headless::run run;
    std::atomic<std::uint32_t> first_ordinal{0};
    run.rt.on_statement_check = [&](std::uint32_t ordinal) {
        // Zero stands for "no check yet". The exchange succeeds only on the first call, so later
        // checks, such as the one for the queued stop, cannot overwrite the ordinal.
        std::uint32_t none = 0;
        first_ordinal.compare_exchange_strong(none, ordinal);
    };
    calculator::hooks hooks;
    hooks.on_step = [](calculator::routine& r, int label) {
        if (label != 40) return;
        // The pause flag says what is wanted; the check flag makes the statement check look for
        // it.
        r.rt.pause_flag.store(1);
        r.rt.check_flag.store(1);
    };
    run.snapshot();
    run.stop();
    run.start(hooks);
    while (first_ordinal.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A held run keeps sleeping between looks at the flag, so a growing count shows it waiting
    // rather than stuck. The missing snapshot shows it has not reached the prompt.
    const auto sleeps_before = run.platform.sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GT(run.platform.sleeps, sleeps_before); // still waiting in the pause
    EXPECT_TRUE(run.platform.snapshots.empty());
    run.rt.pause_flag.store(0);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    EXPECT_EQ(first_ordinal.load(), 4u);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    EXPECT_EQ(row_text(run.platform.snapshots[0], 2), title_row);
}

TEST(StatementChecks, ReturnWithNothingPendingReportsError3AtOrdinal6AndGoesOnWithStep70) {
    headless::run run;
    std::vector<int> labels;
    calculator::hooks hooks;
    hooks.on_step = [&labels](calculator::routine& r, int label) {
        labels.push_back(label);
        // The first 60 is the 7th label, so the stack is emptied and the RETURN fails. The run
        // goes on with 70, which enters the subroutine again; the second 60 is the 13th label, so
        // that RETURN finds its return point and leads to 80.
        if (label == 60 && labels.size() < 10) r.return_point_stack.clear();
    };
    run.snapshot();
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.boxes.size(), 1u);
    EXPECT_EQ(run.platform.boxes[0].caption, "Unhandled Error #3");
    // The box gives the statement's ordinal, 6, and not its label, 60.
    EXPECT_EQ(run.platform.boxes[0].message, "Line:6\nRETURN without GOSUB\nContinue?");
    const std::vector<int> expected = {10, 70, 20, 30, 40, 50, 60, 70, 20, 30, 40, 50, 60, 80, 90};
    EXPECT_EQ(labels, expected);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    EXPECT_EQ(row_text(run.platform.snapshots[0], 2), title_row);
    EXPECT_EQ(run.rt.pending_error.load(), 0u);
}

TEST(StatementChecks, OrdinaryRunPassesTheSubroutineOnce) {
    headless::run run;
    std::vector<int> labels;
    calculator::hooks hooks;
    hooks.on_step = [&labels](calculator::routine&, int label) { labels.push_back(label); };
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    // Step 70 calls the subroutine, steps 20 to 60, and its RETURN leads on to 80. The queued stop
    // ends the run in step 90, at the first prompt.
    const std::vector<int> expected = {10, 70, 20, 30, 40, 50, 60, 80, 90};
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(run.platform.boxes.empty());
}

TEST(CriticalErrors, EndTheProcessWithAFailureStatus) {
    struct case_ {
        std::int32_t number;
        const char* caption;
        const char* message;
    };
    // From 504 on, the caption's number is what exceeds 500, so 516 gives #16. 257 gives #1, while
    // 256 and 11 show no number.
    const case_ cases[] = {
        {256, "Critical Error", "Out of stack space"}, {11, "Critical Error", "Division by zero"},
        {257, "Critical Error #1", "Out of memory"},   {504, "Critical Error #4", "Out of memory"},
        {516, "Critical Error #16", "Out of memory"},  {518, "Critical Error #18", "Out of memory"},
    };
    for (const case_& c : cases) {
        headless::run run;
        calculator::hooks hooks;
        hooks.on_step = [&c](calculator::routine& r, int label) {
            // Raised as step 30 begins, ahead of the top edge that step 40 would draw, so a blank
            // row 1 proves that the run went no further.
            if (label == 30) screen::raise_error(r.rt, c.number);
        };
        run.start(hooks);
        ASSERT_EQ(run.finish(), headless::outcome::process_ended) << c.number;
        EXPECT_EQ(run.exit_status, screen::critical_exit_status);
        EXPECT_NE(run.exit_status, 0);
        ASSERT_EQ(run.platform.boxes.size(), 1u);
        // Unlike the RETURN error, which asks whether to continue, these boxes offer no choice.
        EXPECT_FALSE(run.platform.boxes[0].yes_no);
        EXPECT_EQ(run.platform.boxes[0].caption, c.caption);
        EXPECT_EQ(run.platform.boxes[0].message, c.message);
        // Nothing of the step after runs.
        EXPECT_EQ(row_text(run.rt.page, 1), std::string(80, ' '));
    }
}

} // namespace
