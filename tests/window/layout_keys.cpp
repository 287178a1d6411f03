/*
 * Opens its own connection to the X server and keeps a map from XKB key name to keycode, which tap
 * looks up for each press and release it fakes. The map is read at construction and again after
 * each setxkbmap run, so a stroke uses the keycodes read last.
 */
#include "layout_keys.hpp"

#include "x_probe.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace probe {

layout_keyboard::layout_keyboard(const std::string& display)
    : display_(display), d_(XOpenDisplay(display.c_str())) {
    if (!d_) throw std::runtime_error("cannot open " + display);
    read_places();
}

layout_keyboard::~layout_keyboard() {
    XCloseDisplay(d_);
}

void layout_keyboard::read_places() {
    codes_.clear();
    XkbDescPtr xkb = XkbGetMap(d_, 0, XkbUseCoreKbd);
    if (!xkb) return;
    if (XkbGetNames(d_, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
            // A four-letter name such as AE01 fills the whole field and has no terminating zero,
            // hence the bounded length.
            const std::string name(xkb->names->keys[code].name,
                                   ::strnlen(xkb->names->keys[code].name, XkbKeyNameLength));
            if (!name.empty()) codes_.emplace(name, static_cast<unsigned>(code));
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
}

bool layout_keyboard::set_layout(const std::vector<std::string>& args) {
    child tool("/usr/bin/setxkbmap", args, display_);
    const auto status = tool.wait_exit(10s);
    // Read again even when setxkbmap failed or ran out of time, as the keymap may have changed.
    read_places();
    return status == 0;
}

unsigned layout_keyboard::keycode(const std::string& place) const {
    const auto found = codes_.find(place);
    return found == codes_.end() ? 0 : found->second;
}

void layout_keyboard::tap(const stroke& s) {
    for (const std::string& held : s.held)
        XTestFakeKeyEvent(d_, keycode(held), True, 0);
    XTestFakeKeyEvent(d_, keycode(s.place), True, 0);
    XTestFakeKeyEvent(d_, keycode(s.place), False, 0);
    // Released in reverse, so LCTL then LALT held come up as LALT then LCTL.
    for (auto held = s.held.rbegin(); held != s.held.rend(); ++held)
        XTestFakeKeyEvent(d_, keycode(*held), False, 0);
    // Returns once the server has processed the faked events.
    XSync(d_, False);
}

void layout_keyboard::type(const std::vector<stroke>& strokes, std::chrono::milliseconds gap) {
    for (const stroke& s : strokes) {
        tap(s);
        std::this_thread::sleep_for(gap);
    }
}

} // namespace probe
