#pragma once
// One X error handler for the whole process: errors on a message box's own connection are
// recorded (the box then counts as not shown), errors on the window's connection end the
// process with a line on stderr, as Xlib's own handler would but without running teardown.
#include <functional>

// Xlib's connection type, without Xlib's macros (they clash with the test framework's names).
typedef struct _XDisplay Display;

namespace platform {

void install_x_error_handlers();
// From now on errors on the window's connection are expected and ignored: the window is gone and
// the run ends through the close.
void ignore_window_errors();
void remember_box_display(Display* d);
void forget_box_display(Display* d);
// True once the X server reported an error for this box connection.
bool box_display_failed(Display* d);
// Runs `ask` on a connection of the program's other than the window's, with the server's errors
// as answers, not failures: true when `ask` gave true and no error came. What the connection
// had recorded before stays as it was.
bool ask_without_errors(Display* d, const std::function<bool()>& ask);

} // namespace platform
