#pragma once
// A runtime for the benchmarks: nothing waits, boxes answer Yes, and an end of the process is
// a fault of the benchmark.
#include "screen/platform_services.hpp"

#include <cstdlib>

namespace bench {

struct no_platform : screen::platform_services {
    void sleep_ms(int) override {}
    screen::box_answer ask_yes_no(std::string_view, std::string_view) override {
        return screen::box_answer::yes;
    }
    void show_ok(std::string_view, std::string_view) override {}
    [[noreturn]] void end_process(int) override { std::abort(); }
    [[noreturn]] void park_forever() override { std::abort(); }
};

} // namespace bench
