// What the whole-run fuzzer found, each as a regular run.
#include "headless.hpp"
#include "page_test.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A close whose stop flag the program sees just before it draws wheels of giant radius (the
// check flag follows at the next step, as when the refresh thread is held up between its two
// stores): the outlines were walked all the same, some 2 x 10^9 steps each, before the run
// could park. Now they draw nothing and the next step's start check parks.
TEST(FuzzFindings, StopSeenBeforeGiantWheelOutlinesDrawsNothingAndParksAtTheNextStep) {
    headless::run run;
    run.type("3000\r3640005632\r700\r9100000000\r");
    std::vector<int> labels;
    screen::screen_page before;
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine& r, int label) {
        labels.push_back(label);
        if (label == 270) {
            before = r.rt.page;
            r.rt.stop_flag.store(1);
        }
        if (label == 280) r.rt.check_flag.store(1);
    };
    run.start(hooks);
    ASSERT_EQ(run.finish(std::chrono::seconds(60)), headless::outcome::parked);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), 280);
    EXPECT_TRUE(run.rt.page.pixels == before.pixels) << "an outline was drawn after the stop";
    headless::keep_page_if_failed(run.rt.page);
}

} // namespace
