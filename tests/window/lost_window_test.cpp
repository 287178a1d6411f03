// The window destroyed under the running program.
#include "window_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace window_tests;

// The window gone under the program: destroyed by freeglut itself, or by another client.
struct lost_window_case {
    const char* name;
    bool by_another_client;
};

void PrintTo(const lost_window_case& c, std::ostream* os) {
    *os << c.name;
}

class lost_window : public window_run, public ::testing::WithParamInterface<lost_window_case> {};

TEST_P(lost_window, EndsTheRunThroughTheCloseWithStatusZero) {
    const Window w = start(TRACTOR_CG);
    ASSERT_NE(w, 0u);
    expect_shows(w, first_prompt_page(), std::string("lost_") + GetParam().name);
    x->watch(w);
    const auto sent = clock::now();
    if (GetParam().by_another_client)
        ASSERT_EQ(
            run_tool("/usr/bin/xdotool", {"windowclose", std::to_string(w)}, server.display()), 0);
    else
        x->send_foreign_delete(w);
    const close_outcome o = watch_the_end(server, *x, *program, w, sent);
    ASSERT_TRUE(o.status.has_value()) << "still running without its window";
    EXPECT_EQ(*o.status, 0);
    EXPECT_LE(o.net_ms(), close_limit.count())
        << o.took_ms << " ms, " << o.stalled_ms << " of them stalled";
    EXPECT_EQ(program->err(), "");
    // The window went while the program ran: it was its loss that ended the run.
    EXPECT_TRUE(o.destroyed_before_the_end);
    RecordProperty("ended_after_ms", static_cast<int>(o.took_ms));
}

INSTANTIATE_TEST_SUITE_P(window, lost_window,
                         ::testing::Values(lost_window_case{"freeglut_destroys_it", false},
                                           lost_window_case{"another_client_destroys_it", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Destroyed the moment it exists, inside freeglut's creation of it: before its first map, before
// its OpenGL context is current. The run ends through the close all the same.
TEST_F(window_run, WindowDestroyedAsItIsCreatedEndsTheRunWithStatusZero) {
    x->watch_creations();
    constexpr int runs = 5;
    for (int run = 0; run < runs; ++run) {
        program = std::make_unique<probe::child>(TRACTOR_CG, std::vector<std::string>{},
                                                 server.display());
        const auto gone = x->destroy_next_created(10s);
        ASSERT_TRUE(gone.has_value()) << "no window created; stderr: " << program->err();
        const stall_meter meter({program->pid(), server.pid()});
        const auto destroyed = clock::now();
        const auto status = program->wait_exit(close_limit + 5s);
        ASSERT_TRUE(status.has_value()) << "run " << run << ": still running without its window";
        const long took = ms_since(destroyed) - meter.stalled_ms();
        EXPECT_EQ(*status, 0) << "run " << run << ": " << program->err();
        EXPECT_EQ(program->err(), "") << "run " << run;
        EXPECT_LE(took, close_limit.count()) << "run " << run;
        RecordProperty("run" + std::to_string(run) + "_ended_after_ms", static_cast<int>(took));
    }
}

} // namespace
