// The keyboard ring, reading keys, the key wait and the end prompt.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Thrown where the real platform would not return, which gives control back to the test.
struct parked {};

// Records every sleep and lets a test act at each one, as the window thread would meanwhile.
struct recording_platform : screen::platform_services {
    // The sleep is recorded before the callback runs, so a callback that counts sleeps includes
    // the current one. No real time passes.
    void sleep_ms(int ms) override {
        sleeps.push_back(ms);
        // Calling an empty std::function would throw, and many tests set no callback.
        if (on_sleep) on_sleep(ms);
    }
    screen::box_answer ask_yes_no(std::string_view, std::string_view) override {
        return screen::box_answer::yes;
    }
    void show_ok(std::string_view, std::string_view) override {}
    // Leaving by an exception keeps the [[noreturn]] promise.
    [[noreturn]] void end_process(int) override { throw parked{}; }
    [[noreturn]] void park_forever() override { throw parked{}; }

    std::vector<int> sleeps;
    std::function<void(int)> on_sleep;
};

struct keyboard : testing::Test {
    recording_platform platform;
    screen::runtime rt{platform};

    // Tells the two kinds of sleep apart: 0 is a yield, 1 is a poll of the key wait.
    int count(int ms) const {
        int n = 0;
        for (int s : platform.sleeps)
            n += s == ms;
        return n;
    }
};

TEST_F(keyboard, RingHoldsFifteenKeysAndDropsTheSixteenth) {
    for (int k = 0; k < 15; ++k)
        EXPECT_TRUE(screen::push_key(rt.keys, static_cast<std::uint8_t>('a' + k),
                                     static_cast<std::uint8_t>(0x10 + k)))
            << k;
    EXPECT_FALSE(screen::push_key(rt.keys, 'p', 0x19));
    std::string read;
    // read_key returns an empty string when nothing waits, which ends the loop.
    for (std::string key = screen::read_key(rt); !key.empty(); key = screen::read_key(rt))
        read += key;
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_TRUE(screen::ring_empty(rt.keys));
}

// Offsets 30 to 60 in steps of two make 16 slots. One stays free, because equal ends already mean
// empty; that is why only 15 keys fit.
TEST_F(keyboard, SlotsAreTheBiosOffsetsAndWrapFrom60To30) {
    EXPECT_EQ(rt.keys.head.load(), 30);
    EXPECT_EQ(rt.keys.tail.load(), 30);
    ASSERT_TRUE(screen::push_key(rt.keys, 'x', 0x2D));
    EXPECT_EQ(rt.keys.bytes[30], 'x');
    EXPECT_EQ(rt.keys.bytes[31], 0x2D);
    EXPECT_EQ(rt.keys.tail.load(), 32);
    // Walk both ends once round the ring: the tail goes 32, ..., 60, 30, 32.
    for (int k = 0; k < 16; ++k) {
        // Each pass takes one key and adds one. After 16 passes both ends have moved 32 bytes, a
        // full turn, so head is back at 30 and tail at 32, and the old 'x' in slot 30 has been
        // overwritten.
        EXPECT_EQ(screen::read_key(rt), std::string(1, k == 0 ? 'x' : 'y')) << k;
        ASSERT_TRUE(screen::push_key(rt.keys, 'y', 0x15));
    }
    EXPECT_EQ(rt.keys.head.load(), 30);
    EXPECT_EQ(rt.keys.tail.load(), 32);
    EXPECT_EQ(rt.keys.bytes[30], 'y');
}

TEST_F(keyboard, ReadKeyGivesOneCharacterOrAZeroByteAndTheScanCode) {
    struct case_ {
        std::uint8_t character, scan_code;
        std::string expected;
    };
    // Only a character of 0 brings the scan code along. 0xE0 is a character like any other, and
    // the pair 0, 0 gives a single zero byte, not two. The explicit lengths keep the zero bytes in
    // the strings.
    const case_ cases[] = {
        {'5', 0x06, "5"},
        {13, 0x1C, "\r"},
        {0, 0x48, std::string("\0\x48", 2)}, // up arrow
        {0, 0x3B, std::string("\0\x3B", 2)}, // F1
        {0xE0, 0x48, "\xE0"},                // a grey key with its own code
        {0, 0, std::string(1, '\0')},
    };
    for (const case_& c : cases) {
        ASSERT_TRUE(screen::push_key(rt.keys, c.character, c.scan_code));
        EXPECT_EQ(screen::read_key(rt), c.expected) << int(c.character) << "/" << int(c.scan_code);
    }
    EXPECT_EQ(screen::read_key(rt), "");
}

TEST_F(keyboard, ReadKeyYieldsBeforeItLooksAtTheRing) {
    // A key that arrives while the program thread yields is seen by that same read.
    platform.on_sleep = [this](int ms) {
        // Pushes the key during the yield, after read_key was called but before it looks at the
        // ring.
        if (ms == 0) screen::push_key(rt.keys, 'k', 0x25);
    };
    EXPECT_EQ(screen::read_key(rt), "k");
    EXPECT_EQ(platform.sleeps, std::vector<int>{0});
}

