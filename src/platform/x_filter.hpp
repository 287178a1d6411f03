#pragma once
// The layer between the X server and freeglut on the window's connection. freeglut 3.4 drops
// Pause, Break and Scroll Lock, drops Shift+Tab, and destroys its window on the window manager's
// close, and drops Print Screen; these events are taken out as Xlib converts them, before
// freeglut reads its queue. The window's destruction by another client is taken out too: it ends
// the run as a close does.
// Every other key event goes on to freeglut carrying its X keycode and modifier state in the
// event's x and y (which freeglut hands its key callbacks unchanged), so key processing sees the
// physical key.
#include "platform/key_translation.hpp"
#include "screen/runtime.hpp"

#include <X11/Xlib.h>

namespace platform {

// Reads the keyboard mapping and the atoms the filter needs, on another connection to the same
// server, so that installing the filter needs no round trip: every event Xlib reads from
// then on goes through it. That connection must stay open until the filter is installed: the
// atoms last only as long as the server does not reset.
void prepare_event_filter(Display* d);
void install_event_filter(Display* d, Window w, screen::runtime& rt);
// Re-reads the keyboard mapping after the server announced a change; window thread, outside
// Xlib's event reading.
void refresh_key_map_if_changed();
// True once since the last call when the window was exposed.
bool take_expose();
// True once the server reported the window destroyed.
bool window_destroyed();

struct carried_key {
    bool valid = false;
    pc_key key = pc_key::none;
    key_modifiers mods;
};
// What a freeglut key callback's x and y carry.
carried_key carried(int x, int y);

} // namespace platform
