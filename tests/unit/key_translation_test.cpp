// Keys to the (character, scan code) pairs of the PC BIOS, and what key processing does with
// them.
#include "headless.hpp"
#include "platform/key_translation.hpp"
#include "screen/keyboard.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::bios_key;
using platform::key_modifiers;
using platform::pc_key;
using platform::typed_key;

constexpr key_modifiers plain{};
constexpr key_modifiers shift{true, false, false};
constexpr key_modifiers ctrl{false, true, false};
constexpr key_modifiers alt{false, false, true};
constexpr key_modifiers ctrl_alt{false, true, true};
constexpr key_modifiers alt_shift{true, false, true};
constexpr key_modifiers ctrl_shift{true, true, false};

struct translation {
    typed_key key;
    key_modifiers mods;
    std::optional<bios_key> expected;
};

std::ostream& operator<<(std::ostream& os, const translation& t) {
    os << "key " << static_cast<int>(t.key.key) << " character U+" << std::hex
       << static_cast<unsigned>(t.key.character) << std::dec << " shift " << t.mods.shift
       << " ctrl " << t.mods.ctrl << " alt " << t.mods.alt;
    return os;
}

// Narrows two ints to the bytes of a pair, so that rows can mix character literals and numbers. A
// character of 0 still counts as a pair: k(0, 0x3B) is F1, while none means that nothing is
// delivered.
constexpr std::optional<bios_key> k(int character, int scan) {
    return bios_key{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}
constexpr std::optional<bios_key> none = std::nullopt;

// The character is the one the layout gives in the state, Shift, Caps Lock, Num Lock and the
// third level included; Ctrl and Alt are not in it.
const translation table[] = {
    // Letters as the US layout types them.
    {{pc_key::a, U'a'}, plain, k('a', 0x1E)},
    {{pc_key::a, U'A'}, shift, k('A', 0x1E)},
    {{pc_key::a, U'a'}, ctrl, k(0x01, 0x1E)},
    {{pc_key::a, U'A'}, ctrl_shift, k(0x01, 0x1E)},
    {{pc_key::a, U'a'}, alt, k(0x00, 0x1E)},
    {{pc_key::m, U'm'}, plain, k('m', 0x32)},
    {{pc_key::m, U'm'}, ctrl, k(0x0D, 0x32)},
    {{pc_key::q, U'q'}, plain, k('q', 0x10)},
    {{pc_key::z, U'Z'}, shift, k('Z', 0x2C)},
    {{pc_key::z, U'z'}, ctrl, k(0x1A, 0x2C)},
    {{pc_key::e, U'E'}, shift, k('E', 0x12)},
    // Another layout: the character from the layout, the scan code from the place. AZERTY
    // puts A where US has Q, and M where US has the semicolon.
    {{pc_key::q, U'a'}, plain, k('a', 0x10)},
    {{pc_key::q, U'a'}, ctrl, k(0x01, 0x10)},
    {{pc_key::q, U'a'}, alt, k(0, 0x10)},
    {{pc_key::semicolon, U'm'}, plain, k('m', 0x27)},
    {{pc_key::semicolon, U'm'}, ctrl, k(0x0D, 0x27)},
    {{pc_key::semicolon, U'm'}, alt, k(0, 0x27)},
    // A place of a US letter that types no letter has no control code.
    {{pc_key::m, U','}, plain, k(',', 0x32)},
    {{pc_key::m, U','}, ctrl, none},
    // Digits with Shift (AZERTY), characters of code page 437, the third level.
    {{pc_key::digit3, U'3'}, shift, k('3', 0x04)},
    {{pc_key::digit3, U'"'}, plain, k('"', 0x04)},
    {{pc_key::digit2, U'é'}, plain, k(0x82, 0x03)},
    {{pc_key::digit2, U'é'}, ctrl, k(0, 0x03)},
    {{pc_key::digit2, U'é'}, alt, k(0, 0x79)},
    {{pc_key::digit0, U'à'}, plain, k(0x85, 0x0B)},
    {{pc_key::left_bracket, U'ü'}, plain, k(0x81, 0x1A)},
    {{pc_key::digit3, U'£'}, shift, k(0x9C, 0x04)},
    {{pc_key::slash, U'§'}, shift, k(0x15, 0x35)},
    {{pc_key::q, U'@'}, plain, k('@', 0x10)},
    {{pc_key::iso_extra, U'<'}, plain, k('<', 0x56)},
    // A character code page 437 lacks: (0, scan), a key as any other; Ctrl on a letter of
    // another script gives the control code of the US letter of the place.
    {{pc_key::e, U'€'}, plain, k(0, 0x12)},
    {{pc_key::a, U'ф'}, plain, k(0, 0x1E)},
    {{pc_key::a, U'ф'}, ctrl, k(0x01, 0x1E)},
    {{pc_key::digit2, U'ě'}, plain, k(0, 0x03)},
    // A dead key types nothing by itself; Alt and Ctrl still come from the place.
    {{pc_key::left_bracket, 0}, plain, none},
    {{pc_key::left_bracket, 0}, alt, k(0, 0x1A)},
    {{pc_key::right_bracket, 0}, ctrl, k(0x1D, 0x1B)},
    // Digits and punctuation as the US layout types them.
    {{pc_key::digit1, U'1'}, plain, k('1', 0x02)},
    {{pc_key::digit1, U'!'}, shift, k('!', 0x02)},
    {{pc_key::digit1, U'1'}, ctrl, none},
    {{pc_key::digit1, U'1'}, alt, k(0, 0x78)},
    {{pc_key::digit2, U'2'}, ctrl, k(0, 0x03)},
    {{pc_key::digit6, U'6'}, ctrl, k(0x1E, 0x07)},
    {{pc_key::digit0, U'0'}, plain, k('0', 0x0B)},
    {{pc_key::digit0, U')'}, shift, k(')', 0x0B)},
    {{pc_key::digit0, U'0'}, alt, k(0, 0x81)},
    {{pc_key::digit9, U'9'}, plain, k('9', 0x0A)},
    {{pc_key::minus, U'-'}, plain, k('-', 0x0C)},
    {{pc_key::minus, U'_'}, shift, k('_', 0x0C)},
    {{pc_key::minus, U'-'}, ctrl, k(0x1F, 0x0C)},
    {{pc_key::equals, U'+'}, shift, k('+', 0x0D)},
    {{pc_key::left_bracket, U'['}, ctrl, k(0x1B, 0x1A)},
    {{pc_key::right_bracket, U'}'}, shift, k('}', 0x1B)},
    {{pc_key::semicolon, U':'}, shift, k(':', 0x27)},
    {{pc_key::apostrophe, U'"'}, shift, k('"', 0x28)},
    {{pc_key::grave, U'~'}, shift, k('~', 0x29)},
    {{pc_key::backslash, U'\\'}, plain, k('\\', 0x2B)},
    {{pc_key::backslash, U'\\'}, ctrl, k(0x1C, 0x2B)},
    {{pc_key::comma, U'<'}, shift, k('<', 0x33)},
    {{pc_key::period, U'.'}, plain, k('.', 0x34)},
    {{pc_key::period, U'.'}, alt, k(0, 0x34)},
    {{pc_key::slash, U'?'}, shift, k('?', 0x35)},
    {{pc_key::space, U' '}, plain, k(' ', 0x39)},
    {{pc_key::space, U' '}, ctrl, k(' ', 0x39)},
    // Enter, Backspace, Tab, Esc.
    {{pc_key::enter}, plain, k(0x0D, 0x1C)},
    {{pc_key::enter}, shift, k(0x0D, 0x1C)},
    {{pc_key::enter}, ctrl, k(0x0A, 0x1C)},
    {{pc_key::backspace}, plain, k(0x08, 0x0E)},
    {{pc_key::backspace}, ctrl, k(0x7F, 0x0E)},
    {{pc_key::backspace}, alt, k(0, 0x0E)},
    {{pc_key::tab}, plain, k(0x09, 0x0F)},
    {{pc_key::tab}, shift, k(0, 0x0F)},
    {{pc_key::tab}, ctrl, k(0, 0x94)},
    {{pc_key::tab}, alt, k(0, 0xA5)},
    {{pc_key::escape}, plain, k(0x1B, 0x01)},
    {{pc_key::escape}, shift, k(0x1B, 0x01)},
    {{pc_key::escape}, alt, k(0, 0x01)},
    // Function keys.
    {{pc_key::f1}, plain, k(0, 0x3B)},
    {{pc_key::f1}, shift, k(0, 0x54)},
    {{pc_key::f1}, ctrl, k(0, 0x5E)},
    {{pc_key::f1}, alt, k(0, 0x68)},
    {{pc_key::f10}, plain, k(0, 0x44)},
    {{pc_key::f10}, shift, k(0, 0x5D)},
    {{pc_key::f10}, ctrl, k(0, 0x67)},
    {{pc_key::f10}, alt, k(0, 0x71)},
    {{pc_key::f11}, plain, k(0, 0x85)},
    {{pc_key::f12}, shift, k(0, 0x88)},
    {{pc_key::f12}, ctrl, k(0, 0x8A)},
    {{pc_key::f11}, alt, k(0, 0x8B)},
    // Arrows and the keys above them.
    {{pc_key::up}, plain, k(0, 0x48)},
    {{pc_key::up}, shift, k(0, 0x48)},
    {{pc_key::up}, ctrl, k(0, 0x8D)},
    {{pc_key::up}, alt, k(0, 0x98)},
    {{pc_key::left}, plain, k(0, 0x4B)},
    {{pc_key::left}, ctrl, k(0, 0x73)},
    {{pc_key::right}, ctrl, k(0, 0x74)},
    {{pc_key::down}, plain, k(0, 0x50)},
    {{pc_key::down}, alt, k(0, 0xA0)},
    {{pc_key::home}, ctrl, k(0, 0x77)},
    {{pc_key::end}, plain, k(0, 0x4F)},
    {{pc_key::page_up}, ctrl, k(0, 0x84)},
    {{pc_key::page_down}, ctrl, k(0, 0x76)},
    {{pc_key::insert}, plain, k(0, 0x52)},
    {{pc_key::del}, plain, k(0, 0x53)},
    {{pc_key::del}, ctrl, k(0, 0x93)},
    // Keypad: the layout's digit where it types one (Num Lock), navigation where it does not.
    {{pc_key::kp7, U'7'}, plain, k('7', 0x47)},
    {{pc_key::kp7}, plain, k(0, 0x47)},
    {{pc_key::kp7, U'7'}, shift, k('7', 0x47)},
    {{pc_key::kp0, U'0'}, plain, k('0', 0x52)},
    {{pc_key::kp_decimal, U'.'}, plain, k('.', 0x53)},
    {{pc_key::kp_decimal, U','}, plain, k(',', 0x53)},
    {{pc_key::kp_decimal}, plain, k(0, 0x53)},
    {{pc_key::kp5}, plain, none},
    {{pc_key::kp5, U'5'}, plain, k('5', 0x4C)},
    {{pc_key::kp8, U'8'}, ctrl, k(0, 0x8D)},
    {{pc_key::kp3, U'3'}, alt, none},
    {{pc_key::kp_subtract, U'-'}, plain, k('-', 0x4A)},
    {{pc_key::kp_add, U'+'}, plain, k('+', 0x4E)},
    {{pc_key::kp_multiply, U'*'}, plain, k('*', 0x37)},
    {{pc_key::kp_divide, U'/'}, plain, k('/', 0x35)},
    {{pc_key::kp_enter, U'\r'}, plain, k(0x0D, 0x1C)},
    // Alt wins over Ctrl.
    {{pc_key::a, U'a'}, ctrl_alt, k(0, 0x1E)},
    // Print Screen: only Ctrl+PrtSc has a pair; alone (or with Shift) it prints the screen and
    // with Alt it is System Request.
    {{pc_key::print_screen}, plain, none},
    {{pc_key::print_screen}, shift, none},
    {{pc_key::print_screen}, ctrl, k(0, 0x72)},
    {{pc_key::print_screen}, alt, none},
    {{pc_key::print_screen}, ctrl_alt, none},
    // Modifiers, locks and Pause alone never give a pair.
    {{pc_key::shift}, plain, none},
    {{pc_key::ctrl}, ctrl, none},
    {{pc_key::alt}, alt, none},
    {{pc_key::alt_gr}, plain, none},
    {{pc_key::caps_lock}, plain, none},
    {{pc_key::num_lock}, plain, none},
    {{pc_key::scroll_lock}, plain, none},
    {{pc_key::pause}, plain, none},
    {{pc_key::none, U'x'}, plain, none},
};

class translations : public ::testing::TestWithParam<translation> {};

// Runs once for each row of the table. The translation takes only the key and the modifiers, so no
// runtime is needed.
TEST_P(translations, GiveTheBiosPair) {
    const translation& t = GetParam();
    const auto got = platform::translate_key(t.key, t.mods);
    // Must stop the test on a mismatch: the lines below read t.expected whenever got has a value.
    ASSERT_EQ(got.has_value(), t.expected.has_value());
    if (got) {
        EXPECT_EQ(got->character, t.expected->character);
        EXPECT_EQ(got->scan_code, t.expected->scan_code);
    }
}

// Without a name generator the tests are numbered by row from 0, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(keys, translations, ::testing::ValuesIn(table));

TEST(cp437_code, GivesTheCodeWhereCodePage437HasTheCharacter) {
    const std::pair<char32_t, int> cases[] = {
        {U'é', 0x82}, {U'à', 0x85},      {U'ü', 0x81}, {U'£', 0x9C}, {U'§', 0x15},
        {U'¶', 0x14}, {U'Ç', 0x80},      {U'ß', 0xE1}, {U'µ', 0xE6}, {U'°', 0xF8},
        {U'²', 0xFD}, {U'\u00A0', 0xFF}, {U'a', 'a'},  {U' ', ' '},  {U'~', '~'},
    };
    for (auto [character, code] : cases) {
        const auto got = platform::cp437_code(character);
        ASSERT_TRUE(got.has_value()) << std::hex << static_cast<unsigned>(character);
        EXPECT_EQ(*got, code) << std::hex << static_cast<unsigned>(character);
    }
    // Characters code page 437 lacks, and the control codes, which are no typed characters.
    for (char32_t character : {U'€', U'ě', U'ф', U'№', U'♪', U'\r', U'\x7F', U'\0'})
        EXPECT_FALSE(platform::cp437_code(character).has_value())
            << std::hex << static_cast<unsigned>(character);
}

struct processing_fixture : ::testing::Test {
    headless::scripted_platform p;
    screen::runtime rt{p};
    // Copies the waiting keys from oldest to newest without taking them, so a test can look at the
    // ring and leave it as it was.
    std::vector<bios_key> ring() {
        std::vector<bios_key> keys;
        // Equal ends mean an empty ring. advance() does the wrap, so the walk also works when the
        // tail has gone round and lies below the head.
        for (auto h = rt.keys.head.load(); h != rt.keys.tail.load();
             h = screen::keyboard_ring::advance(h))
            keys.push_back({rt.keys.bytes[h], rt.keys.bytes[h + 1u]});
        return keys;
    }
};

TEST_F(processing_fixture, KeysReachTheRingInOrderAndTheRestNever) {
    platform::process_key_press(rt, {pc_key::digit3, U'3'}, plain);
    platform::process_key_press(rt, {pc_key::shift}, shift);
    platform::process_key_press(rt, {pc_key::caps_lock}, plain);
    platform::process_key_press(rt, {pc_key::num_lock}, plain);
    platform::process_key_press(rt, {pc_key::scroll_lock}, plain);
    platform::process_key_press(rt, {pc_key::enter}, alt); // swallowed
    platform::process_key_press(rt, {pc_key::kp_enter}, alt);
    platform::process_key_press(rt, {pc_key::f1}, plain);
    platform::process_key_press(rt, {pc_key::enter}, plain);
    EXPECT_EQ(ring(), (std::vector<bios_key>{{'3', 0x04}, {0, 0x3B}, {0x0D, 0x1C}}));
    EXPECT_EQ(rt.exit_requested.load(), 0);
}

TEST_F(processing_fixture, FifteenKeysWaitAndTheSixteenthIsDropped) {
    for (int i = 0; i < 16; ++i)
        platform::process_key_press(
            rt,
            {static_cast<pc_key>(static_cast<int>(pc_key::a) + i), static_cast<char32_t>('a' + i)},
            plain);
    const auto keys = ring();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front().character, 'a');
    EXPECT_EQ(keys.back().character, 'o');
}

