// A small program on the real runtime and window, for the window tests of what the calculator
// reaches only late in a run: "report" raises a reportable error and answers on stdout what the
// box decided, "critical" raises a critical error, "echo" prints every key it gets, after
// leaving the ring unread for a second, "codes" writes every key's bytes on stdout, and when
// the run is stopped, those still in the ring; "pairs" writes every slot of the ring as it is
// taken, character and scan code.
#include "platform/run.hpp"
#include "screen/errors.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* mode = "report";

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void program(screen::runtime& rt) {
    screen::set_screen_mode(rt, 9, 1);
    screen::print_text(rt, "BOX TEST", true);
    if (std::strcmp(mode, "critical") == 0) {
        screen::raise_error(rt, 11);
        say("not ended");
        return;
    }
    if (std::strcmp(mode, "echo") == 0) {
        say("ready");
        // Keys typed now wait in the ring.
        rt.platform.sleep_ms(1000);
        for (;;) {
            const screen::text key = screen::wait_for_keys(rt, 1, 0, 0);
            if (rt.stop_flag.load()) screen::statement_check(rt, 1);
            if (!key.empty() && key[0] != 0) screen::print_text(rt, key, false);
        }
    }
    if (std::strcmp(mode, "codes") == 0) {
        say("ready");
        for (;;) {
            const bool stopping = rt.stop_flag.load() != 0;
            const screen::text key = screen::read_key(rt);
            if (stopping && key.empty()) screen::statement_check(rt, 1);
            if (key.empty()) {
                rt.platform.sleep_ms(1);
                continue;
            }
            std::string line = "key";
            for (char c : key) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(c));
                line += hex;
            }
            say(line.c_str());
        }
    }
    if (std::strcmp(mode, "pairs") == 0) {
        say("ready");
        screen::keyboard_ring& ring = rt.keys;
        for (;;) {
            const bool stopping = rt.stop_flag.load() != 0;
            const std::uint16_t head = ring.head.load(std::memory_order_relaxed);
            if (head == ring.tail.load(std::memory_order_acquire)) {
                if (stopping) screen::statement_check(rt, 1);
                rt.platform.sleep_ms(1);
                continue;
            }
            char line[32];
            std::snprintf(line, sizeof line, "pair %02x %02x", ring.bytes[head],
                          ring.bytes[head + 1]);
            screen::read_key(rt);
            say(line);
        }
    }
    // The box comes on a key, once the window is there to own it.
    say("waiting");
    screen::wait_for_keys(rt, 1, 0, 0);
    screen::raise_error(rt, 5);
    screen::statement_check(rt, 94);
    screen::print_text(rt, "GOES ON", true);
    say("continued");
    screen::wait_for_keys(rt, 1, 0, 0);
    screen::end_program(rt);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) mode = argv[1];
    platform::run_program(argc, argv, program);
}
