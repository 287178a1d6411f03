#pragma once
// What the window tests need of X: an Xvfb of their own, the program as a child process, a
// window manager when the test needs one, and a small probe on its own connection (find a window
// by title, read its pixels, close it, type).
#include "screen/page.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// A client connection or disconnection as the server logged it, in the server's own order.
struct client_change {
    int client = 0; // the server's index for the connection, reused after it closes
    int pid = 0;    // the process at its end of the connection
    bool connected = false;
};

// How a process of ours was ended: it had ended already or went on SIGTERM, went only on SIGKILL,
// or was still there after that too (then left behind, with a line on stderr).
enum class ending { on_sigterm, on_sigkill, left_running };

// How long a process is given after SIGTERM before SIGKILL, and after SIGKILL before it is left.
constexpr auto sigterm_grace = 3s;
constexpr auto sigkill_grace = 5s;

// Another program in Xvfb's place, taking the same arguments.
struct server_program {
    std::string path;
};

// An Xvfb on a display it picks itself, without TCP, as it comes by default: it resets when its
// last client leaves. Ended with the object.
class xvfb {
  public:
    explicit xvfb(const std::vector<std::string>& extra_args = {});
    xvfb(const server_program& program, const std::vector<std::string>& extra_args);
    // A 1280 x 1024 screen of this depth, on a server as it comes by default: it resets when its
    // last client leaves, so a test keeps a connection open before it starts a program.
    explicit xvfb(screen_depth depth, const std::vector<std::string>& extra_args = {});
    ~xvfb();
    xvfb(const xvfb&) = delete;
    xvfb& operator=(const xvfb&) = delete;
    const std::string& display() const { return display_; }
    bool running() const { return pid_ > 0 && !display_.empty() && generation() > 0; }
    int pid() const { return pid_; }
    // Ends the server and its watcher within sigterm_grace + sigkill_grace; the destructor's end.
    ending stop();

    // Server generations so far: 1 once it takes clients, one more after every reset.
    int generation() const { return watched_->generation.load(); }
    // Waits until the server runs at least that generation, ready for clients.
    bool wait_generation(int generation, std::chrono::milliseconds limit) const;
    // Every client connection and disconnection so far.
    std::vector<client_change> client_changes() const;
    // The process of the client connected now under this index, 0 for none.
    int pid_of_client(int client) const;

  private:
    // What the watcher shares with the object: a watcher left behind with a server that would not
    // die must not outlive what it writes to.
    struct watched_state {
        std::atomic<int> generation{0};
        std::atomic<bool> ended{false};
    };
    static void watch(int pid, const std::shared_ptr<watched_state>& state);
    int pid_ = -1;
    std::string display_;
    std::string log_path_;
    std::shared_ptr<watched_state> watched_ = std::make_shared<watched_state>();
    std::thread watcher_;
    std::optional<ending> ended_;
};

// How the kernel schedules one thread of a process: its name, nice value and policy.
struct scheduling {
    std::string name;
    int nice = 0;
    int policy = 0; // SCHED_OTHER, SCHED_BATCH, SCHED_IDLE, ...
};
std::vector<int> threads_of(int pid);
// Nothing once the thread is gone.
std::optional<scheduling> scheduling_of(int pid, int tid);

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
    // Ends it, if it still runs, within sigterm_grace + sigkill_grace; the destructor's end.
    ending stop();
    // Waits until stdout holds the text.
    bool wait_output(const std::string& text, std::chrono::milliseconds limit);
    const std::string& out();
    const std::string& err();
    int pid() const { return pid_; }

  private:
    void drain();
    std::string program_; // for lines on stderr
    int pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    std::optional<int> status_;
};

class connection;

// DISPLAY set for this process while the object lives, for boxes a test raises itself, then put
// back as it was.
class scoped_display {
  public:
    explicit scoped_display(const std::string& display);
    ~scoped_display();
    scoped_display(const scoped_display&) = delete;
    scoped_display& operator=(const scoped_display&) = delete;

  private:
    std::optional<std::string> saved_;
};

// The window managers the tests run under.
enum class window_manager_kind { openbox, fluxbox, matchbox };

// A window manager on the display, managing windows from the end of the constructor on (when
// running()): by then it has answered a request from its event loop.
class window_manager {
  public:
    window_manager(const std::string& display, connection& x,
                   window_manager_kind kind = window_manager_kind::openbox);
    // Ended as a window manager ends when its server goes: the server closes its connection.
    // fluxbox's SIGTERM handler can deadlock when the signal lands while it is busy, say with the
    // end of a program's window; so can its SIGPIPE handler when the closed connection interrupts
    // a request. One that has not ended 1 s after its connection closed gets SIGKILL: with the
    // connection gone nothing of it is left to end cleanly. SIGTERM only when it names no check
    // window. The connection must outlive it.
    ~window_manager();
    window_manager(const window_manager&) = delete;
    window_manager& operator=(const window_manager&) = delete;
    bool running() const { return running_; }
    const char* name() const;
    // How long it took from its start until it answered.
    std::chrono::milliseconds ready_after() const { return ready_after_; }
    // Ends it with SIGKILL, as a crash would: whatever it left on the server stays there.
    void crash();
    // What it wrote, for messages.
    std::string log();

  private:
    window_manager_kind kind_;
    connection* x_;
    std::unique_ptr<child> process_;
    bool running_ = false;
    std::chrono::milliseconds ready_after_{0};
};

