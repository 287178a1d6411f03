#pragma once
// The layer between the X server and freeglut on the window's connection. Every key event of the
// window is taken out as Xlib converts it and goes to key processing there and then (after a
// keymap change, once the new keymap is read), so keys reach the ring in the order the server
// sent them; freeglut sees none (it would drop Pause, Break, Scroll Lock, Print and Shift+Tab,
// and its dispatch comes later than the conversion).
// The window manager's close is taken out too (freeglut would destroy its window), and so is the
// window's destruction by another client: both end the run as a close does.
#include "screen/runtime.hpp"

#include <X11/Xlib.h>

namespace platform {

// Reads the keymap and the atoms the filter needs, on another connection to the same server, so
// that installing the filter needs no round trip: every event Xlib reads from then on goes
// through it. That connection must stay open until the filter is installed: the
// atoms last only as long as the server does not reset.
void prepare_event_filter(Display* d);
// From the window's creation on, before Xlib reads anything more from the connection.
void install_event_filter(Display* d, Window w, screen::runtime& rt);
// Re-reads the keymap after the server announced a change, then hands over the keys that came
// meanwhile; window thread, outside Xlib's event reading.
void refresh_key_map_if_changed();
// True once since the last call when the window was exposed.
bool take_expose();
// True once the server reported the window destroyed.
bool window_destroyed();

} // namespace platform
