// Wheel outlines of giant radius, as a mistyped axle height gives them: the side view still
// draws, and a stop during a long outline ends the run as at any prompt.
#include "calculator/routine.hpp"
#include "headless.hpp"
#include "page_test.hpp"
#include "screen/errors.hpp"
#include "screen/keyboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

TEST(GiantOutlines, ReportedHeightsDrawTheSideViewWithoutTheWheelsAndReachTheNextPrompt) {
    headless::run run;
    // Rear axle 4175625000 mm and front axle 154525100 mm: outlines of 937 and 35 million
    // steps whose lowest points lie 17 million and 640 000 pixels below the page.
    run.type("3000\r2400\r4175625000\r154525100\r");
    run.snapshot(); // at the front force prompt
    run.stop();
    run.start();
    ASSERT_EQ(run.finish(), headless::outcome::parked);
    ASSERT_EQ(run.platform.snapshots.size(), 1u);
    const screen::screen_page& page = run.platform.snapshots[0];
    // The ground, the wheel base and the rear height (clipped at the top of the page) are
    // there; nothing white lies on text rows 15 to 22 left of the echo column, where nothing
    // is printed and the wheels would be.
    EXPECT_EQ(page.at(100, 270), 2);
    EXPECT_EQ(page.at(300, 290), 3);
    EXPECT_EQ(page.at(60, 5), 3);
    EXPECT_EQ(page.at(60, 265), 3);
    int white = 0;
    for (int y = 196; y < 308; ++y)
        for (int x = 0; x < 512; ++x)
            white += page.at(x, y) == 15;
    EXPECT_EQ(white, 0);
    headless::keep_page_if_failed(page);
}

// The front wheel of 9100000000 mm behind a wheel base of 3640005632 mm crosses the page:
// two outlines of 2 x 10^9 steps each, some 20 s of walking each.
TEST(GiantOutlines, StopDuringAWalkParksWithin100msAndKeysTypedMeanwhileStayInTheRing) {
    headless::run run;
    run.type("3000\r3640005632\r700\r9100000000\r");
    clock_type::time_point stopped_at, parked_at;
    std::thread stopper;
    run.platform.on_park = [&] { parked_at = clock_type::now(); };
    calculator::hooks hooks;
    hooks.on_step = [&](calculator::routine&, int label) {
        if (label != 270 || stopper.joinable()) return;
        stopper = std::thread([&] {
            std::this_thread::sleep_for(300ms); // well into the first front outline
            for (char c : {'5', '6', '7'})
                screen::push_key(run.rt.keys, static_cast<std::uint8_t>(c),
                                 headless::scan_code_of(c));
            stopped_at = clock_type::now();
            // As the refresh thread does for a close request or Ctrl+Break.
            screen::request_stop(run.rt);
        });
    };
    run.start(hooks);
    const headless::outcome result = run.finish(60s);
    if (stopper.joinable()) stopper.join();
    ASSERT_EQ(result, headless::outcome::parked);
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(parked_at - stopped_at);
    EXPECT_LE(latency, 100ms) << latency.count() << " us";
    RecordProperty("stop_to_park_us", static_cast<int>(latency.count()));
    // The keys wait in the ring, in order.
    std::string waiting;
    for (screen::text key = screen::read_key(run.rt); !key.empty(); key = screen::read_key(run.rt))
        waiting += std::string(key.begin(), key.end());
    EXPECT_EQ(waiting, "567");
}

} // namespace
