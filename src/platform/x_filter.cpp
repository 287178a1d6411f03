/*
 * Hooks into Xlib's conversion of wire events on the window's connection. Each hook first calls
 * the converter it replaced, which fills in the event, and then passes on that result or returns
 * False to keep the event out of the queue. prepare_event_filter must run before
 * install_event_filter, because the hooks rely on its key tables and atoms. What the hooks notice
 * waits as flags in the shared state until the window code asks for it, and carried unpacks what
 * on_key stored in a key event.
 */
#include "platform/x_filter.hpp"

#include "platform/x_errors.hpp"

#include <X11/Xlibint.h>
#include <X11/keysym.h>

#include <array>

namespace platform {

namespace {

using wire_to_event = Bool (*)(Display*, XEvent*, xEvent*);

// Marks a y that carries a modifier state.
constexpr int carried_marker = 1 << 30;

// How on_key treats a keycode: no passes it on to freeglut, the others are handled here, tab only
// together with Shift.
enum class taken : std::uint8_t { no, pause, break_key, scroll_lock, tab, print_screen };

// Window thread only: the hooks run inside Xlib's reading of freeglut's connection, which only
// the window thread uses. They make no X calls (the connection is locked while they run).
struct filter_state {
    Display* display = nullptr;
    Window window = 0;
    screen::runtime* rt = nullptr;
    std::array<KeySym, 256> base{}; // unshifted keysym per keycode
    std::array<taken, 256> take{};
    // Keeps its last value when read_key_map finds no Num Lock among the modifiers.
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
    state.take.fill(taken::no);
    // Without a mapping the tables stay cleared: no key is taken and every keycode has NoSymbol.
    if (!syms) return;
    for (int code = first; code <= last && code < 256; ++code) {
        // Each keycode has a row of per_code keysyms. With first 8 and 7 per code, the row of
        // keycode 10 starts at index 14.
        const KeySym* row = syms + static_cast<std::ptrdiff_t>(code - first) * per_code;
        state.base[code] = per_code > 0 ? row[0] : NoSymbol;
        // The first matching column decides. A key with Pause in column 0 and Break in column 1 is
        // therefore pause; Break counts only in column 0, and Tab is judged by column 0 alone.
        for (int i = 0; i < per_code; ++i) {
            taken t = taken::no;
            if (row[i] == XK_Pause)
                t = taken::pause;
            else if (row[i] == XK_Break && i == 0)
                t = taken::break_key;
            else if (row[i] == XK_Scroll_Lock)
                t = taken::scroll_lock;
            else if (row[i] == XK_Print || row[i] == XK_Sys_Req)
                t = taken::print_screen;
            else if (row[0] == XK_Tab)
                t = taken::tab;
            if (t != taken::no) {
                state.take[code] = t;
                break;
            }
        }
    }
    XFree(syms);
    // The modifier bit that Num Lock sets.
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k) {
                // The map has eight rows of max_keypermod keycodes, one row per modifier bit, with
                // 0 for an unused entry. Num Lock found in row 4 gives 1 << 4, which is Mod2Mask.
                // The lookup needs base, so it must come after the loop above.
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

Bool on_key(Display* d, XEvent* e, xEvent* wire) {
    const bool press = e->type == KeyPress;
    const Bool queued = (press ? state.key_press : state.key_release)(d, e, wire);
    if (!queued || e->xkey.window != state.window) return queued;
    const unsigned code = e->xkey.keycode & 0xFF;
    const taken t = state.take[code];
    // Tab without Shift goes on to freeglut like an ordinary key.
    const bool shift_tab = t == taken::tab && (e->xkey.state & ShiftMask);
    if (t != taken::no && (t != taken::tab || shift_tab)) {
        // A taken release is dropped without being processed.
        if (press) {
            const key_modifiers mods = mods_of(e->xkey.state);
            switch (t) {
            case taken::pause:
                process_key_press(*state.rt, pc_key::pause, mods);
                break;
            case taken::break_key:
                process_key_press(*state.rt, pc_key::break_key, mods);
                break;
            case taken::scroll_lock:
                process_key_press(*state.rt, pc_key::scroll_lock, mods);
                break;
            case taken::tab:
                process_key_press(*state.rt, pc_key::tab, mods);
                break;
            case taken::print_screen:
                process_key_press(*state.rt, pc_key::print_screen, mods);
                break;
            case taken::no:
                break;
            }
        }
        return False; // freeglut never sees it
    }
    e->xkey.x = static_cast<int>(code);
    // The marker tells these values from a real pointer position. Keycode 38 with Shift (mask 1)
    // becomes x = 38 and y = 0x40000001, from which carried gets back the keycode and the state 1.
    e->xkey.y = static_cast<int>(e->xkey.state & 0xFFFF) | carried_marker;
    return queued;
}

Bool on_client_message(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.client_message(d, e, wire);
    // Only the delete request for this window is taken; other client messages go on to freeglut.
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
    // Stays set until take_expose, so that display_callback redraws even when the frame has not
    // changed.
    if (queued && e->xexpose.window == state.window) state.exposed = true;
    return queued;
}

// freeglut would go on drawing into the gone window; the run ends through the close instead,
// and the requests already on their way to the window fail harmlessly.
Bool on_destroy(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.destroy(d, e, wire);
    if (queued && e->xdestroywindow.window == state.window) {
        state.destroyed = true;
        ignore_window_errors();
        state.rt->close_request.store(1);
        return False;
    }
    return queued;
}

Bool on_mapping(Display* d, XEvent* e, xEvent* wire) {
    // Only noted here, since reading the new map takes X calls that a hook must not make.
    state.mapping_changed = true;
    return state.mapping(d, e, wire);
}

} // namespace

void prepare_event_filter(Display* d) {
    // Atoms belong to the server, not to a connection, so these also match messages arriving on
    // the window's connection.
    state.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    state.delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    read_key_map(d);
}

void install_event_filter(Display* d, Window w, screen::runtime& rt) {
    // The hooks use these fields, so they are set before the first hook goes in.
    state.display = d;
    state.window = w;
    state.rt = &rt;
    XLockDisplay(d);
    // Both key events share on_key, which picks the saved converter by event type.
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
    // Cleared before the read: its round trips can bring in another mapping event, whose flag must
    // survive for the next call.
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

carried_key carried(int x, int y) {
    // Rejects coordinates that on_key did not write, and any x that would index outside the
    // 256-entry table. The callbacks ignore the invalid key returned here.
    if (!(y & carried_marker) || x < 0 || x > 255) return {};
    const unsigned s = static_cast<unsigned>(y) & 0xFFFF;
    // The key comes from the unshifted keysym, so Shift changes only the modifiers and not which
    // key is reported.
    return {true, key_from_keysym(state.base[static_cast<std::size_t>(x)]), mods_of(s)};
}

} // namespace platform
