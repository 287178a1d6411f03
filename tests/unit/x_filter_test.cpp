/*
 * Checks with two tables how X keysyms turn into pc_key values, with no display opened. The first
 * test maps one keysym at a time, the second a whole keycode given as its list of levels.
 */
#include <gtest/gtest.h>

#include "platform/x_filter.hpp"

#include <X11/keysym.h>

#include <utility>
#include <vector>

using platform::pc_key;

TEST(key_from_keysym, NamesThePhysicalKey) {
    // Several keysyms may share one key: both letter cases, and a keypad key with or without Num
    // Lock, so XK_KP_Home and XK_KP_7 both give kp7. A keysym without a key, here XK_Menu, gives
    // none.
    const std::pair<unsigned long, pc_key> cases[] = {
        {XK_a, pc_key::a},
        {XK_A, pc_key::a},
        {XK_z, pc_key::z},
        {XK_0, pc_key::digit0},
        {XK_9, pc_key::digit9},
        {XK_F1, pc_key::f1},
        {XK_F12, pc_key::f12},
        {XK_Return, pc_key::enter},
        {XK_KP_Enter, pc_key::kp_enter},
        {XK_BackSpace, pc_key::backspace},
        {XK_ISO_Left_Tab, pc_key::tab},
        {XK_KP_Home, pc_key::kp7},
        {XK_KP_7, pc_key::kp7},
        {XK_KP_Delete, pc_key::kp_decimal},
        {XK_Prior, pc_key::page_up},
        {XK_Shift_R, pc_key::shift},
        {XK_Control_R, pc_key::ctrl},
        {XK_Alt_R, pc_key::alt},
        {XK_Pause, pc_key::pause},
        {XK_Break, pc_key::break_key},
        {XK_Scroll_Lock, pc_key::scroll_lock},
        {XK_Print, pc_key::print_screen},
        {XK_Sys_Req, pc_key::print_screen},
        {XK_Menu, pc_key::none},
    };
    for (auto [keysym, key] : cases)
        EXPECT_EQ(platform::key_from_keysym(keysym), key) << std::hex << keysym;
}

// What a keycode's levels name: the keys taken from every level beat the unshifted symbol, Break
// counts only unshifted, and the rest is the unshifted symbol's key.
TEST(physical_key, ReadsTheLevelsOfAKeycode) {
    struct row_case {
        // Index 0 is the unshifted level, so the order matters; an empty list stands for a keycode
        // without symbols.
        std::vector<unsigned long> levels;
        pc_key key;
    };
    // With Num_Lock unshifted, Pause on the second level wins and gives pause, but Break there is
    // passed over and leaves num_lock.
    const row_case cases[] = {
        {{XK_Pause, XK_Break}, pc_key::pause},
        {{XK_Break}, pc_key::break_key},
        {{XK_Num_Lock, XK_Break}, pc_key::num_lock},
        {{XK_Num_Lock, XK_Pause}, pc_key::pause},
        {{XK_Print, XK_Sys_Req}, pc_key::print_screen},
        {{XK_F13, XK_Sys_Req}, pc_key::print_screen},
        {{XK_Scroll_Lock}, pc_key::scroll_lock},
        {{XK_Tab, XK_ISO_Left_Tab}, pc_key::tab},
        {{XK_a, XK_A}, pc_key::a},
        {{XK_KP_End, XK_KP_1}, pc_key::kp1},
        {{XK_Menu}, pc_key::none},
        {{}, pc_key::none},
    };
    // An empty row has no levels[0] to read, so its failure message prints 0.
    for (const row_case& c : cases)
        EXPECT_EQ(platform::physical_key(c.levels.data(), static_cast<int>(c.levels.size())), c.key)
            << std::hex << (c.levels.empty() ? 0 : c.levels[0]);
}