TEST_F(processing_fixture, CtrlBreakCtrlPauseAndCtrlScrollLockRequestTheExit) {
    for (pc_key key : {pc_key::break_key, pc_key::pause, pc_key::scroll_lock}) {
        screen::runtime fresh(p);
        platform::process_key_press(fresh, {key}, key == pc_key::break_key ? plain : ctrl);
        EXPECT_EQ(fresh.exit_requested.load(), 1) << static_cast<int>(key);
        EXPECT_TRUE(screen::ring_empty(fresh.keys));
    }
}

TEST_F(processing_fixture, PauseAndCtrlNumLockPause) {
    for (auto [key, mods] : {std::pair{pc_key::pause, plain}, std::pair{pc_key::num_lock, ctrl}}) {
        screen::runtime fresh(p);
        platform::process_key_press(fresh, {key}, mods);
        EXPECT_NE(fresh.pause_flag.load(), 0) << static_cast<int>(key);
        EXPECT_EQ(fresh.exit_requested.load(), 0);
        EXPECT_TRUE(screen::ring_empty(fresh.keys));
    }
}

// Alt with keypad digits: what a sequence of presses and releases leaves in the ring.
struct key_event {
    bool press;
    typed_key key;
    // Used for presses only; process_key_release is not given any modifiers.
    key_modifiers mods;
};
key_event down(typed_key key, key_modifiers mods = alt) {
    return {true, key, mods};
}
key_event down(pc_key key, key_modifiers mods = alt) {
    return down(typed_key{key}, mods);
}
key_event up(pc_key key = pc_key::alt) {
    return {false, {key}, {}};
}

