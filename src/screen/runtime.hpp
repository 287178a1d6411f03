#pragma once
#include "screen/page.hpp"
#include "screen/platform_services.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace screen {

// The PC BIOS keyboard buffer: 16 two-byte slots at byte offsets 30 to 60, one always left free.
// The window thread writes slots and moves the tail, the program thread reads and moves the head.
struct keyboard_ring {
    static constexpr std::uint16_t first_offset = 30;
    static constexpr std::uint16_t end_offset = 62;
    std::array<std::uint8_t, 64> bytes{};
    std::atomic<std::uint16_t> head{first_offset};
    std::atomic<std::uint16_t> tail{first_offset};

    static std::uint16_t advance(std::uint16_t offset) {
        offset = static_cast<std::uint16_t>(offset + 2);
        return offset == end_offset ? first_offset : offset;
    }
};

// All shared state of the screen runtime. One object per run, passed explicitly.
struct runtime {
    explicit runtime(platform_services& services) : platform(services) {}
    runtime(const runtime&) = delete;
    runtime& operator=(const runtime&) = delete;

    platform_services& platform;

    screen_page page = make_initial_text_screen(); // the page shown in frames
    screen_page* active = &page;                   // the page text and drawing go to

    keyboard_ring keys;

    std::atomic<std::uint32_t> pending_error{0};
    std::atomic<std::uint32_t> check_flag{0};
    std::uint32_t error_line = 0;
    std::atomic<std::uint8_t> stop_flag{0};
    std::atomic<std::uint8_t> exit_requested{0};
    std::atomic<std::uint8_t> close_request{0};
    std::atomic<std::uint8_t> pause_flag{0};
    std::atomic<std::uint32_t> finished_threads{0};

    // Frame hand-over with the refresh thread.
    std::atomic<int> mode_change_request{0};
    std::atomic<bool> last_frame_valid{false};
    std::atomic<bool> threads_started{false};

    // The step count of the outline walk under way, 0 when none. A walk may run for minutes
    // without a sleep, but its steps bound it: a watchdog can tell it from a statement that
    // runs on.
    std::atomic<std::int32_t> outline_walk_steps{0};

    // Observation point for tests: called by statement_check with the line ordinal.
    std::function<void(std::uint32_t)> on_statement_check;
};

constexpr std::uint32_t program_thread_bit = 1;
constexpr std::uint32_t event_timer_thread_bit = 2;

} // namespace screen
