#include "platform/key_translation.hpp"

#include "screen/keyboard.hpp"

#include <array>

namespace platform {

namespace {

// A pair packed as character | scan << 8; no_key where the BIOS gives nothing.
constexpr std::uint32_t no_key = 0xFFFFFFFF;
constexpr std::uint32_t pair(unsigned character, unsigned scan) {
    return character | scan << 8;
}
constexpr std::uint32_t ext(unsigned scan) {
    return pair(0, scan);
}

struct key_row {
    pc_key key;
    std::uint32_t normal, shifted, ctrl, alt;
};

// clang-format off
constexpr key_row rows[] = {
    {pc_key::escape,        pair(0x1B, 0x01), pair(0x1B, 0x01), pair(0x1B, 0x01), ext(0x01)},
    {pc_key::digit1,        pair('1', 0x02), pair('!', 0x02), no_key,           ext(0x78)},
    {pc_key::digit2,        pair('2', 0x03), pair('@', 0x03), ext(0x03),        ext(0x79)},
    {pc_key::digit3,        pair('3', 0x04), pair('#', 0x04), no_key,           ext(0x7A)},
    {pc_key::digit4,        pair('4', 0x05), pair('$', 0x05), no_key,           ext(0x7B)},
    {pc_key::digit5,        pair('5', 0x06), pair('%', 0x06), no_key,           ext(0x7C)},
    {pc_key::digit6,        pair('6', 0x07), pair('^', 0x07), pair(0x1E, 0x07), ext(0x7D)},
    {pc_key::digit7,        pair('7', 0x08), pair('&', 0x08), no_key,           ext(0x7E)},
    {pc_key::digit8,        pair('8', 0x09), pair('*', 0x09), no_key,           ext(0x7F)},
    {pc_key::digit9,        pair('9', 0x0A), pair('(', 0x0A), no_key,           ext(0x80)},
    {pc_key::digit0,        pair('0', 0x0B), pair(')', 0x0B), no_key,           ext(0x81)},
    {pc_key::minus,         pair('-', 0x0C), pair('_', 0x0C), pair(0x1F, 0x0C), ext(0x82)},
    {pc_key::equals,        pair('=', 0x0D), pair('+', 0x0D), no_key,           ext(0x83)},
    {pc_key::backspace,     pair(0x08, 0x0E), pair(0x08, 0x0E), pair(0x7F, 0x0E), ext(0x0E)},
    {pc_key::tab,           pair(0x09, 0x0F), ext(0x0F),      ext(0x94),        ext(0xA5)},
    {pc_key::left_bracket,  pair('[', 0x1A), pair('{', 0x1A), pair(0x1B, 0x1A), ext(0x1A)},
    {pc_key::right_bracket, pair(']', 0x1B), pair('}', 0x1B), pair(0x1D, 0x1B), ext(0x1B)},
    {pc_key::enter,         pair(0x0D, 0x1C), pair(0x0D, 0x1C), pair(0x0A, 0x1C), ext(0x1C)},
    {pc_key::semicolon,     pair(';', 0x27), pair(':', 0x27), no_key,           ext(0x27)},
    {pc_key::apostrophe,    pair('\'', 0x28), pair('"', 0x28), no_key,          ext(0x28)},
    {pc_key::grave,         pair('`', 0x29), pair('~', 0x29), no_key,           ext(0x29)},
    {pc_key::backslash,     pair('\\', 0x2B), pair('|', 0x2B), pair(0x1C, 0x2B), ext(0x2B)},
    {pc_key::comma,         pair(',', 0x33), pair('<', 0x33), no_key,           ext(0x33)},
    {pc_key::period,        pair('.', 0x34), pair('>', 0x34), no_key,           ext(0x34)},
    {pc_key::slash,         pair('/', 0x35), pair('?', 0x35), no_key,           ext(0x35)},
    {pc_key::space,         pair(' ', 0x39), pair(' ', 0x39), pair(' ', 0x39),  pair(' ', 0x39)},
    {pc_key::f11,           ext(0x85), ext(0x87), ext(0x89), ext(0x8B)},
    {pc_key::f12,           ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)},
    {pc_key::home,          ext(0x47), ext(0x47), ext(0x77), ext(0x97)},
    {pc_key::up,            ext(0x48), ext(0x48), ext(0x8D), ext(0x98)},
    {pc_key::page_up,       ext(0x49), ext(0x49), ext(0x84), ext(0x99)},
    {pc_key::left,          ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)},
    {pc_key::right,         ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)},
    {pc_key::end,           ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)},
    {pc_key::down,          ext(0x50), ext(0x50), ext(0x91), ext(0xA0)},
    {pc_key::page_down,     ext(0x51), ext(0x51), ext(0x76), ext(0xA1)},
    {pc_key::insert,        ext(0x52), ext(0x52), ext(0x92), ext(0xA2)},
    {pc_key::del,           ext(0x53), ext(0x53), ext(0x93), ext(0xA3)},
    {pc_key::kp_divide,     pair('/', 0x35), pair('/', 0x35), ext(0x95), ext(0xA4)},
    {pc_key::kp_multiply,   pair('*', 0x37), pair('*', 0x37), ext(0x96), ext(0x37)},
    {pc_key::kp_subtract,   pair('-', 0x4A), pair('-', 0x4A), ext(0x8E), ext(0x4A)},
    {pc_key::kp_add,        pair('+', 0x4E), pair('+', 0x4E), ext(0x90), ext(0x4E)},
    {pc_key::kp_enter,      pair(0x0D, 0x1C), pair(0x0D, 0x1C), pair(0x0A, 0x1C), ext(0xA6)},
    // Print Screen alone prints the screen and Alt+Print Screen is System Request: neither is a
    // key of the ring.
    {pc_key::print_screen,  no_key, no_key, ext(0x72), no_key},
};

