#include "platform/window.hpp"

#include "platform/window_creation.hpp"
#include "platform/x_errors.hpp"
#include "platform/x_filter.hpp"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int redisplay_interval_ms = 8;

// Window thread only.
struct window_state {
    screen::runtime* rt = nullptr;
    screen::frame_queue* queue = nullptr;
    x11_services* services = nullptr;
    Display* display = nullptr;
    Window window = 0;
    int client_width = 1024;
    int client_height = 552;
    // The frame size the client area last followed, and whether the client size changed since.
    int followed_width = 0;
    int followed_height = 0;
    bool resized = false;
    bool redraw = true;
    // The GL buffers take a new client size only at the swap after it: a size is drawn twice.
    bool new_size_unswapped = false;
    std::uint64_t shown = 0;
    bool freeglut_lost_it = false; // freeglut destroyed the window
    Atom wm_state = 0, maximised_vert = 0, maximised_horz = 0, fullscreen = 0;
} win;

// Gone, by freeglut's hand or another client's: no freeglut call may reach it any more.
bool window_lost() {
    return win.freeglut_lost_it || window_destroyed() || glutGetWindow() == 0;
}

void fix_size(int width, int height) {
    // Not below the frame size, whatever window manager: a smaller client area would crop the
    // frame until the next one undoes it. A maximum would take the maximise button away.
    XSizeHints hints{};
    hints.flags = PMinSize;
    hints.min_width = width;
    hints.min_height = height;
    XSetWMNormalHints(win.display, win.window, &hints);
}

