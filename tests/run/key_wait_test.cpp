// The two key prompts and the end prompt in whole runs.
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using headless::row_text;

// Answers in the order a whole run asks for them: these four dimensions, the four lift-test
// values, then, after the first key prompt, the two balance values. Each \r ends one line input,
// so a value added or dropped here shifts later answers onto the wrong prompts.
const std::string dimensions = "3000\r2500\r1200\r800\r";
const std::string lift_test = "500\r600\r400\r300\r";
const std::string balance = "700\r400\r";

// Filled by the hook from recording() while the run goes on and read after finish(). reached_1020
// tells a run that never got to step 1020 from one whose key came back as an empty string.
struct key_record {
    std::vector<int> labels;
    std::string key_at_1020;
    bool reached_1020 = false;
};

// The returned hook keeps a reference to the record, so the record must outlive the run. Labels
// below 1000 are dropped, which lets a test compare the exact path through the first key prompt.
calculator::hooks recording(key_record& record) {
    calculator::hooks hooks;
    hooks.on_step = [&record](calculator::routine& r, int label) {
        if (label >= 1000) record.labels.push_back(label);
        if (label == 1020) {
            record.reached_1020 = true;
            record.key_at_1020 = r.v.key_pressed;
        }
    };
    return hooks;
}

TEST(KeyWait, AKeyTypedAheadIsTakenAtOnce) {
    headless::run run;
    key_record record;
    calculator::hooks hooks = recording(record);
    // The recording hook is copied out before on_step is replaced; a new hook that called
    // hooks.on_step through the reference would call itself without end.
    auto record_step = hooks.on_step;
    hooks.on_step = [&, record_step](calculator::routine& r, int label) {
        // A second Enter after the last lift-test answer, still waiting when the prompt shows.
        if (label == 800) screen::push_key(r.rt.keys, '\r', 0x1C);
        record_step(r, label);
    };
    run.type(dimensions + lift_test);
    run.stop();
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_TRUE(record.reached_1020);
    EXPECT_EQ(record.key_at_1020, "\r");
    EXPECT_EQ(record.labels, (std::vector<int>{1000, 1010, 1020}));
    EXPECT_TRUE(run.platform.script.empty());
}

TEST(KeyWait, AnExtendedKeyGivesAZeroByteAndTheRunGoesOn) {
    headless::run run;
    key_record record;
    run.type(dimensions + lift_test);
    run.key(0, 0x3B); // F1
    run.stop();
    run.start(recording(record));
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_TRUE(record.reached_1020);
    // Built from a count and a character, since a string literal holding just a zero byte would
    // convert to an empty string.
    EXPECT_EQ(record.key_at_1020, std::string(1, '\0'));
    EXPECT_EQ(record.labels, (std::vector<int>{1000, 1010, 1020}));
}

TEST(KeyWait, AStopDuringTheWaitEndsTheRunWithoutTheEndPrompt) {
    headless::run run;
    key_record record;
    run.type(dimensions + lift_test);
    run.stop();
    run.start(recording(record));
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    EXPECT_FALSE(record.reached_1020);
    // The stop ends the wait within step 1000, so step 1010 never begins.
    EXPECT_EQ(record.labels, (std::vector<int>{1000}));
    EXPECT_EQ(row_text(run.rt.page, 23).substr(1, 25), "PRESS ANY KEY TO CONTINUE");
    EXPECT_EQ(row_text(run.rt.page, 25), std::string(80, ' '));
    EXPECT_EQ(run.rt.exit_requested.load(), 0);
}

TEST(EndPrompt, DiscardsKeysAlreadyWaitingAndEndsOnANewOne) {
    headless::run run;
    calculator::hooks hooks;
    hooks.on_step = [](calculator::routine& r, int label) {
        // Two quick presses at the second key prompt: the second is still waiting.
        if (label == 2100) {
            screen::push_key(r.rt.keys, 'a', 0x1E);
            screen::push_key(r.rt.keys, 'b', 0x30);
        }
    };
    run.type(dimensions + lift_test + "k" + balance + "m");
    run.snapshot(); // taken at the end prompt, before its key
    run.type("e");
    run.start(hooks);
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    // Had a key already in the ring ended the end prompt, the scripted e would be left over here.
    EXPECT_TRUE(run.platform.script.empty()) << "a waiting key ended the end prompt";
    EXPECT_EQ(run.rt.exit_requested.load(), 1);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];
    EXPECT_EQ(row_text(page, 25), "Press any key to continue" + std::string(55, ' '));
    EXPECT_EQ(headless::cell_colour(page, 25, 1), 7);
    EXPECT_EQ(row_text(page, 23).substr(49, 25), "PRESS ANY KEY TO CONTINUE");
    headless::keep_page_if_failed(page);
}

} // namespace
