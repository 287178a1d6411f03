/*
 * Fetches the X server's core keyboard map through libxkbcommon and answers key events from it. A
 * successful read replaces a keymap, a state and a 256-entry table from keycode to key; a lookup
 * takes the key from the table and the character from the state, so the three have to come from
 * the same read. Until one read succeeds, a lookup gives an empty key.
 */
#include "platform/key_layout.hpp"

#include <X11/Xlib-xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <vector>

namespace platform {

key_layout::key_layout() = default;

// An object that was never read holds three null pointers, which the unref functions accept.
key_layout::~key_layout() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void key_layout::read(Display* d) {
    if (!context_)
        context_ = xkb_context_new(static_cast<xkb_context_flags>(
            XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // Our own line says when the keymap cannot be had; the library's would only repeat it.
    if (context_) xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
    xcb_connection_t* c = XGetXCBConnection(d);
    std::uint8_t event_base = 0;
    if (!context_ || !xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                                  XKB_X11_MIN_MINOR_XKB_VERSION,
                                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                                                  nullptr, &event_base, nullptr)) {
        if (!keymap_) std::fprintf(stderr, "tractor_cg: the X server has no XKB keyboard map\n");
        return;
    }
    xkb_event_ = event_base;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    xkb_keymap* keymap = device < 0 ? nullptr
                                    : xkb_x11_keymap_new_from_device(context_, c, device,
                                                                     XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
    // The new keymap and state stay in locals until both exist, so a failure here leaves the old
    // pair and its table in use.
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;

    keys_.fill(pc_key::none);
    std::vector<unsigned long> levels;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap) && code < keys_.size(); ++code) {
        const char* name = xkb_keymap_key_get_name(keymap, code);
        if (!name) continue;
        // The role from the first group's symbols, level by level.
        levels.clear();
        const xkb_level_index_t count = xkb_keymap_num_levels_for_key(keymap, code, 0);
        for (xkb_level_index_t level = 0; level < count; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
            // A level without symbols still gets an entry: key_role takes the index as the level,
            // and index 0 must stay the unshifted symbol.
            levels.push_back(n > 0 ? syms[0] : XKB_KEY_NoSymbol);
        }
        // The qualifier is needed because the member key_of hides the free function of that name.
        keys_[code] = platform::key_of(key_at(name),
                                       key_role(levels.data(), static_cast<int>(levels.size())));
    }
}

typed_key key_layout::key_of(unsigned keycode, unsigned state) {
    if (keycode >= keys_.size() || !state_) return {};
    const pc_key key = keys_[keycode];
    if (key == pc_key::none) return {};
    // Ctrl and Alt stay out of the character: the BIOS takes their codes from the key's place
    // (and Ctrl's from the letter the layout puts there).
    constexpr unsigned character_mods = 0xFF & ~(ControlMask | Mod1Mask);
    // Bits 13 and 14 are the group, passed on as the locked layout. A state of 0x2005 (Shift,
    // Ctrl, group 1) becomes modifiers 0x01 and layout 1.
    xkb_state_update_mask(state_, state & character_mods, 0, 0, 0, 0, (state >> 13) & 3);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, keycode);
    return {key, xkb_keysym_to_utf32(sym)};
}

key_modifiers key_layout::modifiers_of(unsigned state) {
    return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0};
}

} // namespace platform
