#pragma once
// One X error handler for the whole process: errors on a message box's own connection are
// recorded (the box then counts as not shown), errors on the window's connection end the
// process with a line on stderr, as Xlib's own handler would but without running teardown.
#include <X11/Xlib.h>

namespace platform {

void install_x_error_handlers();
// From now on errors on the window's connection are expected and ignored: the window is gone and
// the run ends through the close.
void ignore_window_errors();
void remember_box_display(Display* d);
void forget_box_display(Display* d);
// True once the X server reported an error for this box connection.
bool box_display_failed(Display* d);
// Forgets the errors reported so far for this box connection.
void clear_box_display_failure(Display* d);
// Asks the server, on a connection of the program's other than the window's; errors on it are
// answers here.
bool window_exists(Display* d, Window w);

} // namespace platform
