/*
 * Gives the runtime its sleeps, boxes and process end. The class methods pass each call on to the
 * free functions or to show_box, loading the owner window anew for each box.
 */
#include "platform/services.hpp"

#include "platform/message_box.hpp"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

void sleep_ms(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    // For 1500 ms this is 1 s and 500000000 ns. An interrupted nanosleep writes the time left back
    // into t, so the retry sleeps only the rest.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void x11_services::sleep_ms(int ms) {
    platform::sleep_ms(ms);
}

screen::box_answer x11_services::ask_yes_no(std::string_view caption, std::string_view message) {
    switch (show_box(box_kind::yes_no, caption, message, owner_window.load())) {
    case box_result::no:
        return screen::box_answer::no;
    case box_result::not_shown:
        return screen::box_answer::not_shown;
    // Any result other than no or not_shown counts as yes.
    default:
        return screen::box_answer::yes;
    }
}

void x11_services::show_ok(std::string_view caption, std::string_view message) {
    show_box(box_kind::ok, caption, message, owner_window.load());
}

void x11_services::end_process(int status) {
    platform::end_process(status);
}

void x11_services::park_forever() {
    for (;;)
        platform::sleep_ms(16);
}

} // namespace platform
