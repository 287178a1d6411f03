#include "platform/window_creation.hpp"

#include "platform/x_errors.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// Written by the watching thread before and after glutCreateWindow; other threads (the message
// boxes create windows too) only compare the thread id.
struct watch_state {
    std::atomic<bool> active{false};
    std::thread::id thread;
    creation_hooks hooks;
    Window window = 0;
    bool mapped = false;
} watch;

// Set and cleared by one thread around freeglut's start-up.
std::atomic<bool> answering{false};
std::thread::id answering_thread;

bool answering_here() {
    return answering.load() && answering_thread == std::this_thread::get_id();
}

bool watching_here() {
    return watch.active.load() && watch.thread == std::this_thread::get_id();
}

template <typename Function>
Function real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "tractor_cg: Xlib has no %s\n", name);
        std::_Exit(1);
    }
    return reinterpret_cast<Function>(f);
}

} // namespace

void answer_for_gone_windows(bool on) {
    // Other threads read the thread only once they found the flag on.
    if (on) answering_thread = std::this_thread::get_id();
    answering.store(on);
}

void watch_window_creation(creation_hooks hooks) {
    watch.thread = std::this_thread::get_id();
    watch.hooks = hooks;
    watch.window = 0;
    watch.mapped = false;
    watch.active.store(true);
}

void stop_watching_creation() {
    watch.active.store(false);
}

} // namespace platform

// Xlib's own functions, found behind these when the program starts; libraries that call them
// (freeglut) reach these first.
extern "C" Window XCreateWindow(Display* d, Window parent, int x, int y, unsigned width,
                                unsigned height, unsigned border_width, int depth,
                                unsigned window_class, Visual* visual, unsigned long value_mask,
                                XSetWindowAttributes* attributes) {
    using create = Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, int,
                              unsigned, Visual*, unsigned long, XSetWindowAttributes*);
    static const create xlib = platform::real<create>("XCreateWindow");
    const Window w = xlib(d, parent, x, y, width, height, border_width, depth, window_class, visual,
                          value_mask, attributes);
    using platform::watch;
    // Other threads read nothing but the flag and the thread.
    if (platform::watching_here() && watch.window == 0) {
        watch.window = w;
        if (watch.hooks.created) watch.hooks.created(d, w);
    }
    return w;
}

extern "C" int XMapWindow(Display* d, Window w) {
    using map = int (*)(Display*, Window);
    static const map xlib = platform::real<map>("XMapWindow");
    using platform::watch;
    if (platform::watching_here() && w == watch.window && !watch.mapped) {
        watch.mapped = true;
        if (watch.hooks.mapping) watch.hooks.mapping(d, w);
    }
    return xlib(d, w);
}

extern "C" int XGetWindowProperty(Display* d, Window w, Atom property, long offset, long length,
                                  Bool remove, Atom type, Atom* actual_type, int* actual_format,
                                  unsigned long* count, unsigned long* after,
                                  unsigned char** data) {
    using get = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                        unsigned long*, unsigned char**);
    static const get xlib = platform::real<get>("XGetWindowProperty");
    if (!platform::answering_here())
        return xlib(d, w, property, offset, length, remove, type, actual_type, actual_format, count,
                    after, data);
    int status = Success;
    if (platform::ask_without_errors(d, [&] {
            status = xlib(d, w, property, offset, length, remove, type, actual_type, actual_format,
                          count, after, data);
            return true;
        }))
        return status;
    // What the server answers for a window without the property.
    *actual_type = None;
    *actual_format = 0;
    *count = 0;
    *after = 0;
    *data = nullptr;
    return Success;
}
