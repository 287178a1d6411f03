#pragma once
#include "screen/runtime.hpp"
#include "screen/text.hpp"

#include <cstdint>

namespace screen {

// Window side: appends a key to the ring; false when the ring is full and the key is dropped.
bool push_key(keyboard_ring& ring, std::uint8_t character, std::uint8_t scan_code);
// Window side: a key press as key processing hands it over. While a pause is on, the key ends
// the pause and is consumed; otherwise it goes into the ring.
void deliver_key(runtime& rt, std::uint8_t character, std::uint8_t scan_code);
// Window side: Pause (or Ctrl+Num Lock) stops the program at its next statement boundary.
void request_pause(runtime& rt);
// Window side: Ctrl+Break (or Ctrl+Scroll Lock).
void request_break(runtime& rt);
bool ring_empty(const keyboard_ring& ring);
void empty_ring(keyboard_ring& ring);

// Program side.
text read_key(runtime& rt);
text wait_for_keys(runtime& rt, std::int32_t count, std::int32_t file_number,
                   std::int32_t from_file);
[[noreturn]] void end_program(runtime& rt);

} // namespace screen