TEST_F(keyboard, NothingIsReadWhileAnErrorIsPending) {
    ASSERT_TRUE(screen::push_key(rt.keys, '1', 0x02));
    rt.pending_error.store(5);
    EXPECT_EQ(screen::read_key(rt), "");
    EXPECT_EQ(screen::wait_for_keys(rt, 1, 0, 0), "");
    // The key was not taken, so it can still be read once the error is cleared.
    EXPECT_EQ(rt.keys.head.load(), 30);
    // The pending error is checked even before the yield.
    EXPECT_TRUE(platform.sleeps.empty());
    rt.pending_error.store(0);
    EXPECT_EQ(screen::read_key(rt), "1");
}

TEST_F(keyboard, KeyWaitTakesATypedAheadKeyAtOnce) {
    ASSERT_TRUE(screen::push_key(rt.keys, '\r', 0x1C));
    ASSERT_TRUE(screen::push_key(rt.keys, '7', 0x08));
    EXPECT_EQ(screen::wait_for_keys(rt, 1, 0, 0), "\r");
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(screen::read_key(rt), "7") << "only one key is taken";
}

TEST_F(keyboard, KeyWaitKeepsTheZeroByteOfAnExtendedKey) {
    ASSERT_TRUE(screen::push_key(rt.keys, 0, 0x4D));
    const std::string key = screen::wait_for_keys(rt, 1, 0, 0);
    // read_key would give two bytes for this key. The wait keeps the first and drops the scan
    // code, and the ring is empty afterwards.
    EXPECT_EQ(key, std::string(1, '\0'));
    EXPECT_TRUE(screen::ring_empty(rt.keys));
}

TEST_F(keyboard, KeyWaitPollsEveryMillisecondUntilAKeyArrives) {
    int polls = 0;
    platform.on_sleep = [&](int ms) {
        if (ms == 1 && ++polls == 5) screen::push_key(rt.keys, 'q', 0x10);
    };
    EXPECT_EQ(screen::wait_for_keys(rt, 1, 0, 0), "q");
    EXPECT_EQ(count(1), 5);
    // One look before the first poll and one after each of the five; the sixth finds the key.
    EXPECT_EQ(count(0), 6) << "one yield before each look at the ring";
}

TEST_F(keyboard, KeyWaitReturnsEmptyWhenTheRunIsStopped) {
    platform.on_sleep = [&](int ms) {
        if (ms == 1 && count(1) == 3) rt.stop_flag.store(1);
    };
    EXPECT_EQ(screen::wait_for_keys(rt, 1, 0, 0), "");
    // The stop is seen right after the third poll, with no fourth one.
    EXPECT_EQ(count(1), 3);
}

TEST_F(keyboard, KeyWaitForSeveralKeysCollectsTheirFirstCharacters) {
    ASSERT_TRUE(screen::push_key(rt.keys, 'a', 0x1E));
    ASSERT_TRUE(screen::push_key(rt.keys, 0, 0x3C));
    ASSERT_TRUE(screen::push_key(rt.keys, 'b', 0x30));
    // Three keys give exactly three characters: the scan code 0x3C of the middle one is left out.
    EXPECT_EQ(screen::wait_for_keys(rt, 3, 0, 0), std::string("a\0b", 3));
}

TEST_F(keyboard, APausedRunIsReleasedByAKeyThatIsConsumed) {
    screen::request_pause(rt);
    EXPECT_EQ(rt.pause_flag.load(), 1);
    // A pause raises the check flag together with its own flag.
    EXPECT_EQ(rt.check_flag.load(), 1u);
    // This key only ends the pause. The next one, 'b', is the first to reach the ring.
    screen::deliver_key(rt, 'a', 0x1E);
    EXPECT_EQ(rt.pause_flag.load(), 0);
    EXPECT_TRUE(screen::ring_empty(rt.keys));
    screen::deliver_key(rt, 'b', 0x30);
    EXPECT_EQ(screen::read_key(rt), "b");
}

// A break must not stop or pause the run by itself.
TEST_F(keyboard, BreakAsksForTheEndOnly) {
    screen::request_break(rt);
    EXPECT_EQ(rt.exit_requested.load(), 1);
    EXPECT_EQ(rt.stop_flag.load(), 0);
    EXPECT_EQ(rt.pause_flag.load(), 0);
}

TEST_F(keyboard, DeliveredKeysAreDroppedWhenTheRingIsFull) {
    for (int k = 0; k < 16; ++k)
        screen::deliver_key(rt, static_cast<std::uint8_t>('a' + k), 0x1E);
    int waiting = 0;
    while (!screen::read_key(rt).empty())
        ++waiting;
    EXPECT_EQ(waiting, 15);
}

