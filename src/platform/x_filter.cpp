#include "platform/x_filter.hpp"

#include "platform/x_errors.hpp"

#include <X11/Xlibint.h>
#include <X11/keysym.h>

#include <array>

namespace platform {

namespace {

using wire_to_event = Bool (*)(Display*, XEvent*, xEvent*);

// Window thread only: the hooks run inside Xlib's reading of freeglut's connection, which only
// the window thread uses. They make no X calls (the connection is locked while they run).
struct filter_state {
    Display* display = nullptr;
    Window window = 0;
    screen::runtime* rt = nullptr;
    std::array<KeySym, 256> base{}; // unshifted keysym per keycode
    std::array<pc_key, 256> physical{};
    unsigned num_lock_mask = Mod2Mask;
    bool mapping_changed = false;
    bool exposed = false;
    Atom protocols = 0;
    Atom delete_window = 0;
    wire_to_event key_press = nullptr, key_release = nullptr, client_message = nullptr,
                  expose = nullptr, mapping = nullptr;
    wire_to_event destroy = nullptr;
    bool destroyed = false;
} state;

void read_key_map(Display* d) {
    int first = 0, last = 0;
    XDisplayKeycodes(d, &first, &last);
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &per_code);
    state.base.fill(NoSymbol);
    state.physical.fill(pc_key::none);
    if (!syms) return;
    for (int code = first; code <= last && code < 256; ++code) {
        const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - first) * per_code;
        state.base[code] = per_code > 0 ? row[0] : NoSymbol;
        state.physical[code] = physical_key(row, per_code);
    }
    XFree(syms);
    // The modifier bit that Num Lock sets.
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[m * map->max_keypermod + k];
                if (code != 0 && state.base[code] == XK_Num_Lock) state.num_lock_mask = 1u << m;
            }
        XFreeModifiermap(map);
    }
}

key_modifiers mods_of(unsigned s) {
    return {(s & ShiftMask) != 0, (s & ControlMask) != 0, (s & Mod1Mask) != 0, (s & LockMask) != 0,
            (s & state.num_lock_mask) != 0};
}

// Every key of the window goes to key processing as it is converted, in the server's order.
// Key processing makes no X call, so it may run here, inside Xlib's reading.
Bool on_key(Display* d, XEvent* e, xEvent* wire) {
    const bool press = e->type == KeyPress;
    const Bool queued = (press ? state.key_press : state.key_release)(d, e, wire);
    if (!queued || e->xkey.window != state.window) return queued;
    const pc_key key = state.physical[e->xkey.keycode & 0xFF];
    // A key the PC keyboard does not have never reaches key processing.
    if (key == pc_key::none) return False;
    if (press)
        process_key_press(*state.rt, key, mods_of(e->xkey.state));
    else
        process_key_release(*state.rt, key);
    return False;
}

Bool on_client_message(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.client_message(d, e, wire);
    if (queued && e->xclient.window == state.window && e->xclient.message_type == state.protocols &&
        static_cast<Atom>(e->xclient.data.l[0]) == state.delete_window) {
        // A close request ends the run through the refresh thread; the window stays.
        state.rt->close_request.store(1);
        return False;
    }
    return queued;
}

Bool on_expose(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.expose(d, e, wire);
    if (queued && e->xexpose.window == state.window) state.exposed = true;
    return queued;
}

// freeglut would go on drawing into the gone window; the run ends through the close instead,
// and the requests already on their way to the window fail harmlessly. freeglut learns of it as
// of a map: when the window goes before its first map, freeglut is waiting for that map.
Bool on_destroy(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.destroy(d, e, wire);
    if (queued && e->xdestroywindow.window == state.window) {
        state.destroyed = true;
        ignore_window_errors();
        state.rt->close_request.store(1);
        const Window gone = e->xdestroywindow.window;
        e->type = MapNotify;
        e->xmap.event = gone;
        e->xmap.window = gone;
        e->xmap.override_redirect = False;
    }
    return queued;
}

Bool on_mapping(Display* d, XEvent* e, xEvent* wire) {
    state.mapping_changed = true;
    return state.mapping(d, e, wire);
}

} // namespace

void prepare_event_filter(Display* d) {
    state.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    state.delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    read_key_map(d);
}

void install_event_filter(Display* d, Window w, screen::runtime& rt) {
    state.display = d;
    state.window = w;
    state.rt = &rt;
    XLockDisplay(d);
    state.key_press = XESetWireToEvent(d, KeyPress, on_key);
    state.key_release = XESetWireToEvent(d, KeyRelease, on_key);
    state.client_message = XESetWireToEvent(d, ClientMessage, on_client_message);
    state.expose = XESetWireToEvent(d, Expose, on_expose);
    state.mapping = XESetWireToEvent(d, MappingNotify, on_mapping);
    state.destroy = XESetWireToEvent(d, DestroyNotify, on_destroy);
    XUnlockDisplay(d);
}

