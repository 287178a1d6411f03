// Recording, reporting and the end of the program thread.
#include "calculator/routine.hpp"
#include "headless.hpp"
#include "screen/errors.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Drives the error functions against a scripted platform that records message boxes and hands back
// queued answers, so no window is needed. An error travels in two steps: raise_error stores a
// number and sets the check flag, and a later statement_check reports it with the line number it
// is given. Paths that would end the thread or the process surface as the exceptions
// program_parked and process_ended, which lets a test carry on after them. The last test leaves
// the fixture and races two threads over the order in which request_stop stores its flags.
class Errors : public ::testing::Test {
  protected:
    // Declared before rt because rt is built on it, and so also destroyed after it.
    headless::scripted_platform platform;
    screen::runtime rt{platform};
};

TEST_F(Errors, FirstErrorWinsUntilReported) {
    screen::raise_error(rt, 7);
    screen::raise_error(rt, 5);
    screen::raise_error(rt, 3);
    EXPECT_EQ(rt.pending_error.load(), 7u);
    EXPECT_EQ(rt.check_flag.load(), 1u);
    screen::statement_check(rt, 12);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Unhandled Error #7");
    EXPECT_EQ(platform.boxes[0].message, "Line:12\nOut of memory\nContinue?");
    EXPECT_TRUE(platform.boxes[0].yes_no);
    EXPECT_EQ(rt.pending_error.load(), 0u);
    EXPECT_EQ(rt.check_flag.load(), 0u);
    // With the report done the slot is free again, so 3, ignored while 7 was pending, is now
    // recorded.
    screen::raise_error(rt, 3);
    EXPECT_EQ(rt.pending_error.load(), 3u);
}

TEST_F(Errors, NumbersBelowOneAreRecordedAsFive) {
    for (std::int32_t n : {0, -1, -1000}) {
        screen::raise_error(rt, n);
        EXPECT_EQ(rt.pending_error.load(), 5u) << n;
        // Without this reset the next number would be ignored as a second error, and the 5 left
        // from the previous pass would satisfy the check.
        rt.pending_error.store(0);
    }
}

TEST_F(Errors, ReportTextsForEachNumber) {
    struct case_ {
        std::int32_t number;
        std::uint32_t line;
        const char* caption;
        const char* message;
    };
    const case_ cases[] = {
        {5, 94, "Unhandled Error #5", "Line:94\nIllegal function call\nContinue?"},
        {3, 6, "Unhandled Error #3", "Line:6\nRETURN without GOSUB\nContinue?"},
        {62, 1, "Unhandled Error #62", "Line:1\nUnprintable error\nContinue?"},
    };
    for (const case_& c : cases) {
        // Drops the previous case's box, so that the size of 1 and index 0 refer to this case
        // alone.
        platform.boxes.clear();
        screen::raise_error(rt, c.number);
        screen::statement_check(rt, c.line);
        ASSERT_EQ(platform.boxes.size(), 1u);
        EXPECT_EQ(platform.boxes[0].caption, c.caption);
        EXPECT_EQ(platform.boxes[0].message, c.message);
        EXPECT_EQ(rt.error_line, c.line);
    }
}

TEST_F(Errors, NoInTheReportEndsTheRunWithoutAnError) {
    // The answer is queued before the check, since statement_check asks and acts on the reply
    // within one call.
    platform.answers.push_back(screen::box_answer::no);
    screen::raise_error(rt, 5);
    EXPECT_THROW(screen::statement_check(rt, 94), headless::program_parked);
    EXPECT_EQ(rt.exit_requested.load(), 1);
    EXPECT_EQ(rt.finished_threads.load(), screen::program_thread_bit);
}

TEST_F(Errors, BoxThatCannotBeShownCountsAsYes) {
    platform.answers.push_back(screen::box_answer::not_shown);
    screen::raise_error(rt, 5);
    screen::statement_check(rt, 3);
    EXPECT_EQ(rt.pending_error.load(), 0u);
    EXPECT_EQ(rt.exit_requested.load(), 0);
}

TEST_F(Errors, StopParksBeforeAPendingErrorIsReported) {
    screen::raise_error(rt, 5);
    rt.stop_flag.store(1);
    EXPECT_THROW(screen::statement_check(rt, 4), headless::program_parked);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(Errors, PauseHoldsTheCheckAndTheReportComesAfterIt) {
    screen::raise_error(rt, 5);
    rt.pause_flag.store(1);
    // The pause is set before this thread starts, and statement_check then waits on the test's own
    // thread, so a second thread has to clear it. The emptiness check comes before the release,
    // while no report may have appeared yet.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_TRUE(platform.boxes.empty());
        rt.pause_flag.store(0);
    });
    screen::statement_check(rt, 8);
    release.join();
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].message, "Line:8\nIllegal function call\nContinue?");
}

