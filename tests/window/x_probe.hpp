#pragma once
// What the window tests need of X: an Xvfb of their own, the program as a child process, and a
// small probe on its own connection (find a window by title, read its pixels, close it, type).
#include "screen/page.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace probe {

// X window ids, without the X headers (their macros clash with the test framework).
using Window = unsigned long;

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

struct screen_depth {
    int bits = 24;
};

// An Xvfb on a display it picks itself, without TCP; ended with the object.
class xvfb {
  public:
    explicit xvfb(const std::vector<std::string>& extra_args = {});
    // A 1280 x 1024 screen of this depth, on a server as it comes by default: it resets when its
    // last client leaves, so a test keeps a connection open before it starts a program.
    explicit xvfb(screen_depth depth, const std::vector<std::string>& extra_args = {});
    ~xvfb();
    xvfb(const xvfb&) = delete;
    xvfb& operator=(const xvfb&) = delete;
    const std::string& display() const { return display_; }
    bool running() const { return pid_ > 0 && !display_.empty(); }

  private:
    void spawn(const std::vector<std::string>& args);
    int pid_ = -1;
    std::string display_;
};

enum class visual_class { other, true_colour, direct_colour };
struct visual_facts {
    int depth = 0;
    visual_class kind = visual_class::other;
};

// A program started with the display set, its stdout and stderr collected.
class child {
  public:
    child(const std::string& path, const std::vector<std::string>& args,
          const std::string& display);
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    // The exit status once the process ended within the limit (-signal for a signal).
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    bool running();
    // Waits until stdout holds the text.
    bool wait_output(const std::string& text, std::chrono::milliseconds limit);
    const std::string& out();
    const std::string& err();
    int pid() const { return pid_; }

  private:
    void drain();
    int pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    std::optional<int> status_;
};

struct image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row
    bool operator==(const image&) const = default;
};

// A page as the window should show it: every pixel through its palette.
image page_image(const screen::screen_page& page);
// Pixels that differ, for messages.
long count_differences(const image& a, const image& b);
// Writes a PNG next to the other test output; returns the path.
std::string write_png(const image& img, const std::string& name);
// True when the text stands somewhere in the image in the 8 x 16 font, ink `ink` on any paper.
bool contains_text(const image& img, const std::string& text, std::uint32_t ink);
// The same for the page's 8 x 14 text cells (glyph rows 1 to 14).
bool contains_cell_text(const image& img, const std::string& text, std::uint32_t ink);

class connection {
  public:
    explicit connection(const std::string& display);
    ~connection();
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    // A mapped top-level window with this title, waited for up to the limit.
    std::optional<Window> find_window(const std::string& title, std::chrono::milliseconds limit);
    bool window_exists(Window w);
    bool size(Window w, int& width, int& height);
    // Position of the window's top left on the screen.
    bool position(Window w, int& x, int& y);
    image grab(Window w);
    // The window's pixels as the colours they stand for, looked up in the window's colormap:
    // right for any depth and for DirectColor too (grab takes the pixel values of a 24-bit
    // TrueColor window for colours).
    image grab_colours(Window w);
    visual_facts visual(Window w);
    visual_facts screen_visual();
    // The raw bytes of a part of the window: quick enough to poll for a change.
    std::vector<char> grab_raw(Window w, int x, int y, int width, int height);
    // Waits until the window's pixels equal the expectation; the last grab in `seen`.
    bool wait_for_image(Window w, const image& expected, std::chrono::milliseconds limit,
                        image& seen);
    void send_close(Window w);
    void focus(Window w);
    // Presses and releases a key (by keysym) with the modifier keysyms held.
    void key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
    // Presses, resp. releases, one key (by keysym), for keys held across others.
    void key_down(unsigned long keysym);
    void key_up(unsigned long keysym);
    // Types text: letters, digits, '.', '-', '\r' for Enter.
    void type(const std::string& text, std::chrono::milliseconds gap = 20ms);
    void click(Window w, int x, int y);
    std::string title(Window w);
    Window transient_for(Window w);
    std::vector<std::string> atom_list(Window w, const char* property);
    // The WM_NORMAL_HINTS minimum and maximum size.
    bool size_limits(Window w, int& min_width, int& min_height, int& max_width, int& max_height);
    void resize(Window w, int width, int height);
    // Places the window as a window manager would (there is none under Xvfb).
    void move(Window w, int x, int y);

  private:
    _XDisplay* d_ = nullptr;
};

} // namespace probe
