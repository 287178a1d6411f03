#include "platform/x_filter.hpp"

#include "platform/key_layout.hpp"
#include "platform/x_errors.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XKB.h>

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
    key_layout layout;
    // From a keymap change until the keymap is read again, keys wait here in their order, so
    // that the change counts from the next key.
    bool mapping_changed = false;
    struct raw_key {
        unsigned keycode, state;
        bool press;
    };
    std::array<raw_key, 64> waiting{};
    std::size_t waiting_count = 0;
    bool exposed = false;
    Atom protocols = 0;
    Atom delete_window = 0;
    wire_to_event key_press = nullptr, key_release = nullptr, client_message = nullptr,
                  expose = nullptr, mapping = nullptr, xkb = nullptr;
    wire_to_event destroy = nullptr;
    bool destroyed = false;
} state;

// One key event's walk: its place and the layout's character, then its BIOS pair, then the
// ring. No X call on the way, so it may run inside Xlib's reading.
void take_key(unsigned keycode, unsigned key_state, bool press) {
    const typed_key key = state.layout.key_of(keycode, key_state);
    // A key the PC keyboard does not have never reaches key processing.
    if (key.key == pc_key::none) return;
    if (press)
        process_key_press(*state.rt, key, key_layout::modifiers_of(key_state));
    else
        process_key_release(*state.rt, key.key);
}

// Every key of the window goes to key processing as it is converted, in the server's order;
// freeglut sees none.
Bool on_key(Display* d, XEvent* e, xEvent* wire) {
    const bool press = e->type == KeyPress;
    const Bool queued = (press ? state.key_press : state.key_release)(d, e, wire);
    if (!queued || e->xkey.window != state.window) return queued;
    if (!state.mapping_changed) {
        take_key(e->xkey.keycode, e->xkey.state, press);
    } else if (state.waiting_count < state.waiting.size()) {
        state.waiting[state.waiting_count++] = {e->xkey.keycode, e->xkey.state, press};
    }
    return False;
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
    // Only noted here, since reading the new map takes X calls that a hook must not make.
    state.mapping_changed = true;
    return state.mapping(d, e, wire);
}

// Xlib's own handling of the keyboard's XKB events first; ours only notes the change.
Bool on_xkb(Display* d, XEvent* e, xEvent* wire) {
    const Bool queued = state.xkb(d, e, wire);
    const int kind = wire->u.u.detail;
    if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify) {
        state.mapping_changed = true;
        return False;
    }
    return queued;
}

} // namespace

void prepare_event_filter(Display* d) {
    state.protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    state.delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    state.layout.read(d);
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
    if (state.layout.xkb_event_code() != 0) {
        // Xlib took up XKB when it opened the connection: its handler for the code is there.
        state.xkb = XESetWireToEvent(d, state.layout.xkb_event_code(), on_xkb);
    }
    XUnlockDisplay(d);
    // Keymap changes, announced to this connection; a request without a reply.
    constexpr unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(d, XkbUseCoreKbd, changes, changes);
}

void refresh_key_map_if_changed() {
    if (!state.mapping_changed) return;
    state.layout.read(state.display);
    state.mapping_changed = false;
    for (std::size_t i = 0; i < state.waiting_count; ++i)
        take_key(state.waiting[i].keycode, state.waiting[i].state, state.waiting[i].press);
    state.waiting_count = 0;
}

bool take_expose() {
    const bool e = state.exposed;
    state.exposed = false;
    return e;
}

bool window_destroyed() {
    return state.destroyed;
}

} // namespace platform
