#pragma once
// freeglut creates, maps and waits for its window inside one call, glutCreateWindow. Two moments
// in it matter to the window layer: the window's creation (the event filter must see every event
// from then on, or a window destroyed at once leaves freeglut waiting for ever) and its first map
// (window managers that read the hints only then must find them). The program's own XCreateWindow
// and XMapWindow stand in front of Xlib's for the one window the calling thread creates next:
// inside glutCreateWindow, freeglut's top-level window.
#include <X11/Xlib.h>

namespace platform {

struct creation_hooks {
    // Right after the window exists, before Xlib reads from the connection again.
    void (*created)(Display* d, Window w) = nullptr;
    // Right before its first map.
    void (*mapping)(Display* d, Window w) = nullptr;
};

// freeglut's start-up reads the window the root names as an EWMH window manager's check window,
// and fails when that read fails: a window manager that crashed left a gone window named there.
// While on, a property read of this thread's that the server refuses answers as that of a window
// without the property.
void answer_for_gone_windows(bool on);

// Watches the next window this thread creates, until `stop_watching_creation`.
void watch_window_creation(creation_hooks hooks);
void stop_watching_creation();

} // namespace platform