// The caption with its system menu, minimise and maximise buttons and a thin border but no
// sizing handles; moving, minimising, maximising and closing, but no sizing. X11 window
// managers take decorations and functions from these Motif hints.
void ask_for_decorations() {
    constexpr long hint_functions = 1, hint_decorations = 2;
    constexpr long function_move = 4, function_minimise = 8, function_maximise = 16,
                   function_close = 32;
    constexpr long decoration_border = 2, decoration_title = 8, decoration_menu = 16,
                   decoration_minimise = 32, decoration_maximise = 64;
    const long hints[5] = {hint_functions | hint_decorations,
                           function_move | function_minimise | function_maximise | function_close,
                           decoration_border | decoration_title | decoration_menu |
                               decoration_minimise | decoration_maximise,
                           0, 0};
    const Atom motif = XInternAtom(win.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(win.display, win.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// The window that `w` names as an EWMH window manager's check window, or None.
Window named_check_window(Display* d, Window w, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1 && format == 32)
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return named;
}

// An ICCCM window manager owns WM_S<screen>; an EWMH one names its check window on the root, and
// the check window names itself. One that crashed left the root naming a window that is gone.
bool window_manager_running(Display* d) {
    char selection[16];
    std::snprintf(selection, sizeof selection, "WM_S%d", DefaultScreen(d));
    if (XGetSelectionOwner(d, XInternAtom(d, selection, False)) != None) return true;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = named_check_window(d, DefaultRootWindow(d), check);
    return named != None &&
           ask_without_errors(d, [&] { return named_check_window(d, named, check) == named; });
}

// A maximised or full-screen window has the size its window manager gives it: ask to leave
// those states so that the frame size holds. Nobody hears this without a window manager.
void leave_imposed_sizes() {
    const auto remove = [](Atom first, Atom second) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = win.window;
        e.xclient.message_type = win.wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 0; // remove
        e.xclient.data.l[1] = static_cast<long>(first);
        e.xclient.data.l[2] = static_cast<long>(second);
        e.xclient.data.l[3] = 1; // from an application
        XSendEvent(win.display, DefaultRootWindow(win.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    };
    remove(win.maximised_vert, win.maximised_horz);
    remove(win.fullscreen, None);
}

void display_callback() {
    if (window_lost()) return;
    refresh_key_map_if_changed();
    if (take_expose()) win.redraw = true;
    const screen::frame* f = win.queue->newest();
    if (!f) return;
    // The client area follows the frame, whatever size was asked for; asked again only when
    // the frame or the client size changes, so that a window manager that keeps a size of its
    // own (a kiosk's) is asked once, not on every tick.
    const bool new_frame_size = f->width != win.followed_width || f->height != win.followed_height;
    if ((new_frame_size || win.resized) &&
        (f->width != win.client_width || f->height != win.client_height)) {
        fix_size(f->width, f->height);
        leave_imposed_sizes();
        glutReshapeWindow(f->width, f->height);
    }
    win.followed_width = f->width;
    win.followed_height = f->height;
    win.resized = false;
    if (f->serial == win.shown && !win.redraw) return;
    if (win.rt->pause_flag.load() != 0) return; // shown once the pause ends
    // One pixel for one at the client area's top-left, whatever its size; the rest black.
    glViewport(0, 0, win.client_width, win.client_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, win.client_width, win.client_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(f->width, f->height, GL_BGRA, GL_UNSIGNED_BYTE, f->pixels.data());
    glutSwapBuffers();
    win.shown = f->serial;
    win.redraw = win.new_size_unswapped;
    win.new_size_unswapped = false;
}

// The frame stands at the client area's top-left whatever its size, the rest black.
void reshape_callback(int width, int height) {
    win.client_width = width;
    win.client_height = height;
    win.resized = true;
    win.redraw = true;
    win.new_size_unswapped = true;
}

void timer_callback(int) {
    if (window_lost()) {
        // The close request is on its way; the boxes have no window to stay above.
        win.services->owner_window.store(0);
        return;
    }
    glutPostRedisplay();
    glutTimerFunc(redisplay_interval_ms, timer_callback, 0);
}

// The calculator takes no mouse input.
void mouse_callback(int, int, int, int) {}

// Only reached if freeglut itself destroys the window: end the run as a close request does.
void close_callback() {
    win.freeglut_lost_it = true;
    win.rt->close_request.store(1);
}

void freeglut_error(const char* format, va_list args) {
    std::fprintf(stderr, "tractor_cg: freeglut: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    end_process(1);
}

void freeglut_warning(const char* format, va_list args) {
    std::fprintf(stderr, "tractor_cg: freeglut warning: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
}

bool has_bgra() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 1 || (major == 1 && minor >= 2)))
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_EXT_bgra") != nullptr;
}

// The event filter from the window's first moment: a window destroyed at once must still end
// the run through the close, and freeglut's wait for the map must end.
void on_window_created(Display* d, Window w) {
    win.display = d;
    win.window = w;
    install_event_filter(d, w, *win.rt);
}

// Window managers that read the decorations and the size hints only at the first map find them.
void on_first_map(Display*, Window) {
    ask_for_decorations();
    fix_size(win.client_width, win.client_height);
}

} // namespace

void run_window(int& argc, char** argv, screen::runtime& rt, screen::frame_queue& queue,
                x11_services& services, Display* first_connection) {
    win.rt = &rt;
    win.queue = &queue;
    win.services = &services;
    const bool managed = window_manager_running(first_connection);
    glutInitErrorFunc(freeglut_error);
    glutInitWarningFunc(freeglut_warning);
    answer_for_gone_windows(true);
    glutInit(&argc, argv);
    answer_for_gone_windows(false);
    install_x_error_handlers();
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowSize(win.client_width, win.client_height);
    // freeglut's default position leaves the client area at (-1, -1) when no window manager
    // places the window.
    if (!managed) glutInitWindowPosition(0, 0);
    watch_window_creation({on_window_created, on_first_map});
    glutCreateWindow("Untitled");
    stop_watching_creation();
    XCloseDisplay(first_connection);
    if (window_destroyed()) {
        // Gone before freeglut came back: the close request is on its way.
        rt.close_request.store(1);
        services.park_forever();
    }
    if (!win.display || glXGetCurrentDrawable() != win.window) {
        std::fprintf(stderr, "tractor_cg: no OpenGL context for the window\n");
        end_process(1);
    }
    if (!has_bgra()) {
        std::fprintf(stderr,
                     "tractor_cg: OpenGL %s has no BGRA pixel format (needs 1.2 or "
                     "GL_EXT_bgra)\n",
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        end_process(1);
    }
    services.owner_window.store(win.window);
    win.wm_state = XInternAtom(win.display, "_NET_WM_STATE", False);
    win.maximised_vert = XInternAtom(win.display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    win.maximised_horz = XInternAtom(win.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    win.fullscreen = XInternAtom(win.display, "_NET_WM_STATE_FULLSCREEN", False);

    glutDisplayFunc(display_callback);
    glutReshapeFunc(reshape_callback);
    glutMouseFunc(mouse_callback);
    glutCloseFunc(close_callback);
    glutTimerFunc(redisplay_interval_ms, timer_callback, 0);
    glutMainLoop();
    // freeglut left its loop: its window is gone. The refresh thread ends the run.
    rt.close_request.store(1);
    services.park_forever();
}

} // namespace platform