// Letters: scan codes in alphabetical order.
constexpr std::uint8_t letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The keypad's digit keys: the digit with Num Lock, else the navigation key of the same place.
struct keypad_row {
    pc_key key;
    char digit;
    std::uint8_t scan;
    pc_key navigation; // none: the middle key, which gives nothing without Num Lock
    std::uint32_t ctrl;
};
constexpr keypad_row keypad[] = {
    {pc_key::kp7, '7', 0x47, pc_key::home, ext(0x77)},
    {pc_key::kp8, '8', 0x48, pc_key::up, ext(0x8D)},
    {pc_key::kp9, '9', 0x49, pc_key::page_up, ext(0x84)},
    {pc_key::kp4, '4', 0x4B, pc_key::left, ext(0x73)},
    {pc_key::kp5, '5', 0x4C, pc_key::none, ext(0x8F)},
    {pc_key::kp6, '6', 0x4D, pc_key::right, ext(0x74)},
    {pc_key::kp1, '1', 0x4F, pc_key::end, ext(0x75)},
    {pc_key::kp2, '2', 0x50, pc_key::down, ext(0x91)},
    {pc_key::kp3, '3', 0x51, pc_key::page_down, ext(0x76)},
    {pc_key::kp0, '0', 0x52, pc_key::insert, ext(0x92)},
    {pc_key::kp_decimal, '.', 0x53, pc_key::del, ext(0x93)},
};
// clang-format on

std::optional<bios_key> unpack(std::uint32_t packed) {
    if (packed == no_key) return std::nullopt;
    return bios_key{static_cast<std::uint8_t>(packed & 0xFF),
                    static_cast<std::uint8_t>(packed >> 8)};
}

// Alt wins over Ctrl, Ctrl over Shift.
std::uint32_t level(std::uint32_t normal, std::uint32_t shifted, std::uint32_t ctrl,
                    std::uint32_t alt, key_modifiers mods) {
    if (mods.alt) return alt;
    if (mods.ctrl) return ctrl;
    return mods.shift ? shifted : normal;
}

} // namespace

