#include "screen/keyboard.hpp"

#include "screen/errors.hpp"
#include "screen/text_output.hpp"

namespace screen {

// One writer (the window thread) moves the tail, one reader (the program thread) moves the head.
// Each side publishes its index with release after touching the slot bytes, and reads the other
// side's index with acquire before touching them, so a slot is never seen half written.

bool push_key(keyboard_ring& ring, std::uint8_t character, std::uint8_t scan_code) {
    const std::uint16_t tail = ring.tail.load(std::memory_order_relaxed);
    const std::uint16_t next = keyboard_ring::advance(tail);
    if (next == ring.head.load(std::memory_order_acquire)) return false; // one slot stays free
    ring.bytes[tail] = character;
    ring.bytes[tail + 1] = scan_code;
    ring.tail.store(next, std::memory_order_release);
    return true;
}

void deliver_key(runtime& rt, std::uint8_t character, std::uint8_t scan_code) {
    // The key that ends a pause is used up by it.
    if (rt.pause_flag.exchange(0) != 0) return;
    push_key(rt.keys, character, scan_code);
}

void request_pause(runtime& rt) {
    rt.pause_flag.store(1);
    rt.check_flag.store(1);
}

void request_break(runtime& rt) {
    rt.exit_requested.store(1);
}

bool ring_empty(const keyboard_ring& ring) {
    return ring.head.load(std::memory_order_acquire) == ring.tail.load(std::memory_order_acquire);
}

void empty_ring(keyboard_ring& ring) {
    ring.head.store(ring.tail.load(std::memory_order_acquire), std::memory_order_release);
}

text read_key(runtime& rt) {
    if (rt.pending_error.load() != 0) return {};
    rt.platform.sleep_ms(0);
    keyboard_ring& ring = rt.keys;
    const std::uint16_t head = ring.head.load(std::memory_order_relaxed);
    if (head == ring.tail.load(std::memory_order_acquire)) return {};
    const std::uint8_t character = ring.bytes[head];
    const std::uint8_t scan_code = ring.bytes[head + 1];
    text key;
    if (character != 0 || scan_code == 0) {
        key.assign(1, static_cast<char>(character));
    } else {
        key.assign(1, '\0');
        key += static_cast<char>(scan_code);
    }
    ring.head.store(keyboard_ring::advance(head), std::memory_order_release);
    return key;
}

text wait_for_keys(runtime& rt, std::int32_t count, std::int32_t file_number,
                   std::int32_t from_file) {
    // Only the keyboard form is used; the file selection is not read.
    (void)file_number;
    (void)from_file;
    if (rt.pending_error.load() != 0 || count < 1) return {};
    text taken;
    for (;;) {
        const text key = read_key(rt);
        if (!key.empty()) taken += key[0]; // an extended key keeps only its zero byte
        if (rt.stop_flag.load() != 0) return taken;
        if (static_cast<std::int32_t>(taken.size()) == count) return taken;
        rt.platform.sleep_ms(1);
    }
}

void end_program(runtime& rt) {
    // No files are ever opened, so there are none to close.
    rt.active = &rt.page;
    const std::int32_t last_row = rt.page.height / cell_height;
    set_text_viewport(rt, last_row, last_row, 0b11);
    print_text(rt, {}, true);
    print_text(rt, "Press any key to continue", false);

    // Only a key pressed after the prompt ends the run.
    while (!read_key(rt).empty())
        rt.platform.sleep_ms(0);
    for (;;) {
        rt.platform.sleep_ms(0);
        if (rt.stop_flag.load() != 0) park_program_thread(rt);
        if (!read_key(rt).empty()) break;
    }
    rt.exit_requested.store(1);
    park_program_thread(rt);
}

} // namespace screen
