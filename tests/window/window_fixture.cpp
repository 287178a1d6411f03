/*
 * Runs a program in a private X server and judges from outside what its window does: its size, its
 * pixels and how its run ends. SetUp makes the connection, start() launches the program and
 * returns its window, and the expect_ and watch_ methods then work on that window through the
 * connection. Events reach the loops through take_events(), so the window has to be watched before
 * the action whose events count. Timed checks run a stall_meter beside the wait and subtract what
 * it measured, so a busy machine does not fail them.
 */
#include "window_fixture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace window_tests {

long ms_since(clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t).count());
}

// A tool that gives no status within 10 s yields -1, so a caller that compares with 0 sees it as a
// failure.
int run_tool(const std::string& path, const std::vector<std::string>& args,
             const std::string& display) {
    probe::child tool(path, args, display);
    return tool.wait_exit(10s).value_or(-1);
}

// The form in which wmctrl -i takes a window: 26 becomes "0x1a".
std::string hex(Window w) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", w);
    return text;
}

void window_run::SetUp() {
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    x = std::make_unique<probe::connection>(server.display());
}

Window window_run::start(const std::string& path, const std::vector<std::string>& args) {
    program = std::make_unique<probe::child>(path, args, server.display());
    // The window of a run that just ended can still be there: the server has yet to read its end.
    const auto w = x->find_window("Untitled", 10s, [&](Window found) {
        return server.pid_of_client(x->client_of(found)) == program->pid();
    });
    EXPECT_TRUE(w.has_value()) << "no window of pid " << program->pid()
                               << " in 10 s; stderr: " << program->err();
    // The failure above does not stop the test, so 0 goes back for no window and the caller has to
    // check for it before using the result.
    if (!w) return 0;
    x->focus(*w);
    return *w;
}

bool window_run::wait_for_frame_size(Window w) {
    int width = 0, height = 0;
    // At most 500 polls 10 ms apart, about 5 s. The size starts as 0 x 0, so it is asked for at
    // least once.
    for (int t = 0; t < 500 && !(width == 640 && height == 350); ++t) {
        std::this_thread::sleep_for(10ms);
        x->size(w, width, height);
    }
    return width == 640 && height == 350;
}

// gettid() runs here on the constructing thread, so observer_ names that thread and not the
// sampling one. thread_ is declared last in the class because its body uses the other members as
// soon as it starts.
stall_meter::stall_meter(std::vector<int> pids)
    : pids_(std::move(pids)), observer_("/proc/self/task/" + std::to_string(gettid())),
      thread_([this] {
          sample();
          while (!stop_.load()) {
              std::this_thread::sleep_for(1ms);
              sample();
          }
      }) {}

void stall_meter::sample() {
    // Runs on thread_ alone, so threads_ and started_ need no lock; stop_ and stalled_us_, which
    // other threads touch, are atomic.
    std::vector<std::filesystem::path> paths = {observer_};
    for (const int pid : pids_) {
        std::error_code ec;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        // With ec, a process that is already gone gives an empty range instead of an exception.
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec))
            paths.push_back(task.path());
    }
    for (const auto& path : paths) {
        std::ifstream stat(path / "schedstat");
        long long on_cpu = 0, waiting_ns = 0;
        // A thread can end between the listing and this read. Its entry in threads_ then keeps the
        // last figures, so the wait it had still counts. The second field is the run-queue wait in
        // nanoseconds.
        if (!(stat >> on_cpu >> waiting_ns)) continue;
        std::ifstream comm(path / "comm");
        std::string name;
        std::getline(comm, name);
        thread_wait& t = threads_[path.string()];
        // A thread born after the start has waited only since.
        if (!t.seen) t.first_us = started_ ? 0 : waiting_ns / 1000;
        t.seen = true;
        t.last_us = waiting_ns / 1000;
        t.worker = name.rfind("llvmpipe", 0) == 0;
    }
    started_ = true;
    // Waits of 3000 and 2000 us on ordinary threads and of 4000 and 7000 us on two workers give
    // 5000 + 7000 = 12000 us, which stalled_ms() reports as 12.
    long chain = 0, slowest_worker = 0;
    for (const auto& [path, t] : threads_) {
        if (t.worker)
            slowest_worker = std::max(slowest_worker, t.last_us - t.first_us);
        else
            chain += t.last_us - t.first_us;
    }
    stalled_us_.store(chain + slowest_worker);
}

stall_meter::~stall_meter() {
    stop_.store(true);
    // Destroying a std::thread that is still joinable would end the process, and the sampling loop
    // uses members of this object until it returns.
    thread_.join();
}

// Back after 180 ms with 60 ms stalled gives 120; -1 means that one of the two moments was not
// seen.
long window_run::size_undoing::undone_after_ms() const {
    if (!imposed || !restored) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(*restored - *imposed).count() -
           stalled_ms;
}

window_run::size_undoing window_run::watch_size_undone(Window w, std::chrono::milliseconds limit) {
    const stall_meter meter({program->pid(), server.pid()});
    size_undoing u;
    const auto deadline = clock::now() + limit;
    while (!u.restored && clock::now() < deadline) {
        for (const auto& e : x->take_events(w)) {
            if (e.kind != probe::connection::window_event::configured) continue;
            // Only the first foreign size is kept, so a window that passes through several on its
            // way is timed from the first one.
            if (!u.imposed && (e.width != 640 || e.height != 350)) {
                u.imposed = e.seen;
                u.imposed_width = e.width;
                u.imposed_height = e.height;
            }
            // A frame size reported before any other size does not count: of 640 x 350, 1280 x
            // 1024, 640 x 350, the third event is the restoration.
            if (u.imposed && e.width == 640 && e.height == 350) u.restored = e.seen;
        }
        std::this_thread::sleep_for(1ms);
    }
    u.stalled_ms = meter.stalled_ms();
    return u;
}

