/*
 * Xlib's process-wide error handlers look the failing connection up in a small table of atomics. A
 * listed connection has the error noted in its entry and carries on; an error on another one ends
 * the process, unless the window is already known to be gone. ask_without_errors borrows an entry
 * for one question when the connection has none.
 */
#include "platform/x_errors.hpp"

#include "platform/services.hpp"

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// A null display marks a free entry.
struct box_entry {
    std::atomic<Display*> display{nullptr};
    std::atomic<bool> failed{false};
};
// Boxes are few and short-lived: one per thread that raises one at a time.
std::array<box_entry, 8> boxes;
std::atomic<bool> window_gone{false};

box_entry* find(Display* d) {
    for (box_entry& b : boxes)
        if (b.display.load() == d) return &b;
    return nullptr;
}

int on_error(Display* d, XErrorEvent* e) {
    if (box_entry* b = find(d)) {
        b->failed.store(true);
        return 0;
    }
    if (window_gone.load()) return 0;
    char text[160];
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "tractor_cg: X error: %s (request %d)\n", text, e->request_code);
    end_process(1);
}

int on_io_error(Display*) {
    std::fprintf(stderr, "tractor_cg: the connection to the X server was lost\n");
    end_process(1);
}

} // namespace

void install_x_error_handlers() {
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

void ignore_window_errors() {
    window_gone.store(true);
}

void remember_box_display(Display* d) {
    for (box_entry& b : boxes) {
        Display* empty = nullptr;
        // Claims the entry in one atomic step, so two threads cannot take the same one.
        if (b.display.compare_exchange_strong(empty, d)) {
            b.failed.store(false);
            return;
        }
    }
}

void forget_box_display(Display* d) {
    if (box_entry* b = find(d)) b->display.store(nullptr);
}

bool box_display_failed(Display* d) {
    box_entry* b = find(d);
    return b && b->failed.load();
}

bool ask_without_errors(Display* d, const std::function<bool()>& ask) {
    box_entry* b = find(d);
    const bool known = b != nullptr;
    if (!known) {
        remember_box_display(d);
        b = find(d);
    }
    // Saves and clears the earlier record, so the flag then speaks for this question alone.
    const bool failed_before = b && b->failed.exchange(false);
    const bool yes = ask();
    // Errors arrive asynchronously; the round trip brings in those of `ask` before the flag is
    // read.
    XSync(d, False);
    const bool answered = yes && !(b && b->failed.load());
    if (known)
        b->failed.store(failed_before);
    else
        forget_box_display(d);
    return answered;
}

} // namespace platform
