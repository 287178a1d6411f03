#pragma once
// What the window tests share: a fixture with its own Xvfb and probe, the program started in
// it, the headless page to compare with, and the watch on how a run ends.
#include "headless.hpp"
#include "x_probe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace window_tests {

using namespace std::chrono_literals;
using probe::clock;
using probe::Window;

// How soon a close ends the run.
#if defined(__SANITIZE_THREAD__)
constexpr auto close_limit = 3000ms; // the sanitizer's own end of process is slow
#else
constexpr auto close_limit = 200ms;
#endif

// How long an ending run may take before it counts as hung: no claim on speed, which the
// timed tests make, but room for a slow machine.
constexpr auto end_limit = 10s;

long ms_since(clock::time_point t);

// How long the threads of the watched processes (the program, the X server) and the test's own
// thread that watches them waited for a CPU while the meter lives, from the kernel's count of each
// thread's run-queue wait. With every core busy, a thread that has used its share waits hundreds of
// milliseconds (seen with as many busy loops as cores): timed limits hold net of that wait, and on
// an idle machine it is nothing. The program's own threads wait one after another in the chain of a
// close; Mesa's rendering workers wait side by side, so only the longest of their waits counts.
class stall_meter {
  public:
    explicit stall_meter(std::vector<int> pids);
    ~stall_meter();
    stall_meter(const stall_meter&) = delete;
    stall_meter& operator=(const stall_meter&) = delete;
    long stalled_ms() const { return stalled_us_.load() / 1000; }

  private:
    void sample();
    std::vector<int> pids_;
    std::string observer_; // the thread that made the meter
    struct thread_wait {
        long first_us = 0, last_us = 0;
        bool seen = false, worker = false;
    };
    std::map<std::string, thread_wait> threads_; // by /proc task path
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<long> stalled_us_{0};
    std::thread thread_;
};

// Runs a tool such as xdotool or wmctrl on the display; its exit status.
int run_tool(const std::string& path, const std::vector<std::string>& args,
             const std::string& display);

std::string hex(Window w);

class window_run : public ::testing::Test {
  protected:
    void SetUp() override;

    // Starts a program and waits for its window; the window gets the keyboard.
    Window start(const std::string& path, const std::vector<std::string>& args = {});

    // Waits until the first frame has given the window its size.
    bool wait_for_frame_size(Window w);

    // A size other than the frame's that the window took, and when the frame size came back.
    struct size_undoing {
        std::optional<clock::time_point> imposed, restored;
        int imposed_width = 0, imposed_height = 0;
        long stalled_ms = 0; // what the machine withheld meanwhile
        // From the other size to the frame size, less the machine's stalls.
        long undone_after_ms() const;
    };
    // Watches the window's configure events (watch() it first) until the frame size comes back
    // after another size, up to the limit.
    size_undoing watch_size_undone(Window w, std::chrono::milliseconds limit);

    // Sends a close with `send` and checks the end it brings: status 0 within the close limit,
    // nothing on stderr, and the window kept until the process ended.
    void expect_close_ends_the_run(Window w, const std::function<void()>& send);

    // The frame size came back within the limit (the sanitizer's own: 1000 ms), stays after
    // `settle` and shows the page.
    void expect_frame_size_back(Window w, const size_undoing& u, long limit_ms,
                                std::chrono::milliseconds settle, const screen::screen_page& page,
                                const std::string& name);

    // Waits until the window shows the page; writes both pictures when it does not.
    void expect_shows(Window w, const screen::screen_page& page, const std::string& name,
                      std::chrono::milliseconds limit = 5s);

    probe::xvfb server;
    std::unique_ptr<probe::connection> x;
    std::unique_ptr<probe::child> program;
};

// The same under a real window manager, ready before the program starts.
class managed_run : public window_run {
  protected:
    explicit managed_run(probe::window_manager_kind kind) : kind_(kind) {}
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<probe::window_manager> wm;

  private:
    probe::window_manager_kind kind_;
};

bool has(const std::vector<std::string>& list, const std::string& item);
std::string joined(const std::vector<std::string>& list);

// The page the calculator shows at its first prompt, from the headless runtime.
screen::screen_page first_prompt_page();

// What the server's log tells of one process's connections.
struct connections_of {
    int opened = 0;
    int closed = 0;
    // At the first close of one of them, every client connected belonged to the process.
    bool alone_at_first_close = false;
    bool open() const { return opened > closed; }
};

connections_of look_up(const std::vector<probe::client_change>& log, int pid);

// A close after which the run ended: its status, how long it took, and whether the window was
// destroyed while the program was still connected.
struct close_outcome {
    std::optional<int> status;
    long took_ms = 0;
    long stalled_ms = 0; // what the machine withheld meanwhile
    bool destroyed_before_the_end = false;
    long net_ms() const { return took_ms - stalled_ms; }
};

// Waits for the end of the run after a close was sent at `sent`, watching the window. The
// server logs a client's disconnection before it destroys the client's windows, so a
// DestroyNotify that comes while the log still shows the program connected is a window
// destroyed before the process ended.
close_outcome watch_the_end(probe::xvfb& server, probe::connection& x, probe::child& program,
                            Window w, clock::time_point sent);

} // namespace window_tests