TEST_F(Errors, FloatingPointSignalIsACriticalDivisionByZero) {
    screen::install_fpe_handler(rt);
    try {
        // Called as a plain function rather than through a real signal, so the exception standing
        // for the process end can reach the catch below.
        screen::fpe_handler(SIGFPE);
        FAIL() << "the handler came back";
    } catch (const headless::process_ended& e) {
        EXPECT_EQ(e.status, screen::critical_exit_status);
    }
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Critical Error");
    EXPECT_EQ(platform.boxes[0].message, "Division by zero");
    // Signal handlers belong to the whole process, while rt ends with this test, so the default is
    // put back.
    std::signal(SIGFPE, SIG_DFL);
}

TEST_F(Errors, CriticalErrorEndsTheProcessEvenWithAnErrorPending) {
    screen::raise_error(rt, 5);
    EXPECT_THROW(screen::raise_error(rt, 517), headless::process_ended);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Critical Error #17");
}

// A print statement stops at the item that raised an error: no later item, no newline.
TEST_F(Errors, PrintSkipsItemsAfterAnError) {
    screen::set_screen_mode(rt, 9, 1);
    calculator::routine r(rt);
    screen::locate_cursor(rt, 5, 1, 3);
    r.print({calculator::lit("A"), calculator::chr(256), calculator::lit("B")});
    EXPECT_EQ(headless::row_text(rt.page, 5).substr(0, 3), "A  ");
    EXPECT_EQ(rt.page.cursor_row, 5); // no newline
    EXPECT_EQ(rt.page.cursor_column, 2);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Unhandled Error #5");
}

TEST_F(Errors, ReturnStackGrowsByDoubling) {
    calculator::routine r(rt);
    EXPECT_EQ(r.return_stack_capacity, 16384);
    // Fills the stack to its capacity; growing must double the capacity and keep the 16384
    // entries.
    r.return_point_stack.assign(16384, 1);
    r.grow_return_stack();
    EXPECT_EQ(r.return_stack_capacity, 32768);
    EXPECT_EQ(r.return_point_stack.size(), 16384u);
    r.return_stack_capacity = -5; // overflowed
    EXPECT_THROW(r.grow_return_stack(), headless::process_ended);
    EXPECT_EQ(platform.boxes.back().message, "Out of stack space");
}

TEST(StringsEqual, SameLengthAndBytes) {
    EXPECT_EQ(calculator::strings_equal("", ""), -1);
    // A string holding one zero byte has length 1 and differs from the empty one, so a comparison
    // that stopped at the first zero would fail here.
    EXPECT_EQ(calculator::strings_equal(std::string(1, '\0'), ""), 0);
    EXPECT_EQ(calculator::strings_equal("a", "a"), -1);
    EXPECT_EQ(calculator::strings_equal("a", "b"), 0);
}

} // namespace

// The stop is stored before the check flag: a program thread that finds the check flag set finds
// the stop too, so the check that clears the flag cannot miss the stop and leave the program
// running with no check to come. Many rounds, each stop met by a thread watching the flags.
TEST(request_stop, WhoeverFindsTheCheckFlagFindsTheStop) {
    using namespace std::chrono_literals;
    headless::scripted_platform platform;
    screen::runtime rt{platform};
    constexpr int rounds = 100000;
    // Hands rounds to the stopper: it starts at 0 and rounds count from 1, so no stop is requested
    // before the first reset.
    std::atomic<int> round{0};
    std::thread stopper([&] {
        for (int r = 1; r <= rounds; ++r) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (round.load() != r && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            screen::request_stop(rt);
        }
    });
    int missed = 0, watched = 0;
    for (int r = 1; r <= rounds; ++r) {
        rt.stop_flag.store(0);
        rt.check_flag.store(0);
        // Stored after both flags are cleared; released earlier, the stopper's stores could be
        // wiped by the resets.
        round.store(r);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Spins without yielding, to read the stop flag as soon as possible after the check flag
        // appears. The deadline keeps a flag that never comes from hanging the test.
        while (rt.check_flag.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        }
        missed += rt.stop_flag.load() == 0;
        // The round is over once both flags are stored.
        while ((rt.check_flag.load() == 0 || rt.stop_flag.load() == 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Counts rounds in which both flags arrived. A round with the stop but no check flag would
        // add nothing to missed, so only this count reveals it.
        watched += rt.check_flag.load() != 0 && rt.stop_flag.load() != 0;
    }
    stopper.join();
    EXPECT_EQ(watched, rounds);
    EXPECT_EQ(missed, 0);
}
