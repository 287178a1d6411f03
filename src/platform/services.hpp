#pragma once
// The real platform services: sleeps, the X11 message boxes, the end of the process.
#include "screen/platform_services.hpp"

#include <atomic>

namespace platform {

void sleep_ms(int ms);
// Flushes the standard streams and ends the process at once, whatever the other threads, the
// GL driver and freeglut are doing: no teardown runs.
[[noreturn]] void end_process(int status);

class x11_services final : public screen::platform_services {
  public:
    void sleep_ms(int ms) override;
    screen::box_answer ask_yes_no(std::string_view caption, std::string_view message) override;
    void show_ok(std::string_view caption, std::string_view message) override;
    [[noreturn]] void end_process(int status) override;
    [[noreturn]] void park_forever() override;

    // The calculator's X window, which boxes stay above (0 until the window exists).
    std::atomic<unsigned long> owner_window{0};
};

} // namespace platform
