#include "platform/window.hpp"

#include "platform/key_translation.hpp"
#include "platform/x_errors.hpp"
#include "platform/x_filter.hpp"

#include <GL/freeglut.h>
#include <GL/glx.h>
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
    Display* display = nullptr;
    Window window = 0;
    int client_width = 1024;
    int client_height = 552;
    int fixed_width = 0;
    int fixed_height = 0;
    bool redraw = true;
    std::uint64_t shown = 0;
} win;

void fix_size(int width, int height) {
    if (width == win.fixed_width && height == win.fixed_height) return;
    win.fixed_width = width;
    win.fixed_height = height;
    // No sizing border: the window manager is told the one size the window has.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(win.display, win.window, &hints);
}

void display_callback() {
    refresh_key_map_if_changed();
    if (take_expose()) win.redraw = true;
    const screen::frame* f = win.queue->newest();
    if (!f) return;
    if (f->width != win.client_width || f->height != win.client_height) {
        // The client area follows the frame, whatever size was asked for.
        fix_size(f->width, f->height);
        glutReshapeWindow(f->width, f->height);
    }
    if (f->serial == win.shown && !win.redraw) return;
    if (win.rt->pause_flag.load() != 0) return; // shown once the pause ends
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
    win.redraw = false;
}

void reshape_callback(int width, int height) {
    win.client_width = width;
    win.client_height = height;
    win.redraw = true;
}

void timer_callback(int) {
    glutPostRedisplay();
    glutTimerFunc(redisplay_interval_ms, timer_callback, 0);
}

void key_down(int x, int y) {
    const carried_key k = carried(x, y);
    if (k.valid) process_key_press(*win.rt, k.key, k.mods);
}

// Releases matter only for Alt, which ends a character code typed on the keypad; the modifier
// state comes with every press.
void key_up(int x, int y) {
    const carried_key k = carried(x, y);
    if (k.valid) process_key_release(*win.rt, k.key);
}

void character_down(unsigned char, int x, int y) {
    key_down(x, y);
}
void special_down(int, int x, int y) {
    key_down(x, y);
}
void character_up(unsigned char, int x, int y) {
    key_up(x, y);
}
void special_up(int, int x, int y) {
    key_up(x, y);
}
// The calculator takes no mouse input.
void mouse_callback(int, int, int, int) {}

// Only reached if freeglut itself closes the window: end the run as a close request does.
void close_callback() {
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

} // namespace

void run_window(int& argc, char** argv, screen::runtime& rt, screen::frame_queue& queue,
                x11_services& services) {
    win.rt = &rt;
    win.queue = &queue;
    glutInitErrorFunc(freeglut_error);
    glutInitWarningFunc(freeglut_warning);
    glutInit(&argc, argv);
    install_x_error_handlers();
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowSize(win.client_width, win.client_height);
    glutCreateWindow("Untitled");
    win.display = glXGetCurrentDisplay();
    win.window = glXGetCurrentDrawable();
    if (!win.display || !win.window) {
        std::fprintf(stderr, "tractor_cg: no OpenGL context for the window\n");
        end_process(1);
    }
    // First of all, before anything reads events from the connection.
    install_event_filter(win.display, win.window, rt);
    if (!has_bgra()) {
        std::fprintf(stderr,
                     "tractor_cg: OpenGL %s has no BGRA pixel format (needs 1.2 or "
                     "GL_EXT_bgra)\n",
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        end_process(1);
    }
    services.owner_window.store(win.window);
    fix_size(win.client_width, win.client_height);

    glutDisplayFunc(display_callback);
    glutReshapeFunc(reshape_callback);
    glutKeyboardFunc(character_down);
    glutKeyboardUpFunc(character_up);
    glutSpecialFunc(special_down);
    glutSpecialUpFunc(special_up);
    glutMouseFunc(mouse_callback);
    glutCloseFunc(close_callback);
    glutTimerFunc(redisplay_interval_ms, timer_callback, 0);
    glutMainLoop();
    // freeglut left its loop: its window is gone. The refresh thread ends the run.
    rt.close_request.store(1);
    services.park_forever();
}

} // namespace platform
