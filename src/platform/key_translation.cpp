/*
 * Turns a key's place and the layout's character into the pair a PC BIOS would report, and acts on
 * the keys that pause or break instead of typing. The tables hold what depends on the place alone;
 * translate_key picks the table for the key, then the entry for the strongest modifier held. A
 * press passes through the Alt code accumulator first, then the special keys, and only then
 * translation and delivery to the runtime. The accumulator carries state from press to release, so
 * both handlers have to be given the same one.
 */
#include "platform/key_translation.hpp"

#include "screen/keyboard.hpp"

#include <X11/keysym.h>

#include <array>

namespace platform {

namespace {

// A pair packed as character | scan << 8; no_key where the BIOS gives nothing.
constexpr std::uint32_t no_key = 0xFFFFFFFF;
// Neither argument is masked, so both must fit in 8 bits. pair('A', 0x1E) is 0x1E41, and no such
// pair can equal no_key, which has its upper 16 bits set.
constexpr std::uint32_t pair(unsigned character, unsigned scan) {
    return character | scan << 8;
}
// Character 0 tells the reader of the pair that the scan code alone identifies the key.
constexpr std::uint32_t ext(unsigned scan) {
    return pair(0, scan);
}

// Keys that type no character: their pairs as the US BIOS gives them.
struct key_row {
    // One pair for each modifier level. The layout's character is not consulted for these keys, so
    // the space bar gives ' ' even where the layout puts some other character on it.
    pc_key key;
    std::uint32_t normal, shifted, ctrl, alt;
};

// clang-format off
constexpr key_row rows[] = {
    {pc_key::escape,        pair(0x1B, 0x01), pair(0x1B, 0x01), pair(0x1B, 0x01), ext(0x01)},
    {pc_key::backspace,     pair(0x08, 0x0E), pair(0x08, 0x0E), pair(0x7F, 0x0E), ext(0x0E)},
    {pc_key::tab,           pair(0x09, 0x0F), ext(0x0F),      ext(0x94),        ext(0xA5)},
    {pc_key::enter,         pair(0x0D, 0x1C), pair(0x0D, 0x1C), pair(0x0A, 0x1C), ext(0x1C)},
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

// The keys of the main block that type characters, other than the letters: the scan code of
// the place, and what Ctrl and Alt give there, which a PC takes from the place too.
struct character_row {
    // There is no column for the plain or shifted character, because that comes from the layout.
    // The ctrl entry is only a default: translate_key replaces it when the layout types an ASCII
    // letter at this place.
    pc_key key;
    std::uint8_t scan;
    std::uint32_t ctrl, alt;
};
constexpr character_row character_rows[] = {
    {pc_key::digit1,        0x02, no_key,           ext(0x78)},
    {pc_key::digit2,        0x03, ext(0x03),        ext(0x79)},
    {pc_key::digit3,        0x04, no_key,           ext(0x7A)},
    {pc_key::digit4,        0x05, no_key,           ext(0x7B)},
    {pc_key::digit5,        0x06, no_key,           ext(0x7C)},
    {pc_key::digit6,        0x07, pair(0x1E, 0x07), ext(0x7D)},
    {pc_key::digit7,        0x08, no_key,           ext(0x7E)},
    {pc_key::digit8,        0x09, no_key,           ext(0x7F)},
    {pc_key::digit9,        0x0A, no_key,           ext(0x80)},
    {pc_key::digit0,        0x0B, no_key,           ext(0x81)},
    {pc_key::minus,         0x0C, pair(0x1F, 0x0C), ext(0x82)},
    {pc_key::equals,        0x0D, no_key,           ext(0x83)},
    {pc_key::left_bracket,  0x1A, pair(0x1B, 0x1A), ext(0x1A)},
    {pc_key::right_bracket, 0x1B, pair(0x1D, 0x1B), ext(0x1B)},
    {pc_key::semicolon,     0x27, no_key,           ext(0x27)},
    {pc_key::apostrophe,    0x28, no_key,           ext(0x28)},
    {pc_key::grave,         0x29, no_key,           ext(0x29)},
    {pc_key::backslash,     0x2B, pair(0x1C, 0x2B), ext(0x2B)},
    {pc_key::comma,         0x33, no_key,           ext(0x33)},
    {pc_key::period,        0x34, no_key,           ext(0x34)},
    {pc_key::slash,         0x35, no_key,           ext(0x35)},
    {pc_key::iso_extra,     0x56, no_key,           ext(0x56)},
};

// Letters: scan codes in alphabetical order of the US letters at their places.
constexpr std::uint8_t letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The keypad's digit keys: the layout's character when it types one (with Num Lock, Shift
// turning it round), else the navigation key of the same place.
struct keypad_row {
    // A row serves both translate_key and the Alt codes. Alt has no column, since under Alt these
    // keys give no pair at all.
    pc_key key;
    // The '.' of the decimal key marks it as no digit; alt_keypad_code::press skips that row.
    char digit; // for the Alt codes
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

// XKB key names, the same whatever the layout and the keycodes.
struct place_row {
    // Compared whole and with case, so a name must stand here exactly as the keymap spells it,
    // without padding.
    std::string_view name;
    pc_key key;
};
// Several names may lead to one key: BKSL and AC12 both mean backslash, and left and right Shift,
// Ctrl and Alt are not told apart.
constexpr place_row places[] = {
    {"TLDE", pc_key::grave}, {"AE01", pc_key::digit1}, {"AE02", pc_key::digit2},
    {"AE03", pc_key::digit3}, {"AE04", pc_key::digit4}, {"AE05", pc_key::digit5},
    {"AE06", pc_key::digit6}, {"AE07", pc_key::digit7}, {"AE08", pc_key::digit8},
    {"AE09", pc_key::digit9}, {"AE10", pc_key::digit0}, {"AE11", pc_key::minus},
    {"AE12", pc_key::equals}, {"BKSP", pc_key::backspace}, {"TAB", pc_key::tab},
    {"AD01", pc_key::q}, {"AD02", pc_key::w}, {"AD03", pc_key::e}, {"AD04", pc_key::r},
    {"AD05", pc_key::t}, {"AD06", pc_key::y}, {"AD07", pc_key::u}, {"AD08", pc_key::i},
    {"AD09", pc_key::o}, {"AD10", pc_key::p}, {"AD11", pc_key::left_bracket},
    {"AD12", pc_key::right_bracket}, {"RTRN", pc_key::enter}, {"CAPS", pc_key::caps_lock},
    {"AC01", pc_key::a}, {"AC02", pc_key::s}, {"AC03", pc_key::d}, {"AC04", pc_key::f},
    {"AC05", pc_key::g}, {"AC06", pc_key::h}, {"AC07", pc_key::j}, {"AC08", pc_key::k},
    {"AC09", pc_key::l}, {"AC10", pc_key::semicolon}, {"AC11", pc_key::apostrophe},
    {"BKSL", pc_key::backslash}, {"AC12", pc_key::backslash}, {"LFSH", pc_key::shift},
    {"LSGT", pc_key::iso_extra}, {"AB01", pc_key::z}, {"AB02", pc_key::x}, {"AB03", pc_key::c},
    {"AB04", pc_key::v}, {"AB05", pc_key::b}, {"AB06", pc_key::n}, {"AB07", pc_key::m},
    {"AB08", pc_key::comma}, {"AB09", pc_key::period}, {"AB10", pc_key::slash},
    {"RTSH", pc_key::shift}, {"LCTL", pc_key::ctrl}, {"LALT", pc_key::alt},
    {"SPCE", pc_key::space}, {"RALT", pc_key::alt}, {"RCTL", pc_key::ctrl},
    {"ESC", pc_key::escape}, {"FK01", pc_key::f1}, {"FK02", pc_key::f2}, {"FK03", pc_key::f3},
    {"FK04", pc_key::f4}, {"FK05", pc_key::f5}, {"FK06", pc_key::f6}, {"FK07", pc_key::f7},
    {"FK08", pc_key::f8}, {"FK09", pc_key::f9}, {"FK10", pc_key::f10}, {"FK11", pc_key::f11},
    {"FK12", pc_key::f12}, {"PRSC", pc_key::print_screen}, {"SCLK", pc_key::scroll_lock},
    {"PAUS", pc_key::pause}, {"INS", pc_key::insert}, {"HOME", pc_key::home},
    {"PGUP", pc_key::page_up}, {"DELE", pc_key::del}, {"END", pc_key::end},
    {"PGDN", pc_key::page_down}, {"UP", pc_key::up}, {"LEFT", pc_key::left},
    {"DOWN", pc_key::down}, {"RGHT", pc_key::right}, {"NMLK", pc_key::num_lock},
    {"KPDV", pc_key::kp_divide}, {"KPMU", pc_key::kp_multiply}, {"KPSU", pc_key::kp_subtract},
    {"KP7", pc_key::kp7}, {"KP8", pc_key::kp8}, {"KP9", pc_key::kp9}, {"KPAD", pc_key::kp_add},
    {"KP4", pc_key::kp4}, {"KP5", pc_key::kp5}, {"KP6", pc_key::kp6}, {"KP1", pc_key::kp1},
    {"KP2", pc_key::kp2}, {"KP3", pc_key::kp3}, {"KPEN", pc_key::kp_enter},
    {"KP0", pc_key::kp0}, {"KPDL", pc_key::kp_decimal},
};

// Code page 437 from 0x80 on, by code.
constexpr char16_t cp437_upper[128] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■',
    u'\u00A0'};
// clang-format on

std::optional<bios_key> unpack(std::uint32_t packed) {
    // This test has to come before the split: no_key cut into bytes would look like the real pair
    // (0xFF, 0xFF).
    if (packed == no_key) return std::nullopt;
    return bios_key{static_cast<std::uint8_t>(packed & 0xFF),
                    static_cast<std::uint8_t>(packed >> 8)};
}

// Alt wins over Ctrl, Ctrl over Shift.
std::uint32_t level(std::uint32_t normal, std::uint32_t shifted, std::uint32_t ctrl,
                    std::uint32_t alt, key_modifiers mods) {
    // The order of these tests is the precedence: Ctrl+Alt+F1 gives the Alt pair, Ctrl+Shift+F1
    // the Ctrl pair. An entry of no_key is returned as it is, with no fall back to a weaker
    // modifier.
    if (mods.alt) return alt;
    if (mods.ctrl) return ctrl;
    return mods.shift ? shifted : normal;
}

bool is_ascii_letter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// What a character key types: the layout's character in code page 437, or (0, scan) for one
// code page 437 lacks; nothing for a dead key or a key that gives no printable character.
std::uint32_t typed(char32_t character, unsigned scan) {
    // A dead key arrives as character 0 and ends here. Control characters end here too, so a
    // character key cannot pass one off as typed text.
    if (character < 0x20 || character == 0x7F) return no_key;
    const auto code = cp437_code(character);
    // For example é at scan 0x03 gives (0x82, 0x03), while €, which the code page lacks, gives (0,
    // 0x03) there.
    return code ? pair(*code, scan) : ext(scan);
}

} // namespace

pc_key key_at(std::string_view xkb_key_name) {
    for (const place_row& row : places)
        if (row.name == xkb_key_name) return row.key;
    return pc_key::none;
}

pc_key key_role(const unsigned long* keysyms, int levels) {
    // These keys are looked for on every level, lowest first. A key with Pause on level 0 and
    // Break on level 1 is therefore Pause, and the Ctrl that makes it a break is handled in
    // process_key_press.
    for (int i = 0; i < levels; ++i) {
        switch (keysyms[i]) {
        case XK_Pause:
            return pc_key::pause;
        case XK_Break:
            if (i == 0) return pc_key::break_key;
            // Leaves only the switch: a Break above level 0 is passed over and the search goes on
            // with the next level.
            break;
        case XK_Scroll_Lock:
            return pc_key::scroll_lock;
        case XK_Print:
        case XK_Sys_Req:
            return pc_key::print_screen;
        default:
            break;
        }
    }
    // With no levels the caller's pointer may be null, as from an empty vector, so the first
    // symbol must not be read.
    if (levels < 1) return pc_key::none;
    switch (keysyms[0]) {
    case XK_Shift_L:
    case XK_Shift_R:
        return pc_key::shift;
    case XK_Control_L:
    case XK_Control_R:
        return pc_key::ctrl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return pc_key::alt;
    // These get a key of their own rather than alt: a right Alt key that selects the third level
    // must not hand over a keypad code when it is released.
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return pc_key::alt_gr;
    case XK_Caps_Lock:
    case XK_Shift_Lock:
        return pc_key::caps_lock;
    case XK_Num_Lock:
        return pc_key::num_lock;
    case XK_Escape:
        return pc_key::escape;
    default:
        return pc_key::none;
    }
}

pc_key key_of(pc_key place, pc_key role) {
    // The role wins so that a remapped key acts as the layout says: a key at the Caps Lock place
    // whose symbol is Control_L gives ctrl. An ordinary letter has no role and keeps its place.
    return role != pc_key::none ? role : place;
}

std::optional<std::uint8_t> cp437_code(char32_t character) {
    // Code page 437 agrees with ASCII in this range, so the code is the character itself. 0x7F is
    // left out and finds no match below either.
    if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
    // Of the symbols below 0x20 only these two are typed characters: the rest stand on codes
    // that the line input takes as Backspace, Tab or Enter.
    if (character == U'¶') return 0x14;
    if (character == U'§') return 0x15;
    // The index is the distance from 0x80: é stands at index 2 and gives 0x82.
    for (unsigned i = 0; i < 128; ++i)
        if (cp437_upper[i] == character) return static_cast<std::uint8_t>(0x80 + i);
    return std::nullopt;
}

// The branches go by kind of key: letters, other character keys, F1 to F10, keypad digits, then
// the fixed rows. Modifiers, locks and Pause are in none of them and fall through to nothing.
std::optional<bios_key> translate_key(typed_key typed_key, key_modifiers mods) {
    const pc_key key = typed_key.key;
    const char32_t character = typed_key.character;
    const auto k = static_cast<int>(key);
    // This range test and the index below need a to z to stay contiguous and in order in pc_key,
    // matching letter_scan. On a layout that types 'a' at the US Q place, the index is 16 and the
    // scan 0x10: plain gives (0x61, 0x10), Ctrl (0x01, 0x10) and Alt (0, 0x10).
    if (key >= pc_key::a && key <= pc_key::z) {
        const int index = k - static_cast<int>(pc_key::a);
        const unsigned scan = letter_scan[index];
        // Ctrl gives the control code of the letter the layout puts here; a letter of another
        // script stands for the US letter of its place, and a place that types no letter has
        // no control code.
        std::uint32_t ctrl = no_key;
        // The mask makes case irrelevant: 'C' (0x43) and 'c' (0x63) both give 3. For a Cyrillic ф
        // at the US A place the next branch uses the index instead, 0 + 1, so Ctrl gives 1.
        if (is_ascii_letter(character))
            ctrl = pair(static_cast<unsigned>(character) & 0x1F, scan);
        else if (character >= 0x80)
            ctrl = pair(static_cast<unsigned>(index + 1), scan);
        // Shift is already in the layout's character, so one value serves as both the normal and
        // the shifted level.
        const std::uint32_t plain = typed(character, scan);
        return unpack(level(plain, plain, ctrl, ext(scan), mods));
    }
    for (const character_row& row : character_rows) {
        if (row.key != key) continue;
        std::uint32_t ctrl = row.ctrl;
        // A layout may put a letter on a US punctuation place. With 'm' at the semicolon place
        // Ctrl gives (0x0D, 0x27), though the row itself has no Ctrl pair.
        if (is_ascii_letter(character))
            ctrl = pair(static_cast<unsigned>(character) & 0x1F, row.scan);
        const std::uint32_t plain = typed(character, row.scan);
        return unpack(level(plain, plain, ctrl, row.alt, mods));
    }
    if (key >= pc_key::f1 && key <= pc_key::f10) {
        // F1 to F10 have consecutive scan codes in each of the four levels, so offsets replace a
        // table. F3 gives 0x3D plain, 0x56 with Shift, 0x60 with Ctrl and 0x6A with Alt. F11 and
        // F12 do not fit these offsets and have rows of their own.
        const unsigned scan = 0x3B + static_cast<unsigned>(k - static_cast<int>(pc_key::f1));
        return unpack(level(ext(scan), ext(scan + 0x19), ext(scan + 0x23), ext(scan + 0x2D), mods));
    }
    for (const keypad_row& row : keypad) {
        if (row.key != key) continue;
        if (mods.alt) return std::nullopt; // the keypad under Alt types codes (alt_keypad_code)
        if (mods.ctrl) return unpack(row.ctrl);
        // A character here means that the layout typed one, whatever it is: a keypad that types
        // ',' at the decimal place gives (0x2C, 0x53).
        if (character >= 0x20) return unpack(typed(character, row.scan));
        if (row.navigation == pc_key::none) return std::nullopt;
        // No character means navigation: kp7 becomes home and gives (0, 0x47). The call goes one
        // level deep, because the navigation keys are found in rows. The modifiers can be dropped:
        // Alt and Ctrl have returned above, and Shift changes nothing in those rows.
        return translate_key({row.navigation}, {});
    }
    for (const key_row& row : rows)
        if (row.key == key) return unpack(level(row.normal, row.shifted, row.ctrl, row.alt, mods));
    return std::nullopt;
}

// Has to see every key press, not just the digits, since the other keys are what clears a code in
// progress.
bool alt_keypad_code::press(pc_key key, key_modifiers mods) {
    if (!mods.alt) {
        // Alt is up, whether or not its release came (it does not when the focus moved away).
        code_ = 0;
        return false;
    }
    for (const keypad_row& row : keypad) {
        if (row.key != key || row.digit == '.') continue;
        // The cast keeps the low 8 bits at every step. 1, 6, 0 runs through 1 and 16 to 160; 3, 0,
        // 0 runs through 3 and 30 to 300, which is kept as 44.
        code_ = static_cast<std::uint8_t>(code_ * 10 + (row.digit - '0'));
        return true;
    }
    // Modifiers and locks leave the code alone, so that Num Lock or Shift can be pressed between
    // two digits. The decimal key arrives here as well and clears it.
    switch (key) {
    case pc_key::shift:
    case pc_key::ctrl:
    case pc_key::alt:
    case pc_key::alt_gr:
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
    // The code is cleared before it is judged, so the next Alt starts from 0 whatever this one
    // gave. Digits that come to 0 modulo 256, such as 2, 5, 6, give nothing, just as Alt released
    // without digits does.
    const std::uint8_t code = code_;
    code_ = 0;
    if (code == 0) return std::nullopt;
    return bios_key{code, 0};
}

alt_keypad_code& window_alt_code() {
    // Created on the first call and kept until the program ends. It is the default argument of
    // both handlers, which is how a press and a later release come to share one code.
    static alt_keypad_code code;
    return code;
}

void process_key_press(screen::runtime& rt, typed_key key, key_modifiers mods,
                       alt_keypad_code& alt_code) {
    // Comes first so that a digit of a code is not also delivered as a key, and so that keys which
    // return early below still clear the code.
    if (alt_code.press(key.key, mods)) return;
    switch (key.key) {
    case pc_key::pause:
        // Ctrl turns Pause into a break, as on a PC keyboard, where the two share a key.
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
        // Only Alt is tested, so adding Ctrl or Shift does not let Enter through, and the keypad's
        // Enter is treated alike.
        if (mods.alt) return; // Alt+Enter is swallowed
        break;
    default:
        break;
    }
    // Dead keys, modifiers and combinations without a code come back empty and deliver nothing.
    if (const auto pc = translate_key(key, mods))
        screen::deliver_key(rt, pc->character, pc->scan_code);
}

void process_key_release(screen::runtime& rt, pc_key key, alt_keypad_code& alt_code) {
    // A release of any key but Alt yields nothing and leaves the code in progress untouched.
    if (const auto pc = alt_code.release(key))
        screen::deliver_key(rt, pc->character, pc->scan_code);
}

} // namespace platform
