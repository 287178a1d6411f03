#pragma once
#include <string_view>

namespace screen {

enum class box_answer { yes, no, not_shown };

// Everything the runtime needs from the outside world. The window program passes the real one,
// tests pass a scripted one.
struct platform_services {
    virtual ~platform_services() = default;
    // Sleeps for the given milliseconds; 0 yields the processor.
    virtual void sleep_ms(int ms) = 0;
    // A Yes/No box that blocks the calling thread until it is answered.
    virtual box_answer ask_yes_no(std::string_view caption, std::string_view message) = 0;
    // A box with one OK button that blocks the calling thread until it is closed.
    virtual void show_ok(std::string_view caption, std::string_view message) = 0;
    // Ends the whole process with the status.
    [[noreturn]] virtual void end_process(int status) = 0;
    // The calling thread never runs the program again.
    [[noreturn]] virtual void park_forever() = 0;
};

} // namespace screen
