#pragma once
// The layout side of a key event: where the key sits on the PC keyboard, from its XKB key name
// whatever the layout, and what the active layout types with it in the event's state. The
// keymap is read from the server at moments the window thread chooses; a key event is then a
// lookup in it that makes no X request, so that it may run inside Xlib's reading of the
// connection, where the connection is locked.
#include "platform/key_translation.hpp"

#include <X11/Xlib.h>

#include <array>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

class key_layout {
  public:
    key_layout();
    ~key_layout();
    key_layout(const key_layout&) = delete;
    key_layout& operator=(const key_layout&) = delete;

    // Reads the server's keymap on this connection. When it cannot, the keymap read before
    // stays.
    void read(Display* d);
    // The XKB event code on this server, known after the first read (0 before).
    int xkb_event_code() const { return xkb_event_; }

    // The key of an event, with the character the layout gives it in the event's state (its
    // modifiers and its group, bits 13 and 14).
    typed_key key_of(unsigned keycode, unsigned state);
    static key_modifiers modifiers_of(unsigned state);

  private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::array<pc_key, 256> keys_{};
    int xkb_event_ = 0;
};

} // namespace platform