void window_run::expect_frame_size_back(Window w, const size_undoing& u, long limit_ms,
                                        std::chrono::milliseconds settle,
                                        const screen::screen_page& page, const std::string& name) {
    // A fatal failure leaves this function only; the calling test goes on.
    ASSERT_TRUE(u.restored.has_value()) << "still " << u.imposed_width << " x " << u.imposed_height;
    const long took = u.undone_after_ms();
    RecordProperty("undone_after_ms", static_cast<int>(took));
    RecordProperty("stalled_ms", static_cast<int>(u.stalled_ms));
#if defined(__SANITIZE_THREAD__)
    EXPECT_LE(took, 1000);
    (void)limit_ms;
#else
    EXPECT_LE(took, limit_ms);
#endif
    // The size is asked for again after the pause, so a window that returns to the frame size only
    // briefly fails here.
    std::this_thread::sleep_for(settle);
    int width = 0, height = 0;
    ASSERT_TRUE(x->size(w, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 350);
    expect_shows(w, page, name);
}

void window_run::expect_close_ends_the_run(Window w, const std::function<void()>& send) {
    // Must come before send(), or the window's destruction could pass without an event for
    // watch_the_end to read.
    x->watch(w);
    // Timed from the moment the close leaves for the server.
    const auto sent = clock::now();
    send();
    const close_outcome o = watch_the_end(server, *x, *program, w, sent);
    ASSERT_TRUE(o.status.has_value()) << "still running after the close";
    RecordProperty("ended_after_ms", static_cast<int>(o.took_ms));
    RecordProperty("stalled_ms", static_cast<int>(o.stalled_ms));
    EXPECT_EQ(*o.status, 0);
    // 250 ms of which 80 were stalled count as 170 and pass a limit of 200.
    EXPECT_LE(o.net_ms(), close_limit.count())
        << o.took_ms << " ms, " << o.stalled_ms << " of them stalled";
    EXPECT_FALSE(o.destroyed_before_the_end);
    EXPECT_EQ(program->err(), "");
}

void window_run::expect_shows(Window w, const screen::screen_page& page, const std::string& name,
                              std::chrono::milliseconds limit) {
    const probe::image expected = probe::page_image(page);
    probe::image seen;
    if (!x->wait_for_image(w, expected, limit, seen)) {
        ADD_FAILURE() << name << ": the window differs from the page in "
                      << probe::count_differences(seen, expected) << " pixels (" << seen.width
                      << " x " << seen.height << "); see "
                      << probe::write_png(seen, name + ".window") << " and "
                      << probe::write_png(expected, name + ".expected");
    }
}

void managed_run::SetUp() {
    // The window manager needs the server's display and the connection, which the base makes.
    window_run::SetUp();
    wm = std::make_unique<probe::window_manager>(server.display(), *x, kind_);
    ASSERT_TRUE(wm->running()) << wm->name() << " did not start: " << wm->log();
    RecordProperty("window_manager_ready_ms", static_cast<int>(wm->ready_after().count()));
}

void managed_run::TearDown() {
    // The program goes first, while its window manager still runs. Left to the destructors the
    // order would be the reverse, since wm belongs to the derived class and is destroyed before
    // the base's members.
    program.reset();
    wm.reset();
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string joined(const std::vector<std::string>& list) {
    std::string all;
    for (const auto& item : list)
        all += item + " ";
    return all;
}

screen::screen_page first_prompt_page() {
    headless::run run;
    run.snapshot();
    run.stop();
    run.start();
    // The run must have parked at the prompt; another outcome is reported, and the page is still
    // returned if a snapshot was taken.
    EXPECT_EQ(run.finish(), headless::outcome::parked);
    return run.platform.snapshots.at(0);
}

connections_of look_up(const std::vector<probe::client_change>& log, int pid) {
    connections_of c;
    // Holds the clients connected at the current point of the log. An entry goes when its client
    // disconnects, so an index used again later counts for its new process.
    std::map<int, int> open; // client index -> process
    for (const probe::client_change& change : log) {
        if (change.connected) {
            open[change.client] = change.pid;
            c.opened += change.pid == pid;
            continue;
        }
        // Tested before the erase below, so the closing client is still among those compared. If a
        // window manager's client is connected at that moment, the result is false.
        if (change.pid == pid && ++c.closed == 1)
            c.alone_at_first_close = std::all_of(open.begin(), open.end(),
                                                 [pid](const auto& o) { return o.second == pid; });
        open.erase(change.client);
    }
    return c;
}

close_outcome watch_the_end(probe::xvfb& server, probe::connection& x, probe::child& program,
                            Window w, clock::time_point sent) {
    const stall_meter meter({program.pid(), server.pid()});
    close_outcome o;
    const auto deadline = sent + 5s;
    // On a timeout the status stays empty, which the caller has to check. The 1 ms wait for the
    // exit also paces the loop, so took_ms lags the end by little more than one pass.
    while (!o.status && clock::now() < deadline) {
        for (const auto& e : x.take_events(w))
            if (e.kind == probe::connection::window_event::destroyed &&
                look_up(server.client_changes(), program.pid()).open())
                o.destroyed_before_the_end = true;
        o.status = program.wait_exit(1ms);
        o.took_ms = ms_since(sent);
    }
    o.stalled_ms = meter.stalled_ms();
    return o;
}

} // namespace window_tests