void refresh_key_map_if_changed() {
    if (!state.mapping_changed) return;
    state.mapping_changed = false;
    read_key_map(state.display);
}

bool take_expose() {
    const bool e = state.exposed;
    state.exposed = false;
    return e;
}

bool window_destroyed() {
    return state.destroyed;
}

pc_key physical_key(const unsigned long* keysyms, int levels) {
    for (int i = 0; i < levels; ++i) {
        switch (keysyms[i]) {
        case XK_Pause:
            return pc_key::pause;
        case XK_Break:
            if (i == 0) return pc_key::break_key;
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
    return levels > 0 ? key_from_keysym(keysyms[0]) : pc_key::none;
}

pc_key key_from_keysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<pc_key>(static_cast<int>(pc_key::a) + static_cast<int>(keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<pc_key>(static_cast<int>(pc_key::a) + static_cast<int>(keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<pc_key>(static_cast<int>(pc_key::digit0) +
                                   static_cast<int>(keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return static_cast<pc_key>(static_cast<int>(pc_key::f1) + static_cast<int>(keysym - XK_F1));
    switch (keysym) {
    case XK_minus:
        return pc_key::minus;
    case XK_equal:
        return pc_key::equals;
    case XK_bracketleft:
        return pc_key::left_bracket;
    case XK_bracketright:
        return pc_key::right_bracket;
    case XK_semicolon:
        return pc_key::semicolon;
    case XK_apostrophe:
        return pc_key::apostrophe;
    case XK_grave:
        return pc_key::grave;
    case XK_backslash:
        return pc_key::backslash;
    case XK_comma:
        return pc_key::comma;
    case XK_period:
        return pc_key::period;
    case XK_slash:
        return pc_key::slash;
    case XK_space:
        return pc_key::space;
    case XK_Escape:
        return pc_key::escape;
    case XK_BackSpace:
        return pc_key::backspace;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return pc_key::tab;
    case XK_Return:
        return pc_key::enter;
    case XK_Home:
        return pc_key::home;
    case XK_Up:
        return pc_key::up;
    case XK_Prior:
        return pc_key::page_up;
    case XK_Left:
        return pc_key::left;
    case XK_Right:
        return pc_key::right;
    case XK_End:
        return pc_key::end;
    case XK_Down:
        return pc_key::down;
    case XK_Next:
        return pc_key::page_down;
    case XK_Insert:
        return pc_key::insert;
    case XK_Delete:
        return pc_key::del;
    case XK_KP_Insert:
    case XK_KP_0:
        return pc_key::kp0;
    case XK_KP_End:
    case XK_KP_1:
        return pc_key::kp1;
    case XK_KP_Down:
    case XK_KP_2:
        return pc_key::kp2;
    case XK_KP_Next:
    case XK_KP_3:
        return pc_key::kp3;
    case XK_KP_Left:
    case XK_KP_4:
        return pc_key::kp4;
    case XK_KP_Begin:
    case XK_KP_5:
        return pc_key::kp5;
    case XK_KP_Right:
    case XK_KP_6:
        return pc_key::kp6;
    case XK_KP_Home:
    case XK_KP_7:
        return pc_key::kp7;
    case XK_KP_Up:
    case XK_KP_8:
        return pc_key::kp8;
    case XK_KP_Prior:
    case XK_KP_9:
        return pc_key::kp9;
    case XK_KP_Delete:
    case XK_KP_Decimal:
        return pc_key::kp_decimal;
    case XK_KP_Divide:
        return pc_key::kp_divide;
    case XK_KP_Multiply:
        return pc_key::kp_multiply;
    case XK_KP_Subtract:
        return pc_key::kp_subtract;
    case XK_KP_Add:
        return pc_key::kp_add;
    case XK_KP_Enter:
        return pc_key::kp_enter;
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
    case XK_Caps_Lock:
        return pc_key::caps_lock;
    case XK_Num_Lock:
        return pc_key::num_lock;
    case XK_Scroll_Lock:
        return pc_key::scroll_lock;
    case XK_Pause:
        return pc_key::pause;
    case XK_Break:
        return pc_key::break_key;
    case XK_Print:
    case XK_Sys_Req:
        return pc_key::print_screen;
    default:
        return pc_key::none;
    }
}

} // namespace platform