// One sequence of events and the complete ring it must leave. An empty ring is a valid
// expectation, for sequences that give no key.
struct alt_code_case {
    const char* name;
    std::vector<key_event> events;
    std::vector<bios_key> ring;
};

// GoogleTest calls this to print a case; otherwise a failure would show the raw bytes of the
// structure.
void PrintTo(const alt_code_case& c, std::ostream* os) {
    *os << c.name;
}

const alt_code_case alt_code_cases[] = {
    {"digits_then_release", {down(pc_key::kp6), down(pc_key::kp5), up()}, {{'A', 0}}},
    {"num_lock_on_alike", {down({pc_key::kp6, U'6'}), down({pc_key::kp5, U'5'}), up()}, {{'A', 0}}},
    {"shift_and_ctrl_change_nothing",
     {down(pc_key::kp6, alt_shift), down(pc_key::shift, alt_shift), down(pc_key::ctrl, ctrl_alt),
      down(pc_key::kp5, ctrl_alt), up()},
     {{'A', 0}}},
    {"three_digits", {down(pc_key::kp2), down(pc_key::kp5), down(pc_key::kp5), up()}, {{255, 0}}},
    {"modulo_256",
     {down(pc_key::kp3), down(pc_key::kp0), down(pc_key::kp0), up()},
     {{300 % 256, 0}}},
    {"leading_zeros", {down(pc_key::kp0), down(pc_key::kp0), down(pc_key::kp9), up()}, {{9, 0}}},
    {"every_keypad_digit",
     {down(pc_key::kp1), down(pc_key::kp2), down(pc_key::kp3), down(pc_key::kp4), down(pc_key::kp5),
      down(pc_key::kp6), down(pc_key::kp7), down(pc_key::kp8), down(pc_key::kp9), down(pc_key::kp0),
      up()},
     {{static_cast<std::uint8_t>(1234567890u % 256u), 0}}},
    // A code of 0 gives nothing, and so does Alt alone.
    {"code_zero", {down(pc_key::kp0), up()}, {}},
    {"code_256", {down(pc_key::kp2), down(pc_key::kp5), down(pc_key::kp6), up()}, {}},
    {"alt_alone", {down(pc_key::alt), up()}, {}},
    // Another key under Alt gives its own pair and starts the code again.
    {"letter_clears",
     {down(pc_key::kp6), down(pc_key::a), down(pc_key::kp5), up()},
     {{0, 0x1E}, {5, 0}}},
    {"keypad_point_clears",
     {down(pc_key::kp6), down(pc_key::kp_decimal), down(pc_key::kp5), up()},
     {{5, 0}}},
    // The top row's digits are Alt+digit keys, not code digits.
    {"top_row_digits", {down(pc_key::digit6), down(pc_key::digit5), up()}, {{0, 0x7D}, {0, 0x7C}}},
    // Releases of other keys do not end the code; each Alt release ends one.
    {"other_releases",
     {down(pc_key::kp6), up(pc_key::kp6), down(pc_key::kp5), up(pc_key::kp5), up()},
     {{'A', 0}}},
    {"two_codes",
     {down(pc_key::kp6), down(pc_key::kp5), up(), down(pc_key::kp6), down(pc_key::kp6), up()},
     {{'A', 0}, {'B', 0}}},
    // A key without Alt shows that Alt went up unseen (the focus moved away): no stale code.
    {"lost_release", {down(pc_key::kp6), down({pc_key::kp5, U'5'}, plain), up()}, {{'5', 0x4C}}},
};

class alt_codes : public processing_fixture, public ::testing::WithParamInterface<alt_code_case> {};

TEST_P(alt_codes, ReachTheRingWhenAltIsReleased) {
    platform::alt_keypad_code code;
    for (const key_event& e : GetParam().events) {
        if (e.press)
            platform::process_key_press(rt, e.key, e.mods, code);
        else
            platform::process_key_release(rt, e.key.key, code);
    }
    EXPECT_EQ(ring(), GetParam().ring);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(keys, alt_codes, ::testing::ValuesIn(alt_code_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(processing_fixture, AltCodeEndsAPauseAsAnyKeyDoes) {
    platform::alt_keypad_code code;
    platform::process_key_press(rt, {pc_key::pause}, plain, code);
    ASSERT_NE(rt.pause_flag.load(), 0);
    platform::process_key_press(rt, {pc_key::kp6}, alt, code);
    EXPECT_NE(rt.pause_flag.load(), 0) << "a code digit gives no key";
    platform::process_key_press(rt, {pc_key::kp5}, alt, code);
    platform::process_key_release(rt, pc_key::alt, code);
    EXPECT_EQ(rt.pause_flag.load(), 0);
    EXPECT_TRUE(ring().empty());
}

} // namespace