TEST_F(keyboard, EmptyRingDiscardsEverythingWaiting) {
    for (int k = 0; k < 5; ++k)
        screen::push_key(rt.keys, 'z', 0x2C);
    // Moves the head off its starting slot, so that emptying is tested with head at 32 and tail at
    // 40.
    screen::read_key(rt);
    screen::empty_ring(rt.keys);
    EXPECT_TRUE(screen::ring_empty(rt.keys));
    EXPECT_EQ(screen::read_key(rt), "");
}

struct end_prompt : keyboard {
    void SetUp() override {
        screen::set_screen_mode(rt, 9, 1);
        screen::set_text_colour(rt, 7, 0, 0, 0b11);
        // Something on rows 24 and 25 that the prompt's row must not keep.
        for (int row : {24, 25}) {
            screen::locate_cursor(rt, row, 1, 0b11);
            // 79 characters leave column 80 blank, which the check of row 24 relies on.
            screen::print_text(rt, std::string(79, '#'), false);
        }
        // Puts the cursor elsewhere, so the prompt has to find row 25 by itself.
        screen::locate_cursor(rt, 10, 40, 0b11);
    }
};

TEST_F(end_prompt, ShowsThePromptAloneOnRow25AndWaitsForANewKey) {
    // Keys typed before the prompt, then one key once the program is waiting for a new one.
    for (char c : std::string("abc"))
        ASSERT_TRUE(screen::push_key(rt.keys, static_cast<std::uint8_t>(c), 0x1E));
    int yields_with_empty_ring = 0;
    bool new_key_sent = false;
    platform.on_sleep = [&](int) {
        // Yields count only while the ring is empty, that is, after the prompt has thrown "abc"
        // away. The new key comes at the fourth of them.
        if (new_key_sent || !screen::ring_empty(rt.keys)) return;
        if (++yields_with_empty_ring == 4) {
            screen::push_key(rt.keys, 'n', 0x31);
            new_key_sent = true;
        }
    };
    EXPECT_THROW(screen::end_program(rt), parked);
    // Had one of the old keys ended the prompt, the callback would not have got as far as sending
    // 'n'.
    EXPECT_TRUE(new_key_sent) << "a key already waiting ended the prompt";
    EXPECT_TRUE(screen::ring_empty(rt.keys));
    EXPECT_EQ(rt.exit_requested.load(), 1);
    EXPECT_EQ(rt.finished_threads.load() & screen::program_thread_bit, 1u);
    for (int ms : platform.sleeps)
        EXPECT_EQ(ms, 0) << "the end prompt only yields";

    const screen::screen_page& page = rt.page;
    // 25 characters of prompt and 55 blanks make the 80 columns, so none of the '#' signs may
    // remain.
    EXPECT_EQ(headless::row_text(page, 25), "Press any key to continue" + std::string(55, ' '));
    const std::string prompt = "Press any key to continue";
    // Columns count from 1 and the string from 0. Blank cells are skipped because they show no
    // text colour.
    for (int column = 1; column <= 25; ++column)
        if (prompt[column - 1] != ' ') {
            EXPECT_EQ(headless::cell_colour(page, 25, column), 7) << column;
        }
    EXPECT_EQ(headless::row_text(page, 24), std::string(79, '#') + " ") << "row 24 untouched";
    EXPECT_EQ(page.viewport_top, 25);
    EXPECT_EQ(page.viewport_bottom, 25);
    EXPECT_EQ(page.cursor_row, 25);
    // Just behind the 25 characters: the prompt ends without a line break.
    EXPECT_EQ(page.cursor_column, 26);
    headless::keep_page_if_failed(page);
}

TEST_F(end_prompt, ParksAtOnceWhenTheRunIsStopped) {
    platform.on_sleep = [&](int) {
        // True during the third yield itself, since that sleep is already in the list.
        if (platform.sleeps.size() == 3) rt.stop_flag.store(1);
    };
    EXPECT_THROW(screen::end_program(rt), parked);
    // Parking on a stop does not request the exit, unlike the way out through a key.
    EXPECT_EQ(rt.exit_requested.load(), 0);
    // The stop comes during the third yield; the next pass of the wait parks.
    EXPECT_EQ(platform.sleeps.size(), 4u);
    EXPECT_EQ(headless::row_text(rt.page, 25).substr(0, 25), "Press any key to continue");
}

TEST_F(end_prompt, WritesToTheShownPage) {
    // A copy of the page takes the output at first, so a prompt written to the active page would
    // miss the shown one.
    screen::screen_page elsewhere = rt.page;
    rt.active = &elsewhere;
    // Set beforehand so that end_program parks without a key; the prompt must be written all the
    // same.
    rt.stop_flag.store(1);
    EXPECT_THROW(screen::end_program(rt), parked);
    // The output must be back on the shown page, not on the local copy.
    EXPECT_EQ(rt.active, &rt.page);
    EXPECT_EQ(headless::row_text(rt.page, 25).substr(0, 25), "Press any key to continue");
}

} // namespace
