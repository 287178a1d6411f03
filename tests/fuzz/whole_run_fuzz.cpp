// Runs the whole calculator on an arbitrary key stream and checks what every run must keep
// (run_key_stream tells it all): it ends, the close is seen at once, a No ends it at its box,
// and the page stays a valid page of its screen mode.
#include "key_stream.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// How long the walk of a giant outline may go on without a sleep or a step before the watch
// closes the window, as an operator would. Anywhere else, and in a walk whose steps cannot take
// this long, the watch waits far longer, and a close there fails the run: no other statement
// may run on.
constexpr auto patience = 100ms;

// How the runs of this process ended, printed as it exits.
struct tally {
    std::uint64_t runs = 0, end_prompt = 0, answered_no = 0, stopped = 0, stalled = 0;
    std::chrono::microseconds slowest_stall_close{0};
    ~tally() {
        std::fprintf(
            stderr,
            "whole runs: %llu, end prompt %llu, No %llu, closed %llu (%llu of them by "
            "the stall watch in giant walks, slowest park after it %lld us)\n",
            static_cast<unsigned long long>(runs), static_cast<unsigned long long>(end_prompt),
            static_cast<unsigned long long>(answered_no), static_cast<unsigned long long>(stopped),
            static_cast<unsigned long long>(stalled),
            static_cast<long long>(slowest_stall_close.count()));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tally counts;
    static headless::stall_watch watch(patience);
    const headless::stream_report report = headless::run_key_stream({data, size}, &watch);
    ++counts.runs;
    switch (report.end) {
    case headless::run_end::end_prompt:
        ++counts.end_prompt;
        break;
    case headless::run_end::answered_no:
        ++counts.answered_no;
        break;
    case headless::run_end::stopped:
        ++counts.stopped;
        break;
    case headless::run_end::none:
        break;
    }
    if (report.stalled) {
        ++counts.stalled;
        counts.slowest_stall_close =
            std::max(counts.slowest_stall_close, report.stall_close_to_park);
    }
    if (report.broken.empty()) return 0;
    for (const std::string& what : report.broken)
        std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}