// The resizes one client asks for of its window, as the server's RECORD extension sees its
// ConfigureWindow requests: the client is the one that created the window. On connections of
// its own, so that nothing the window manager does with the window counts.
class resize_requests {
  public:
    resize_requests(const std::string& display, Window w);
    ~resize_requests();
    resize_requests(const resize_requests&) = delete;
    resize_requests& operator=(const resize_requests&) = delete;
    bool recording() const { return started_; }

    struct request {
        unsigned long server_time = 0; // ms
        int width = -1, height = -1;   // -1: not asked for
    };
    // Every request recorded so far.
    std::vector<request> so_far();

  private:
    friend struct resize_requests_access;
    _XDisplay* control_ = nullptr;
    _XDisplay* data_ = nullptr;
    unsigned long context_ = 0;
    Window window_ = 0;
    bool started_ = false;
    std::vector<request> requests_;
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

    // A mapped window with this title, top-level or inside a window manager's frame, waited for
    // up to the limit; only one that `accept` takes, when given.
    std::optional<Window> find_window(const std::string& title, std::chrono::milliseconds limit,
                                      const std::function<bool(Window)>& accept = {});
    // The server's index of the client that created the window, as its log names clients.
    int client_of(Window w);
    bool window_exists(Window w);
    bool size(Window w, int& width, int& height);
    // Position of the window's top left on the screen.
    bool position(Window w, int& x, int& y);
    // The window's pixels as the colours they stand for, looked up in the window's colormap:
    // right for any depth and for DirectColor too.
    image grab(Window w);
    visual_facts visual(Window w);
    visual_facts screen_visual();
    // The raw bytes of a part of the window: quick enough to poll for a change.
    std::vector<char> grab_raw(Window w, int x, int y, int width, int height);
    // Waits until the window's pixels equal the expectation; the last grab in `seen`.
    bool wait_for_image(Window w, const image& expected, std::chrono::milliseconds limit,
                        image& seen);
    void send_close(Window w);
    // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as a pager does.
    void request_close(Window w);
    // A client message to the window carrying WM_DELETE_WINDOW under another message type than
    // WM_PROTOCOLS: freeglut destroys its window on it.
    void send_foreign_delete(Window w);
    void destroy(Window w);
    // Top-level windows created from now on can be destroyed the moment they exist.
    void watch_creations();
    // Destroys the next top-level window created (after watch_creations), as soon as the server
    // tells of it; the window, or nothing within the limit.
    std::optional<Window> destroy_next_created(std::chrono::milliseconds limit);
    // Maps a top-level window of the probe's, of this EWMH type (such as
    // "_NET_WM_WINDOW_TYPE_DOCK"), at the bottom of the screen.
    Window map_bottom_window(const char* type, int height);
    // Maps a top-level window of the probe's with this title at the top-left.
    Window map_titled_window(const std::string& title);
    void focus(Window w);
    // Presses and releases a key (by keysym) with the modifier keysyms held.
    void key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
    // Presses, resp. releases, one key (by keysym), for keys held across others.
    void key_down(unsigned long keysym);
    void key_up(unsigned long keysym);
    // Keys (by keysym, each with the modifier keysyms held) sent all at once, in one flush, so
    // that they reach the program in one read.
    struct stroke {
        unsigned long keysym = 0;
        std::vector<unsigned long> modifiers;
    };
    void key_burst(const std::vector<stroke>& strokes);
    // Types text: letters, digits, '.', '-', '\r' for Enter.
    void type(const std::string& text, std::chrono::milliseconds gap = 20ms);
    void click(Window w, int x, int y);
    std::string title(Window w);
    Window transient_for(Window w);
    std::vector<std::string> atom_list(Window w, const char* property);
    // The values of a 32-bit property of the window (empty when it has none).
    std::vector<long> property_values(Window w, const char* property);
    void resize(Window w, int width, int height);
    int screen_width();
    int screen_height();
    Window root();
    // The window a running EWMH window manager names on the root window, 0 without one.
    Window window_manager_check();
    // Has the server close the connection of the client that created the window.
    void kill_client(Window w);

    // Requests a window manager answers from its event loop, for an unmapped window.
    enum class wm_request {
        frame_extents, // _NET_REQUEST_FRAME_EXTENTS, answered with _NET_FRAME_EXTENTS
        configure,     // a ConfigureRequest, answered with a ConfigureWindow
    };
    // Sends the request for an unmapped window of the probe's every 10 ms until the window
    // manager answers it; false when `gone` says it ended or the limit passed first.
    bool wait_for_window_manager_answer(wm_request request, const std::function<bool()>& gone,
                                        std::chrono::milliseconds limit);

    // Structure events of the window, as the probe received them.
    struct window_event {
        enum { configured, destroyed, other } kind = other;
        int width = 0, height = 0; // when configured
        clock::time_point seen;
    };
    void watch(Window w);
    // The events received since the last call, without waiting.
    std::vector<window_event> take_events(Window w);

  private:
    void send_delete(Window w, const char* message_type);
    _XDisplay* d_ = nullptr;
};

// A thread of the test's own, for a call that blocks until the test answers it (a message box).
// It must end within its limit: a thread still running holds references into the test's frame
// and cannot be left behind, so past the limit the test process ends with status 1 and a line
// saying what it waited for, and takes its servers and programs with it.
class limited_thread {
  public:
    explicit limited_thread(std::function<void()> body);
    ~limited_thread();
    void join(std::chrono::milliseconds limit, const char* what);

  private:
    struct state;
    std::shared_ptr<state> state_;
    std::thread thread_;
};

} // namespace probe
