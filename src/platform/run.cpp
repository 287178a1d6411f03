#include "platform/run.hpp"

#include "platform/services.hpp"
#include "platform/threads.hpp"
#include "platform/window.hpp"
#include "platform/x_errors.hpp"
#include "platform/x_filter.hpp"
#include "screen/keyboard.hpp"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace platform {

namespace {

// The clock's origin: the first instant of a wall-clock second.
std::chrono::steady_clock::time_point clock_origin;
// The arguments joined by blanks; the calculator never asks for them.
std::string command_line;

struct held_keys {
    bool shift = false, ctrl = false, alt = false;
    bool caps_lock = false, num_lock = false, scroll_lock = false;
} held;

void set_working_folder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) std::filesystem::current_path(exe.parent_path(), ec);
}

void fix_clock_origin() {
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) == start)
        sleep_ms(0);
    clock_origin = std::chrono::steady_clock::now();
}

bool indicator(Display* d, const char* name) {
    Bool on = False;
    return XkbGetNamedIndicator(d, XInternAtom(d, name, False), nullptr, &on, nullptr, nullptr) &&
           on;
}

// Reads the modifier and lock states, and makes sure the display can give the window an
// OpenGL context before any thread starts: without them the run stops here with a clear line.
// The connection stays open until freeglut's is up: were it the server's only client, the server
// would reset as it closed, taking the atoms the event filter holds with it.
Display* read_keyboard_and_check_display() {
    const char* name = std::getenv("DISPLAY");
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "tractor_cg: cannot open the X display \"%s\"\n", name ? name : "");
        end_process(1);
    }
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    held.shift = mask & ShiftMask;
    held.ctrl = mask & ControlMask;
    held.alt = mask & Mod1Mask;
    held.caps_lock = indicator(d, "Caps Lock");
    held.num_lock = indicator(d, "Num Lock");
    held.scroll_lock = indicator(d, "Scroll Lock");

    int error_base = 0, event_base = 0;
    if (!glXQueryExtension(d, &error_base, &event_base)) {
        std::fprintf(stderr, "tractor_cg: the X display \"%s\" has no GLX (OpenGL) extension\n",
                     name ? name : "");
        end_process(1);
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(d, DefaultScreen(d), attributes);
    if (!visual) {
        std::fprintf(stderr,
                     "tractor_cg: the X display \"%s\" has no double-buffered RGBA "
                     "OpenGL visual with a depth buffer\n",
                     name ? name : "");
        end_process(1);
    }
    XFree(visual);
    prepare_event_filter(d);
    return d;
}

} // namespace

void run_program(int argc, char** argv, program_entry program) {
    // Mesa writes its shader cache from a thread at nice 19, and a process ends only once every
    // thread has: on a busy machine that thread waits hundreds of milliseconds for a CPU to end,
    // and the window stays that long after a close. The few shaders here compile quickly.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // Boxes open their own connections on other threads.
    XInitThreads();
    install_x_error_handlers();

    // Never destroyed: the process ends with _exit, around every thread.
    auto* services = new x11_services;
    auto* rt = new screen::runtime(*services);
    auto* queue = new screen::frame_queue;

    set_working_folder();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    fix_clock_origin();
    Display* first_connection = read_keyboard_and_check_display();
    screen::empty_ring(rt->keys);
    // The palettes, the font and the initial 80 x 25 text screen came with the runtime.

    // Set before any thread starts, so every mode change of the program hands over.
    rt->threads_started.store(true);
    std::thread([rt, program] {
        pthread_setname_np(pthread_self(), "program");
        program_thread_entry(*rt, program);
    }).detach();
    std::thread([rt] {
        pthread_setname_np(pthread_self(), "event-timer");
        event_timer_thread(*rt);
    }).detach();
    std::thread([rt, queue] {
        pthread_setname_np(pthread_self(), "refresh");
        refresh_thread(*rt, *queue);
    }).detach();

    run_window(argc, argv, *rt, *queue, *services, first_connection);
}

} // namespace platform
