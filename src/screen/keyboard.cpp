// placeholder: replaced by the keyboard work
#include "screen/keyboard.hpp"
#include "screen/errors.hpp"
namespace screen {
bool push_key(keyboard_ring& ring, std::uint8_t c, std::uint8_t s) {
    const auto tail = ring.tail.load();
    const auto next = keyboard_ring::advance(tail);
    if (next == ring.head.load()) return false;
    ring.bytes[tail] = c;
    ring.bytes[tail + 1] = s;
    ring.tail.store(next);
    return true;
}
void deliver_key(runtime& rt, std::uint8_t c, std::uint8_t s) {
    push_key(rt.keys, c, s);
}
void request_pause(runtime&) {}
void request_break(runtime& rt) {
    rt.exit_requested = 1;
}
bool ring_empty(const keyboard_ring& r) {
    return r.head.load() == r.tail.load();
}
void empty_ring(keyboard_ring& r) {
    r.head.store(r.tail.load());
}
text read_key(runtime& rt) {
    rt.platform.sleep_ms(0);
    if (ring_empty(rt.keys)) return {};
    const auto head = rt.keys.head.load();
    text t(1, static_cast<char>(rt.keys.bytes[head]));
    rt.keys.head.store(keyboard_ring::advance(head));
    return t;
}
text wait_for_keys(runtime& rt, std::int32_t, std::int32_t, std::int32_t) {
    for (;;) {
        text k = read_key(rt);
        if (!k.empty() || rt.stop_flag) return k.substr(0, 1);
        rt.platform.sleep_ms(1);
    }
}
void end_program(runtime& rt) {
    rt.exit_requested = 1;
    park_program_thread(rt);
}
} // namespace screen
