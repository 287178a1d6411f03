#pragma once
// Keys as the PC keyboard has them, and their (character, scan code) pairs as the PC BIOS
// keyboard interface reports them: the scan code by the key's place, whatever the layout, the
// character as the layout types it. No window-system headers here.
#include "screen/runtime.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Named after the US key at each place.
enum class pc_key : std::uint8_t {
    none,
    // clang-format off
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
    minus, equals, left_bracket, right_bracket, semicolon, apostrophe, grave, backslash,
    comma, period, slash,
    iso_extra, // the key between left Shift and Z on 102-key keyboards
    space, escape, backspace, tab, enter,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, page_up, left, right, end, down, page_down, insert, del,
    kp0, kp1, kp2, kp3, kp4, kp5, kp6, kp7, kp8, kp9, kp_decimal,
    kp_divide, kp_multiply, kp_subtract, kp_add, kp_enter,
    shift, ctrl, alt, alt_gr, caps_lock, num_lock, scroll_lock, pause, break_key, print_screen,
    // clang-format on
};

// The place of a key from its XKB key name (AE01, AD01, KP7, ...); none for a key the PC
// keyboard does not have.
pc_key key_at(std::string_view xkb_key_name);
// What the layout makes a key do when that is more than typing: a modifier, a lock, Pause,
// Break, Print Screen, Escape; from the key's symbols level by level (X keysym numbers): Pause,
// Scroll Lock and Print (or System Request) on any level name the key, Break only unshifted, the
// rest by the unshifted symbol. None for a key that only types.
pc_key key_role(const unsigned long* keysyms, int levels);
// The key an event of this key gives: its role when it has one, else its place.
pc_key key_of(pc_key place, pc_key role);

// The code page 437 code of a character, where code page 437 has it.
std::optional<std::uint8_t> cp437_code(char32_t character);

struct key_modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A key as the layout typed it: its place and the character the layout gives it in the event's
// state, Shift, Caps Lock, Num Lock and the third level included but Ctrl and Alt left out; 0
// when it gives none (a dead key, a navigation key).
struct typed_key {
    pc_key key = pc_key::none;
    char32_t character = 0;
};

struct bios_key {
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool operator==(const bios_key&) const = default;
};

// The pair a key press gives, or nothing for a key that never reaches the keyboard ring
// (modifiers, locks, Pause, dead keys, combinations the BIOS has no code for). A character code
// page 437 lacks gives (0, the place's scan code), as a key without a character does.
std::optional<bios_key> translate_key(typed_key key, key_modifiers mods);

// A character code typed as decimal digits on the keypad while Alt is held: each digit makes
// the code ten times larger plus the digit, modulo 256, and gives nothing of its own; any other
// key but the modifiers and locks clears it; releasing Alt hands over (code, 0) unless the code
// is 0, and starts again. The keypad's digit keys count whatever Num Lock is.
class alt_keypad_code {
  public:
    // True when the press is a digit of the code, so that it gives no pair of its own.
    bool press(pc_key key, key_modifiers mods);
    // A key release: the pair the code gives when it is the release of Alt.
    std::optional<bios_key> release(pc_key key);

  private:
    std::uint8_t code_ = 0;
};

// The window thread's code in the making.
alt_keypad_code& window_alt_code();

// Key processing for one key press: Pause and Ctrl+Num Lock pause, Ctrl+Break (or Break) and
// Ctrl+Scroll Lock end the program, Alt+Enter is swallowed, keypad digits under Alt go into the
// code, every other key with a pair goes to the runtime.
void process_key_press(screen::runtime& rt, typed_key key, key_modifiers mods,
                       alt_keypad_code& alt_code = window_alt_code());
// Key processing for one key release: only Alt's release can give a pair (the keypad code).
void process_key_release(screen::runtime& rt, pc_key key,
                         alt_keypad_code& alt_code = window_alt_code());

} // namespace platform
