#pragma once
// Keys typed by their place on the keyboard (XKB key names such as AE01), through XTest by
// keycode, so that the server's layout decides what they type; and the layout set with
// setxkbmap.
#include <chrono>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace probe {

using namespace std::chrono_literals;

class layout_keyboard {
  public:
    explicit layout_keyboard(const std::string& display);
    ~layout_keyboard();
    layout_keyboard(const layout_keyboard&) = delete;
    layout_keyboard& operator=(const layout_keyboard&) = delete;

    // setxkbmap with these arguments (such as {"fr"}); true when it succeeded.
    bool set_layout(const std::vector<std::string>& args);

    // A key by its place, with the places held (LFSH, RALT, LCTL, LALT) around it.
    struct stroke {
        std::string place;
        std::vector<std::string> held;
    };
    void tap(const stroke& s);
    void type(const std::vector<stroke>& strokes, std::chrono::milliseconds gap = 10ms);
    // The keycode of a place; 0 for a place the keyboard does not have.
    unsigned keycode(const std::string& place) const;

  private:
    void read_places();
    std::string display_;
    _XDisplay* d_ = nullptr;
    std::map<std::string, unsigned> codes_;
};

} // namespace probe
