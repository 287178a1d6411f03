#pragma once
// The layer between the X server and freeglut on the window's connection. Every key event of the
// window is taken out as Xlib converts it and goes to key processing there and then, so keys
// reach the ring in the order the server sent them; freeglut sees none (it would drop Pause,
// Break, Scroll Lock, Print and Shift+Tab, and its dispatch comes later than the conversion).
// The window manager's close is taken out too (freeglut would destroy its window), and so is the
// window's destruction by another client: both end the run as a close does.
#include "platform/key_translation.hpp"
#include "screen/runtime.hpp"

#include <X11/Xlib.h>

namespace platform {

// Reads the keyboard mapping and the atoms the filter needs, on another connection to the same
// server, so that installing the filter needs no round trip: every event Xlib reads from
// then on goes through it. That connection must stay open until the filter is installed: the
// atoms last only as long as the server does not reset.
void prepare_event_filter(Display* d);
// From the window's creation on, before Xlib reads anything more from the connection.
void install_event_filter(Display* d, Window w, screen::runtime& rt);
// Re-reads the keyboard mapping after the server announced a change; window thread, outside
// Xlib's event reading.
void refresh_key_map_if_changed();
// True once since the last call when the window was exposed.
bool take_expose();
// True once the server reported the window destroyed.
bool window_destroyed();

// The key a window system's unshifted key symbol stands for (X keysym numbers).
pc_key key_from_keysym(unsigned long keysym);
// The physical key of a keycode from its keysyms, level by level: Pause, Scroll Lock and Print
// (or System Request) on any level name the key; Break only unshifted.
pc_key physical_key(const unsigned long* keysyms, int levels);

} // namespace platform
