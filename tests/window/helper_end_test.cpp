// The end of every process a test starts: the server, a window manager, the program and tools. Each
// is asked with SIGTERM and killed when it stays; the end never waits without a limit.
#include "window_fixture.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <future>

namespace {

using namespace window_tests;

struct helper_case {
    const char* name;
    bool server;   // else a child process such as the program
    bool stubborn; // catches SIGTERM and goes on
};

void PrintTo(const helper_case& c, std::ostream* os) {
    *os << c.name;
}

class helper_end : public ::testing::TestWithParam<helper_case> {};

TEST_P(helper_end, EndsWithinItsGraceAndIsGone) {
    const helper_case& c = GetParam();
    std::unique_ptr<probe::xvfb> server, display_for_the_program;
    std::unique_ptr<probe::child> program;
    if (c.server) {
        server = c.stubborn ? std::make_unique<probe::xvfb>(probe::server_program{STUBBORN_SERVER},
                                                            std::vector<std::string>{})
                            : std::make_unique<probe::xvfb>();
        ASSERT_TRUE(server->running()) << "the server did not start";
    } else {
        display_for_the_program = std::make_unique<probe::xvfb>();
        ASSERT_TRUE(display_for_the_program->running()) << "Xvfb did not start";
        program = std::make_unique<probe::child>(c.stubborn ? STUBBORN_SERVER : TRACTOR_CG,
                                                 std::vector<std::string>{},
                                                 display_for_the_program->display());
        if (c.stubborn) {
            ASSERT_TRUE(program->wait_output("ready", 10s)) << "the stand-in did not start";
        } else {
            probe::connection x(display_for_the_program->display());
            ASSERT_TRUE(x.find_window("Untitled", 10s).has_value()) << program->err();
        }
    }
    const int pid = c.server ? server->pid() : program->pid();

    const auto began = clock::now();
    auto stopping =
        std::async(std::launch::async, [&] { return c.server ? server->stop() : program->stop(); });
    const auto limit = probe::sigterm_grace + probe::sigkill_grace + 2s;
    const bool in_time = stopping.wait_for(limit) == std::future_status::ready;
    if (!in_time) kill(pid, SIGKILL); // so that the test ends to say so
    const probe::ending how = stopping.get();
    const long took = ms_since(began);
    RecordProperty("ended_after_ms", static_cast<int>(took));
    ASSERT_TRUE(in_time) << "waited over " << limit.count() << " s for pid " << pid << " to end";
    EXPECT_EQ(how, c.stubborn ? probe::ending::on_sigkill : probe::ending::on_sigterm);
    // Ended and reaped: no process, not even a zombie, has the pid.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    if (!c.stubborn) {
        EXPECT_LT(took, 1000) << "a process that goes on SIGTERM waited for";
    }
}

INSTANTIATE_TEST_SUITE_P(window, helper_end,
                         ::testing::Values(helper_case{"xvfb", true, false},
                                           helper_case{"server_ignoring_sigterm", true, true},
                                           helper_case{"program", false, false},
                                           helper_case{"child_ignoring_sigterm", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
