// A key's place from its XKB key name, and its role from its symbols.
#include <gtest/gtest.h>

#include "platform/key_translation.hpp"

#include <X11/keysym.h>

#include <string_view>
#include <utility>
#include <vector>

using platform::pc_key;

TEST(key_at, NamesThePlaceWhateverTheLayout) {
    const std::pair<std::string_view, pc_key> cases[] = {
        {"AE01", pc_key::digit1},
        {"AE10", pc_key::digit0},
        {"AE11", pc_key::minus},
        {"AD01", pc_key::q},
        {"AD11", pc_key::left_bracket},
        {"AC01", pc_key::a},
        {"AC10", pc_key::semicolon},
        {"AB01", pc_key::z},
        {"AB07", pc_key::m},
        {"AB09", pc_key::period},
        {"AB10", pc_key::slash},
        {"LSGT", pc_key::iso_extra},
        {"TLDE", pc_key::grave},
        {"BKSL", pc_key::backslash},
        {"SPCE", pc_key::space},
        {"RTRN", pc_key::enter},
        {"BKSP", pc_key::backspace},
        {"FK01", pc_key::f1},
        {"FK12", pc_key::f12},
        {"KP7", pc_key::kp7},
        {"KP0", pc_key::kp0},
        {"KPDL", pc_key::kp_decimal},
        {"KPEN", pc_key::kp_enter},
        {"RALT", pc_key::alt},
        {"PRSC", pc_key::print_screen},
        {"COMP", pc_key::none},
        {"LWIN", pc_key::none},
        {"", pc_key::none},
    };
    for (auto [name, key] : cases)
        EXPECT_EQ(platform::key_at(name), key) << name;
}

// What a key's levels make it do: the keys taken from every level beat the unshifted symbol,
// Break counts only unshifted, a key that only types has no role.
TEST(key_role, ReadsTheLevelsOfAKey) {
    struct row_case {
        std::vector<unsigned long> levels;
        pc_key key;
    };
    const row_case cases[] = {
        {{XK_Pause, XK_Break}, pc_key::pause},
        {{XK_Break}, pc_key::break_key},
        {{XK_Num_Lock, XK_Break}, pc_key::num_lock},
        {{XK_Num_Lock, XK_Pause}, pc_key::pause},
        {{XK_Print, XK_Sys_Req}, pc_key::print_screen},
        {{XK_F13, XK_Sys_Req}, pc_key::print_screen},
        {{XK_Scroll_Lock}, pc_key::scroll_lock},
        {{XK_Shift_R}, pc_key::shift},
        {{XK_Control_L}, pc_key::ctrl},
        {{XK_Alt_R, XK_Meta_R}, pc_key::alt},
        {{XK_ISO_Level3_Shift}, pc_key::alt_gr},
        {{XK_Caps_Lock}, pc_key::caps_lock},
        {{XK_Escape}, pc_key::escape},
        {{XK_ampersand, XK_1}, pc_key::none},
        {{XK_a, XK_A}, pc_key::none},
        {{XK_KP_End, XK_KP_1}, pc_key::none},
        {{XK_Menu}, pc_key::none},
        {{}, pc_key::none},
    };
    for (const row_case& c : cases)
        EXPECT_EQ(platform::key_role(c.levels.data(), static_cast<int>(c.levels.size())), c.key)
            << std::hex << (c.levels.empty() ? 0 : c.levels[0]);
}

// The role wins: a key the layout makes a modifier is one wherever it sits.
TEST(key_of, TakesTheRoleOverThePlace) {
    EXPECT_EQ(platform::key_of(pc_key::caps_lock, pc_key::ctrl), pc_key::ctrl);
    EXPECT_EQ(platform::key_of(pc_key::alt, pc_key::alt_gr), pc_key::alt_gr);
    EXPECT_EQ(platform::key_of(pc_key::digit1, pc_key::none), pc_key::digit1);
    EXPECT_EQ(platform::key_of(pc_key::none, pc_key::none), pc_key::none);
}
