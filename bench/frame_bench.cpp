// build_frame on a changed and on an unchanged page, beside a copy of one frame's bytes.
#include "no_platform.hpp"
#include "screen/frame.hpp"
#include "screen/text_output.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using bench::no_platform;

// A page with text all over it, as the calculator's screen has.
struct page_setup {
    no_platform platform;
    screen::runtime rt{platform};
    std::unique_ptr<screen::frame_queue> queue = std::make_unique<screen::frame_queue>();
    page_setup() {
        screen::set_screen_mode(rt, 9, 1);
        for (int row = 0; row < 24; ++row)
            screen::print_text(rt, "CENTRE OF GRAVITY  W = 3000 kg  lh= 2500 mm  a = 1234 mm",
                               true);
        screen::build_frame(rt, *queue);
        queue->newest();
    }
};

void build_frame_changed(benchmark::State& state) {
    page_setup s;
    std::uint8_t colour = 1;
    for (auto _ : state) {
        // One pixel near the end changes: the comparison runs almost to the end, then the
        // whole frame is built.
        s.rt.page.at(600, 340) = colour;
        colour ^= 3;
        const bool built = screen::build_frame(s.rt, *s.queue);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(s.queue->newest());
    }
    state.SetBytesProcessed(state.iterations() * 640 * 350 * 4);
}

void build_frame_unchanged(benchmark::State& state) {
    page_setup s;
    for (auto _ : state) {
        const bool built = screen::build_frame(s.rt, *s.queue);
        benchmark::DoNotOptimize(built);
    }
    state.SetBytesProcessed(state.iterations() * 640 * 350 * 4);
}

void memcpy_frame(benchmark::State& state) {
    std::vector<std::uint32_t> from(640 * 350, 0xFF00AA00u), to(640 * 350);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 350 * 4);
}

} // namespace

BENCHMARK(memcpy_frame);
BENCHMARK(build_frame_changed);
BENCHMARK(build_frame_unchanged);
BENCHMARK_MAIN();