std::optional<bios_key> translate_key(pc_key key, key_modifiers mods) {
    const auto k = static_cast<int>(key);
    if (key >= pc_key::a && key <= pc_key::z) {
        const int index = k - static_cast<int>(pc_key::a);
        const unsigned scan = letter_scan[index];
        const bool upper = mods.shift != mods.caps_lock;
        return unpack(level(pair(static_cast<unsigned>((upper ? 'A' : 'a') + index), scan),
                            pair(static_cast<unsigned>((upper ? 'A' : 'a') + index), scan),
                            pair(static_cast<unsigned>(index + 1), scan), ext(scan), mods));
    }
    if (key >= pc_key::f1 && key <= pc_key::f10) {
        const unsigned scan = 0x3B + static_cast<unsigned>(k - static_cast<int>(pc_key::f1));
        return unpack(level(ext(scan), ext(scan + 0x19), ext(scan + 0x23), ext(scan + 0x2D), mods));
    }
    for (const keypad_row& row : keypad) {
        if (row.key != key) continue;
        if (mods.alt) return std::nullopt; // the keypad under Alt types codes (alt_keypad_code)
        if (mods.ctrl) return unpack(row.ctrl);
        if (mods.num_lock != mods.shift)
            return bios_key{static_cast<std::uint8_t>(row.digit), row.scan};
        if (row.navigation == pc_key::none) return std::nullopt;
        return translate_key(row.navigation, {});
    }
    for (const key_row& row : rows)
        if (row.key == key) return unpack(level(row.normal, row.shifted, row.ctrl, row.alt, mods));
    return std::nullopt;
}

bool alt_keypad_code::press(pc_key key, key_modifiers mods) {
    if (!mods.alt) {
        // Alt is up, whether or not its release came (it does not when the focus moved away).
        code_ = 0;
        return false;
    }
    for (const keypad_row& row : keypad) {
        if (row.key != key || row.digit == '.') continue;
        code_ = static_cast<std::uint8_t>(code_ * 10 + (row.digit - '0'));
        return true;
    }
    switch (key) {
    case pc_key::shift:
    case pc_key::ctrl:
    case pc_key::alt:
    case pc_key::caps_lock:
    case pc_key::num_lock:
    case pc_key::scroll_lock:
        break;
    default:
        code_ = 0;
        break;
    }
    return false;
}

std::optional<bios_key> alt_keypad_code::release(pc_key key) {
    if (key != pc_key::alt) return std::nullopt;
    const std::uint8_t code = code_;
    code_ = 0;
    if (code == 0) return std::nullopt;
    return bios_key{code, 0};
}

alt_keypad_code& window_alt_code() {
    static alt_keypad_code code;
    return code;
}

void process_key_press(screen::runtime& rt, pc_key key, key_modifiers mods,
                       alt_keypad_code& alt_code) {
    if (alt_code.press(key, mods)) return;
    switch (key) {
    case pc_key::pause:
        if (mods.ctrl)
            screen::request_break(rt);
        else
            screen::request_pause(rt);
        return;
    case pc_key::break_key:
        screen::request_break(rt);
        return;
    case pc_key::scroll_lock:
        if (mods.ctrl) screen::request_break(rt);
        return;
    case pc_key::num_lock:
        if (mods.ctrl) screen::request_pause(rt);
        return;
    case pc_key::enter:
    case pc_key::kp_enter:
        if (mods.alt) return; // Alt+Enter is swallowed
        break;
    default:
        break;
    }
    if (const auto pc = translate_key(key, mods))
        screen::deliver_key(rt, pc->character, pc->scan_code);
}

void process_key_release(screen::runtime& rt, pc_key key, alt_keypad_code& alt_code) {
    if (const auto pc = alt_code.release(key))
        screen::deliver_key(rt, pc->character, pc->scan_code);
}

} // namespace platform
