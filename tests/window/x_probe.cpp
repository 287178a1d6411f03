/*
 * Starts X servers, window managers and programs as child processes, then inspects and drives
 * their windows over X connections of its own. A server's stops and its end reach the test through
 * a watcher thread and a shared state, while a child is reaped by whichever call polls it. Pids
 * stay in one list from spawn to reaping, so that a test process that must give up can kill what
 * is left. Requests that act on a window are followed by a flush or a sync, and waits poll against
 * a deadline. Protocol errors on the probe's connections are swallowed, so a vanished window shows
 * up as a failed call.
 */
#include <X11/Xlib.h>

#include "x_probe.hpp"

#include "headless.hpp"

#include "screen/font.hpp"
#include "screen/keyboard.hpp"
#include "screen/runtime.hpp"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace probe {

namespace {

// The processes of ours not yet reaped, for an end of the test process that must not leave them
// behind.
std::mutex live_mutex;
// Shared by the threads that spawn and the watchers that reap, so it is touched only with
// live_mutex held.
std::vector<int> live_pids;

void remember(int pid) {
    // A failed spawn leaves -1 as the pid, and kill(-1, SIGKILL) would signal every process the
    // user may signal, so such a value must not enter the list.
    if (pid <= 0) return;
    const std::lock_guard lock(live_mutex);
    live_pids.push_back(pid);
}

// Called once waitpid has given up the process. From then on the system may hand the same number
// to a stranger, which end_test_process must not kill.
void forget(int pid) {
    const std::lock_guard lock(live_mutex);
    std::erase(live_pids, pid);
}

// Ends the test process without running destructors, so nothing else would stop the servers and
// programs: they are killed here first.
[[noreturn]] void end_test_process() {
    {
        const std::lock_guard lock(live_mutex);
        for (const int pid : live_pids)
            kill(pid, SIGKILL);
    }
    // _Exit does not flush the C streams, so messages still in their buffers would be lost without
    // these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// The returned pointers lead into storage, which the caller must keep alive and unchanged until
// the spawn has been made.
std::vector<char*> argv_of(const std::string& path, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(path);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only after the last string is in place: growing the vector moves its
    // strings, and a short string keeps its characters inside itself.
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// How often SIGTERM is sent: an X server forgets one that lands while it resets after its last
// client left, so it is asked again every 100 ms.
enum class asking { once, again_and_again };

// Asks the process to end with SIGTERM (and SIGCONT, should it be stopped); after the grace
// SIGKILL, and after that it is left behind with a line. `gone` tells whether it ended and was
// reaped.
ending end_child(int pid, const std::string& what, const std::function<bool()>& gone,
                 asking ask = asking::once) {
    const auto asked = clock::now();
    bool sent = false;
    // The continue below still passes through the 1 ms sleep. As next starts equal to asked, the
    // first signal goes out at once; with again_and_again the next ones are due 100 ms, 200 ms and
    // so on after it.
    for (auto next = asked; !gone(); std::this_thread::sleep_for(1ms)) {
        if (clock::now() - asked > sigterm_grace) break;
        if (clock::now() < next || (sent && ask == asking::once)) continue;
        kill(pid, SIGTERM);
        // A stopped process does not act on SIGTERM until it is continued, and the servers here
        // stop themselves at every start and reset.
        kill(pid, SIGCONT);
        sent = true;
        next += 100ms;
    }
    // Asked once more after the loop, so a process that ended just as the grace ran out is not
    // reported as stubborn. One that had ended before the call gives the same answer without being
    // sent a signal.
    if (gone()) return ending::on_sigterm;
    std::fprintf(stderr, "%s (pid %d) still running %lld s after SIGTERM: sending SIGKILL\n",
                 what.c_str(), pid, static_cast<long long>(sigterm_grace.count()));
    kill(pid, SIGKILL);
    const auto killed = clock::now();
    // SIGKILL cannot be caught, but a process stuck inside the kernel may outlast it; the second
    // grace keeps the test from waiting for it for good.
    while (!gone()) {
        if (clock::now() - killed > sigkill_grace) {
            std::fprintf(stderr, "%s (pid %d) still running %lld s after SIGKILL: left behind\n",
                         what.c_str(), pid, static_cast<long long>(sigkill_grace.count()));
            return ending::left_running;
        }
        std::this_thread::sleep_for(1ms);
    }
    return ending::on_sigkill;
}

} // namespace

// The server stops itself (-sigstop) each time it is ready for clients, after its start and after
// every reset; the watcher counts the stops and lets it go on. Its audit trail (-audit 2) goes to a
// log file: every client's connection, with its process, and disconnection.
xvfb::xvfb(const std::vector<std::string>& extra_args) : xvfb(server_program{"Xvfb"}, extra_args) {}

// A failure on the way leaves an object with an empty display name instead of throwing, so callers
// have to ask whether the server is running.
xvfb::xvfb(const server_program& program, const std::vector<std::string>& extra_args) {
    char log_name[] = "/tmp/xvfb-clients-XXXXXX";
    const int log_fd = mkstemp(log_name);
    if (log_fd < 0) return;
    log_path_ = log_name;
    int fds[2];
    if (pipe(fds) != 0) {
        close(log_fd);
        return;
    }
    std::vector<std::string> args = {
        "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",    "-screen",
        "0",          "1280x1024x24",         "-sigstop",  "-audit", "2"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<std::string> storage;
    auto argv = argv_of(program.path, args, storage);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server gets only the writing end, whose number it was told with -displayfd and which
    // must therefore stay open across the spawn.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Nothing of the server's on the test's own output: a server left behind would hold it open.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The audit trail is written to standard error, so sending that to the log file is what fills
    // the file client_changes reads.
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    if (posix_spawnp(&pid_, program.path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Comes before the watcher starts. Otherwise the watcher could forget a server that ended at
    // once before it was remembered, and the stale pid would stay in the list.
    remember(pid_);
    // With the test's own copy still open, the read below would never see the end of the pipe when
    // the server dies without naming a display.
    close(fds[1]);
    close(log_fd);
    if (pid_ > 0) watcher_ = std::thread(watch, pid_, watched_);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = clock::now() + 10s;
    // Reads one character at a time up to the newline, so "99" and a newline give the display
    // ":99". Waking every 100 ms lets the deadline take effect while the server is silent.
    while (clock::now() < deadline && pid_ > 0) {
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
    // The first stop counts as generation 1. Waiting for it means the server has reported itself
    // ready for clients before the constructor returns, unless the 10 s run out.
    wait_generation(1, 10s);
}

// The log is removed only after the server has been stopped, as the server writes to it until
// then.
xvfb::~xvfb() {
    stop();
    if (!log_path_.empty()) unlink(log_path_.c_str());
}

ending xvfb::stop() {
    // The first outcome is kept, so the destructor's call after an explicit stop signals nobody
    // and returns the same answer.
    if (ended_) return *ended_;
    ended_ = ending::on_sigterm;
    // The end is learnt from the watcher's flag and not from waitpid, because the watcher does the
    // reaping and a process can be reaped only once. The lambda holds its own share of the state.
    if (pid_ > 0)
        ended_ = end_child(
            pid_, "Xvfb " + display_, [state = watched_] { return state->ended.load(); },
            asking::again_and_again);
    // A std::thread that is still joinable when destroyed terminates the whole process, so it has
    // to be either joined or detached here.
    if (watcher_.joinable()) {
        // The watcher ends with its server; one that is left behind keeps its state alive.
        if (watched_->ended.load())
            watcher_.join();
        else
            watcher_.detach();
    }
    if (*ended_ == ending::on_sigkill && !display_.empty()) {
        // A killed server leaves its lock and socket behind.
        const std::string number = display_.substr(1);
        // The error code keeps remove from throwing, since stop also runs in the destructor and
        // either file may be gone already. For the display ":99" the files are /tmp/.X99-lock and
        // /tmp/.X11-unix/X99.
        std::error_code ec;
        std::filesystem::remove("/tmp/.X" + number + "-lock", ec);
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ec);
    }
    return *ended_;
}

// Runs on its own thread with its own share of the state, so it may outlive the xvfb object when
// the server had to be left behind.
void xvfb::watch(int pid, const std::shared_ptr<watched_state>& state) {
    for (;;) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop as well as for an end. Without it the server
        // would stay stopped at its first SIGSTOP.
        const pid_t r = waitpid(pid, &status, WUNTRACED);
        if (r == -1 && errno == EINTR) continue;
        if (r != pid || !WIFSTOPPED(status)) {
            forget(pid);
            break;
        }
        // Counted before the server is let go on, so whatever it does after a stop happens with
        // the new number already visible to wait_generation.
        state->generation.fetch_add(1);
        kill(pid, SIGCONT);
    }
    // Set last, after the pid has left the list: whoever sees the flag may join this thread
    // without a long wait.
    state->ended.store(true);
}

// Succeeds as well when the count has already gone past the wanted number. To see a reset, read
// the generation first, cause the reset, then wait for that number plus one, as 4 after reading 3.
bool xvfb::wait_generation(int generation, std::chrono::milliseconds limit) const {
    const auto deadline = clock::now() + limit;
    while (watched_->generation.load() < generation) {
        if (clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Reads the whole log afresh on each call and returns the changes in the order the server wrote
// them. A log that cannot be opened gives an empty list.
std::vector<client_change> xvfb::client_changes() const {
    std::vector<client_change> changes;
    FILE* f = std::fopen(log_path_.c_str(), "r");
    if (!f) return changes;
    std::map<int, int> pid_of; // by client index, while connected
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        const char* at = std::strstr(line, ": client ");
        if (!at) continue;
        client_change c;
        int pid = 0;
        // Fields with a star are matched but not counted, so 2 means that both the client index
        // and the pid were found.
        if (std::sscanf(at, ": client %d connected from local host ( uid=%*d gid=%*d pid=%d",
                        &c.client, &pid) == 2) {
            c.connected = true;
            c.pid = pid;
            pid_of[c.client] = pid;
        } else if (std::sscanf(at, ": client %d", &c.client) == 1 &&
                   std::strstr(at, " disconnected")) {
            // The pid is taken from the connection line with the same index. Client 4 connecting
            // with pid 120 and then leaving gives two changes, both with pid 120; a disconnection
            // whose connection was not seen gets 0.
            c.pid = pid_of[c.client];
            // The server gives a freed index to a later client, so the old pairing must go.
            pid_of.erase(c.client);
        } else {
            continue;
        }
        changes.push_back(c);
    }
    std::fclose(f);
    return changes;
}

// The last change for the index decides: an index that was used and freed gives 0, and a reused
// one gives the pid of its present holder.
int xvfb::pid_of_client(int client) const {
    int pid = 0;
    for (const client_change& c : client_changes())
        if (c.client == client) pid = c.connected ? c.pid : 0;
    return pid;
}

namespace {

// What is needed to start one window manager, and the kind of request whose answer shows that its
// event loop runs.
struct window_manager_entry {
    const char* name;
    const char* path;
    std::vector<std::string> args;
    connection::wm_request ready;
};

// What each answers from its event loop for a window it does not manage, as measured: openbox
// answers _NET_REQUEST_FRAME_EXTENTS; fluxbox 1.3 and matchbox 1.2 leave it unanswered (nothing
// in 5 s) but carry out a ConfigureRequest.
const window_manager_entry& entry_of(window_manager_kind kind) {
    using request = connection::wm_request;
    // The entries are static because the function hands out references to them, which the callers
    // go on using after it returns.
    static const window_manager_entry openbox{
        "openbox", "/usr/bin/openbox", {"--sm-disable"}, request::frame_extents};
    static const window_manager_entry fluxbox{
        "fluxbox", "/usr/bin/fluxbox", {}, request::configure};
    static const window_manager_entry matchbox{
        "matchbox-window-manager", "/usr/bin/matchbox-window-manager", {}, request::configure};
    switch (kind) {
    case window_manager_kind::fluxbox:
        return fluxbox;
    case window_manager_kind::matchbox:
        return matchbox;
    case window_manager_kind::openbox:
        // Leaves the switch for the return at the end, which also gives a value outside the
        // enumeration an entry.
        break;
    }
    return openbox;
}

} // namespace

// Not ready when it names its check window: openbox does that early in its start-up, and a
// MapRequest that comes while it still loads its theme can wait in its queue for good.
window_manager::window_manager(const std::string& display, connection& x, window_manager_kind kind)
    : kind_(kind), x_(&x) {
    const window_manager_entry& e = entry_of(kind);
    const auto started = clock::now();
    process_ = std::make_unique<child>(e.path, e.args, display);
    // The wait ends early when the process dies, so a window manager that cannot start does not
    // cost the full 10 s. Both that and a timeout leave running_ false.
    running_ = x.wait_for_window_manager_answer(
        e.ready, [this] { return !process_->running(); }, 10s);
    ready_after_ = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - started);
}

// Uses the connection given to the constructor, which must therefore outlive this object.
window_manager::~window_manager() {
    if (!process_->running()) return;
    // Killing the client that owns the check window closes the window manager's connection, on
    // which it is expected to exit. With no check window this block is skipped, and the child's
    // own destructor ends the process with SIGTERM.
    if (const Window check = x_->window_manager_check()) {
        x_->kill_client(check);
        if (process_->wait_exit(1s)) return;
        std::fprintf(stderr,
                     "%s (pid %d) still running 1 s after its connection closed: sending SIGKILL\n",
                     name(), process_->pid());
        kill(process_->pid(), SIGKILL);
        process_->wait_exit(sigkill_grace);
    }
}

const char* window_manager::name() const {
    return entry_of(kind_).name;
}

// SIGKILL gives the window manager no chance to tidy up, and the wait reaps it, so the destructor
// finds it no longer running and leaves the display alone.
void window_manager::crash() {
    if (process_->running()) {
        kill(process_->pid(), SIGKILL);
        process_->wait_exit(5s);
    }
    running_ = false;
}

std::string window_manager::log() {
    return process_->err();
}

namespace {

// The extra arguments come last, so a -screen among them would in turn replace the one given here.
std::vector<std::string> with_depth(screen_depth depth, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-screen", "0", "1280x1024x" + std::to_string(depth.bits)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

} // namespace

// A later -screen replaces the default one.
xvfb::xvfb(screen_depth depth, const std::vector<std::string>& extra_args)
    : xvfb(with_depth(depth, extra_args)) {}

// Changes the environment of the whole test process until the destructor runs. saved_ stays empty
// only if the variable was not set, which lets the destructor tell unset from set to an empty
// string.
scoped_display::scoped_display(const std::string& display) {
    if (const char* saved = std::getenv("DISPLAY")) saved_ = saved;
    setenv("DISPLAY", display.c_str(), 1);
}

scoped_display::~scoped_display() {
    if (saved_)
        setenv("DISPLAY", saved_->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

child::child(const std::string& path, const std::vector<std::string>& args,
             const std::string& display) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> env_storage;
    // The inherited DISPLAY is left out in any case, so an empty display argument starts the
    // program without the variable and not on the tester's own screen.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_storage.emplace_back(*e);
    if (!display.empty()) env_storage.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    // As in argv_of, pointers are taken only once the list of strings is complete.
    for (auto& s : env_storage)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> storage;
    auto argv = argv_of(path, args, storage);
    program_ = std::filesystem::path(path).filename().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // posix_spawn does not search PATH, so the path has to lead to the program itself. Note that
    // the constructor does not throw when the spawn fails; the pid is then -1.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    remember(pid_);
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    // Non-blocking reads let drain take what is there and return; otherwise it would hang on a
    // quiet program that is still running.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

child::~child() {
    // The pipes must stay open until stop is done: it polls through wait_exit, which reads them,
    // and a program writing to a pipe without a reader would be killed by SIGPIPE.
    stop();
    close(out_fd_);
    close(err_fd_);
}

ending child::stop() {
    // The pid is looked at first, since without a process there is nobody to signal and no status
    // to wait for.
    if (pid_ <= 0 || !running()) return ending::on_sigterm;
    return end_child(pid_, program_, [this] { return !running(); });
}

void child::drain() {
    char buffer[4096];
    for (int fd : {out_fd_, err_fd_}) {
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            // Ends on the end of the pipe and also on the error that says nothing is waiting at
            // the moment.
            if (n <= 0) break;
            (fd == out_fd_ ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        }
    }
}

// Returns the status, or nothing if the program still runs at the limit. A status can be fetched
// from the system only once, so it is kept and later calls return it without asking again.
std::optional<int> child::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = clock::now() + limit;
    while (!status_ && pid_ > 0) {
        // Emptied on every turn, because a program that fills a pipe blocks in its write and would
        // never reach its exit.
        drain();
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            forget(pid_);
            // An exit code is kept as it is and a death by signal becomes negative: exit(1) gives
            // 1, SIGKILL gives -9.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        // Checked after waitpid, so even a limit of 0 ms asks the system once; running relies on
        // this.
        if (clock::now() > deadline) break;
        std::this_thread::sleep_for(1ms);
    }
    // Takes in what the program wrote between the last read and its end.
    drain();
    return status_;
}

// Has side effects: it reads the program's output and reaps the program if it has ended.
bool child::running() {
    return !wait_exit(0ms).has_value();
}

// Searches everything written to standard output so far, so text that came before the call counts
// too. Standard error is not searched.
bool child::wait_output(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = clock::now() + limit;
    for (;;) {
        drain();
        if (out_.find(text) != std::string::npos) return true;
        // running drains the pipes, so the text may have arrived since the search above; the
        // second search catches last words written just before the end.
        if (clock::now() > deadline || !running()) return out_.find(text) != std::string::npos;
        std::this_thread::sleep_for(5ms);
    }
}

// The reference leads to the member itself, so the text behind it grows with later calls that
// drain. Copy it to compare two moments.
const std::string& child::out() {
    drain();
    return out_;
}

const std::string& child::err() {
    drain();
    return err_;
}

std::vector<int> threads_of(int pid) {
    std::vector<int> tids;
    std::error_code ec;
    // With the error code given, a process that is already gone yields no entries and thus an
    // empty list.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        tids.push_back(std::atoi(task.path().filename().c_str()));
    return tids;
}

std::optional<scheduling> scheduling_of(int pid, int tid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string line;
    // A thread that ended after it was listed has no such file any more, which the caller sees as
    // no value.
    if (!std::getline(stat, line)) return std::nullopt;
    // pid (name) state, then the fields from the 4th on; the name may hold blanks and parentheses.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    scheduling s;
    s.name = line.substr(open + 1, close - open - 1);
    // Skips the closing parenthesis and the blank after it, so the first word read is the state,
    // the 3rd field.
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields; // from the 3rd (state) on
    for (std::string f; rest >> f;)
        fields.push_back(f);
    // nice is the 19th field, policy the 41st.
    if (fields.size() < 39) return std::nullopt;
    // As the list starts with the 3rd field, the nth is found at n - 3: nice at 16 and policy at
    // 38, hence the need for at least 39 entries.
    s.nice = std::atoi(fields[19 - 3].c_str());
    s.policy = std::atoi(fields[41 - 3].c_str());
    return s;
}

image page_image(const screen::screen_page& page) {
    image img{page.width, page.height, {}};
    img.rgb.resize(static_cast<std::size_t>(page.width) * page.height);
    // The index is cut to four bits to fit 16 colours, and the top byte of the palette entry is
    // dropped, so the result can be compared directly with the 24-bit values grab produces.
    for (std::size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = page.palette[page.pixels[i] & 15] & 0xFFFFFF;
    return img;
}

// Images of different size give -1, so that only equal images give 0.
long count_differences(const image& a, const image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        n += a.rgb[i] != b.rgb[i];
    return n;
}

// Returns the path for use in a failure message, or an empty string if the picture could not be
// written.
std::string write_png(const image& img, const std::string& name) {
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    const std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name + ".png";
    if (!headless::write_rgb_png(path, img.width, img.height, img.rgb)) return {};
    return path;
}

namespace {

// Matches one glyph exactly: ink where its bits are set and any other colour where they are not.
// It does no bounds check; find_text passes only positions where the glyph fits.
bool glyph_at(const image& img, int left, int top, std::uint8_t code, std::uint32_t ink,
              int first_row, int rows) {
    const std::uint8_t* glyph = screen::font_8x16[code] + first_row;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < 8; ++col) {
            // The highest bit is the leftmost pixel, so a glyph row of 0xC0 needs ink in columns 0
            // and 1 and none in columns 2 to 7.
            const bool is_ink =
                img.rgb[static_cast<std::size_t>(top + row) * img.width + left + col] == ink;
            if (is_ink != ((glyph[row] & (0x80 >> col)) != 0)) return false;
        }
    return true;
}

// Tries every pixel position, not only text cells. In a 640 x 350 image a text of 9 letters is 72
// pixels wide, so left runs from 0 to 568, and with 16 rows top runs from 0 to 334.
bool find_text(const image& img, const std::string& text, std::uint32_t ink, int first_row,
               int rows) {
    const int width = static_cast<int>(text.size()) * 8;
    for (int top = 0; top + rows <= img.height; ++top)
        for (int left = 0; left + width <= img.width; ++left) {
            bool all = true;
            for (std::size_t i = 0; i < text.size() && all; ++i)
                all = glyph_at(img, left + static_cast<int>(i) * 8, top,
                               static_cast<std::uint8_t>(text[i]), ink, first_row, rows);
            if (all) return true;
        }
    return false;
}

} // namespace

bool contains_text(const image& img, const std::string& text, std::uint32_t ink) {
    return find_text(img, text, ink, 0, 16);
}

// Compares only cell_height rows of each glyph from font_first_cell_row on, for text drawn cut to
// a text cell; contains_text needs all 16 rows.
bool contains_cell_text(const image& img, const std::string& text, std::uint32_t ink) {
    return find_text(img, text, ink, screen::font_first_cell_row, screen::cell_height);
}

namespace {

// The probe asks about windows that may be gone: its own connections' errors are answers. Any
// other connection's go to the handler that was there before the probe's, such as the program's
// own in a test that shows a box itself.
std::mutex probe_displays_lock;
std::vector<Display*> probe_displays;
std::atomic<XErrorHandler> others_handler{nullptr};

// Xlib's default handler ends the process, which a question about a window just closed would
// otherwise bring about. The lock is released before another handler is called, so foreign code
// does not run under it.
int on_probe_error(Display* d, XErrorEvent* e) {
    {
        const std::lock_guard<std::mutex> lock(probe_displays_lock);
        if (std::find(probe_displays.begin(), probe_displays.end(), d) != probe_displays.end())
            return 0;
    }
    const XErrorHandler others = others_handler.load();
    return others ? others(d, e) : 0;
}

Display* open_probe_display(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return nullptr;
    {
        const std::lock_guard<std::mutex> lock(probe_displays_lock);
        probe_displays.push_back(d);
    }
    // The handler is one for the whole process, so it is set again at each opening in case other
    // code replaced it meanwhile. Storing on_probe_error as the others' handler would make it call
    // itself without end, hence the comparison.
    const XErrorHandler before = XSetErrorHandler(on_probe_error);
    if (before != on_probe_error) others_handler.store(before);
    return d;
}

void close_probe_display(Display* d) {
    // Closing still talks to the server and may bring in late errors, so the display leaves the
    // list only afterwards.
    XCloseDisplay(d);
    const std::lock_guard<std::mutex> lock(probe_displays_lock);
    probe_displays.erase(std::remove(probe_displays.begin(), probe_displays.end(), d),
                         probe_displays.end());
}

} // namespace

connection::connection(const std::string& display) {
    d_ = open_probe_display(display);
    if (!d_) throw std::runtime_error("cannot open " + display);
}

connection::~connection() {
    if (d_) close_probe_display(d_);
}

// Gives an empty string for a window without a title and for one that is gone.
std::string connection::title(Window w) {
    char* name = nullptr;
    std::string s;
    if (XFetchName(d_, w, &name) && name) {
        s = name;
        XFree(name);
    }
    return s;
}

namespace {

// A viewable window with the title among the children of `parent`, down to `depth` levels: a
// window manager puts each top-level window into a frame of its own.
std::optional<Window> find_below(Display* d, Window parent, const std::string& wanted, int depth,
                                 const std::function<std::string(Window)>& title_of,
                                 const std::function<bool(Window)>& accept) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    // Fails when the window has vanished since its parent was listed, which is an ordinary case
    // here.
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        // Windows inside an unmapped one cannot be viewable either, so its whole subtree is passed
        // over.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        // XQueryTree lists children from the bottom of the stack up, so of two windows with the
        // same title the lower one wins unless accept turns it down.
        if (title_of(children[i]) == wanted && (!accept || accept(children[i])))
            found = children[i];
        else if (depth > 1)
            found = find_below(d, children[i], wanted, depth - 1, title_of, accept);
    }
    if (children) XFree(children);
    return found;
}

} // namespace

std::optional<Window> connection::find_window(const std::string& wanted,
                                              std::chrono::milliseconds limit,
                                              const std::function<bool(Window)>& accept) {
    const auto deadline = clock::now() + limit;
    // Searches before looking at the clock, so a limit of 0 still gives one full search. The depth
    // of 3 reaches a window inside up to two frames.
    for (;;) {
        const auto found = find_below(
            d_, DefaultRootWindow(d_), wanted, 3, [this](Window w) { return title(w); }, accept);
        if (found || clock::now() > deadline) return found;
        std::this_thread::sleep_for(10ms);
    }
}

// Every client's resource ids are its index above the bits of the id mask the server gave us.
int connection::client_of(Window w) {
    // The count of bits in the mask is the width of a client's own part of an id. With a mask of
    // 0x1FFFFF, 21 bits, window 0x400001 belongs to client 2.
    const unsigned long mask = reinterpret_cast<_XPrivDisplay>(d_)->private4; // resource_mask
    return static_cast<int>(w >> std::popcount(mask));
}

bool connection::window_exists(Window w) {
    XWindowAttributes a;
    XSync(d_, False);
    // A window that exists but is unmapped, or sits in an unmapped parent, counts as not there.
    return XGetWindowAttributes(d_, w, &a) != 0 && a.map_state == IsViewable;
}

bool connection::size(Window w, int& width, int& height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

bool connection::position(Window w, int& x, int& y) {
    Window child;
    // The window's own corner is translated to root coordinates, because the x and y among its
    // attributes are relative to its parent, which may be a window manager's frame.
    return XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
}

image connection::grab(Window w) {
    image img;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return img;
    // The server refuses an image of a window that is not viewable or reaches past the screen. The
    // error is swallowed and the call returns null, so the caller gets an image without pixels.
    XImage* x = XGetImage(d_, w, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!x) return img;
    // A window shows a few colours: look each pixel value up once.
    std::vector<XColor> seen;
    const auto colour_of = [&](unsigned long pixel) -> std::uint32_t {
        for (const XColor& c : seen)
            if (c.pixel == pixel) return (c.red >> 8) << 16 | (c.green >> 8) << 8 | c.blue >> 8;
        XColor c{};
        c.pixel = pixel;
        // Each query is a round trip to the server; a window of 640 x 350 would need 224000 of
        // them without the list of colours seen.
        XQueryColor(d_, a.colormap, &c);
        seen.push_back(c);
        // X gives 16 bits for each channel and the upper 8 are kept: red 0xFFFF, green 0x5555 and
        // blue 0 become 0xFF5500.
        return (c.red >> 8) << 16 | (c.green >> 8) << 8 | c.blue >> 8;
    };
    img.width = a.width;
    img.height = a.height;
    img.rgb.resize(static_cast<std::size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int i = 0; i < a.width; ++i)
            img.rgb[static_cast<std::size_t>(y) * a.width + i] = colour_of(XGetPixel(x, i, y));
    XDestroyImage(x);
    return img;
}

namespace {
// A visual of any other class keeps the default kind of visual_facts.
visual_facts facts_of(const Visual* v, int depth) {
    visual_facts f;
    f.depth = depth;
    if (v->c_class == TrueColor)
        f.kind = visual_class::true_colour;
    else if (v->c_class == DirectColor)
        f.kind = visual_class::direct_colour;
    return f;
}
} // namespace

visual_facts connection::visual(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return {};
    return facts_of(a.visual, a.depth);
}

visual_facts connection::screen_visual() {
    return facts_of(DefaultVisual(d_, DefaultScreen(d_)), DefaultDepth(d_, DefaultScreen(d_)));
}

// Skips the colour lookup of grab, which makes it quick enough for polling. The bytes are in the
// server's own pixel format, so compare them only with another raw grab of the same area.
std::vector<char> connection::grab_raw(Window w, int x, int y, int width, int height) {
    std::vector<char> bytes;
    XImage* img = XGetImage(d_, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return bytes;
    // A line may be padded at its end, so its length is taken from the image and not worked out
    // from the width.
    bytes.assign(img->data, img->data + static_cast<std::ptrdiff_t>(img->bytes_per_line) * height);
    XDestroyImage(img);
    return bytes;
}

// Leaves the last grab in seen, on failure too, so the caller can save or compare what the window
// really showed. At least one grab is made whatever the limit.
bool connection::wait_for_image(Window w, const image& expected, std::chrono::milliseconds limit,
                                image& seen) {
    const auto deadline = clock::now() + limit;
    for (;;) {
        seen = grab(w);
        if (seen == expected) return true;
        if (clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

void connection::send_delete(Window w, const char* message_type) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, message_type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window, so no window
    // manager is needed to pass it on.
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
}

void connection::send_close(Window w) {
    send_delete(w, "WM_PROTOCOLS");
}

// Asks the window manager to close the window, by a message to the root that reaches whoever
// selected these events there. With nobody listening nothing happens, unlike send_close, which
// addresses the program itself.
void connection::request_close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // from a pager or another tool
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d_);
}

// Carries the same data as a close request under another message type, so a program that looks
// only at the data would wrongly close.
void connection::send_foreign_delete(Window w) {
    send_delete(w, "_TRACTOR_TEST_MESSAGE");
}

void connection::destroy(Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
}

// Has to be called before the windows of interest are made: destroy_next_created sees only
// creations reported after this selection.
void connection::watch_creations() {
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
}

std::optional<Window> connection::destroy_next_created(std::chrono::milliseconds limit) {
    const auto deadline = clock::now() + limit;
    while (clock::now() < deadline) {
        XEvent e;
        while (XCheckTypedWindowEvent(d_, DefaultRootWindow(d_), CreateNotify, &e)) {
            // Menus, tooltips and the like bypass the window manager with this flag; they are
            // passed over and left alone.
            if (e.xcreatewindow.override_redirect) continue;
            XDestroyWindow(d_, e.xcreatewindow.window);
            XSync(d_, False);
            return e.xcreatewindow.window;
        }
        // Sleeps until the server sends something, for 1 ms at most, so a new window is destroyed
        // very soon after its creation.
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 1);
    }
    return std::nullopt;
}

// Spans the full width at the lower edge: with a height of 40 on a screen 1024 high it starts at y
// = 984.
Window connection::map_bottom_window(const char* type, int height) {
    const Window w =
        XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, screen_height() - height,
                            static_cast<unsigned>(screen_width()), static_cast<unsigned>(height), 0,
                            0, WhitePixel(d_, DefaultScreen(d_)));
    const Atom window_type = XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False);
    // Xlib takes 32-bit property data as an array of long, whatever the size of long, so the atom
    // must be stored in one.
    const long kind = static_cast<long>(XInternAtom(d_, type, False));
    XChangeProperty(d_, w, window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&kind), 1);
    // Mapped only after the type is set, so a window manager finds the type when it first handles
    // the window.
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
}

Window connection::map_titled_window(const std::string& title) {
    const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 640, 350, 0, 0,
                                         BlackPixel(d_, DefaultScreen(d_)));
    XStoreName(d_, w, title.c_str());
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
}

// Keys faked through XTest go to the window with the focus, so without a window manager to give
// it, this has to come before them.
void connection::focus(Window w) {
    XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
}

void connection::key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
    key_burst({{keysym, modifiers}});
}

// All strokes are sent without waiting for the program to read any, and only the end is
// synchronised with the server.
void connection::key_burst(const std::vector<stroke>& strokes) {
    for (const stroke& s : strokes) {
        for (unsigned long m : s.modifiers)
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, m), True, 0);
        // Finds the physical key only; a Shift that the symbol needs must be among the modifiers.
        const KeyCode code = XKeysymToKeycode(d_, s.keysym);
        XTestFakeKeyEvent(d_, code, True, 0);
        XTestFakeKeyEvent(d_, code, False, 0);
        // Released in reverse order, as a hand would, and before the next stroke, so that no
        // modifier leaks into it.
        for (auto m = s.modifiers.rbegin(); m != s.modifiers.rend(); ++m)
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, *m), False, 0);
    }
    XFlush(d_);
    XSync(d_, False);
}

// The key stays down on the server until key_up is called for it.
void connection::key_down(unsigned long keysym) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, keysym), True, 0);
    XSync(d_, False);
}

void connection::key_up(unsigned long keysym) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, keysym), False, 0);
    XSync(d_, False);
}

// Sends one stroke per character, with the gap after each. In the last branch the character code
// serves as the keysym, which holds for digits and small letters; capitals go as the small letter
// with Shift, so 'C' is XK_c with Shift.
void connection::type(const std::string& text, std::chrono::milliseconds gap) {
    for (char c : text) {
        if (c == '\r')
            key(XK_Return);
        else if (c == '.')
            key(XK_period);
        else if (c == '-')
            key(XK_minus);
        else if (c == ' ')
            key(XK_space);
        else if (c >= 'A' && c <= 'Z')
            key(static_cast<unsigned long>(XK_a + (c - 'A')), {XK_Shift_L});
        else
            key(static_cast<unsigned long>(static_cast<unsigned char>(c)));
        std::this_thread::sleep_for(gap);
    }
}

// Takes coordinates within the window: with its corner at (100, 50) on the screen, a click at (5,
// 7) moves the pointer to (105, 57).
void connection::click(Window w, int x, int y) {
    int wx = 0, wy = 0;
    position(w, wx, wy);
    XTestFakeMotionEvent(d_, DefaultScreen(d_), wx + x, wy + y, 0);
    XTestFakeButtonEvent(d_, 1, True, 0);
    XTestFakeButtonEvent(d_, 1, False, 0);
    XSync(d_, False);
}

Window connection::transient_for(Window w) {
    Window owner = 0;
    XGetTransientForHint(d_, w, &owner);
    return owner;
}

std::vector<std::string> connection::atom_list(Window w, const char* property) {
    std::vector<std::string> names;
    for (const long atom : property_values(w, property)) {
        char* name = XGetAtomName(d_, static_cast<Atom>(atom));
        // An atom without a name still adds an empty string, so positions match those in the
        // property.
        names.emplace_back(name ? name : "");
        if (name) XFree(name);
    }
    return names;
}

std::vector<long> connection::property_values(Window w, const char* property) {
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 units of 32 bits; a longer property is cut there.
    if (XGetWindowProperty(d_, w, XInternAtom(d_, property, False), 0, 64, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        // Format 32 arrives as an array of long, 8 bytes apiece where long has 64 bits, so the
        // cast must not be to a 32-bit type. Other formats give an empty list.
        if (format == 32) {
            const long* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

void connection::resize(Window w, int width, int height) {
    XResizeWindow(d_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d_, False);
}

int connection::screen_width() {
    return DisplayWidth(d_, DefaultScreen(d_));
}

int connection::screen_height() {
    return DisplayHeight(d_, DefaultScreen(d_));
}

Window connection::root() {
    return DefaultRootWindow(d_);
}

Window connection::window_manager_check() {
    // The root names a window that names itself: a window manager that is up and running.
    const auto on_root = property_values(DefaultRootWindow(d_), "_NET_SUPPORTING_WM_CHECK");
    if (on_root.size() != 1) return 0;
    const Window check = static_cast<Window>(on_root[0]);
    // The root's property can outlast a window manager that died. Its check window is gone then,
    // so reading the property back from that window tells a live one from a leftover.
    const auto on_check = property_values(check, "_NET_SUPPORTING_WM_CHECK");
    return on_check.size() == 1 && static_cast<Window>(on_check[0]) == check ? check : 0;
}

void connection::kill_client(Window w) {
    XKillClient(d_, w);
    XSync(d_, False);
}

// Puts a question to the window manager about an unmapped 1 x 1 window and repeats it about every
// 10 ms, since one sent before the manager listens is lost. Ends with an answer, when gone says
// so, or at the limit.
bool connection::wait_for_window_manager_answer(wm_request request,
                                                const std::function<bool()>& gone,
                                                std::chrono::milliseconds limit) {
    const Window root = DefaultRootWindow(d_);
    const Window w = XCreateSimpleWindow(d_, root, 0, 0, 1, 1, 0, 0, 0);
    constexpr long mask = StructureNotifyMask | PropertyChangeMask;
    XSelectInput(d_, w, mask);
    const Atom ask = XInternAtom(d_, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(d_, "_NET_FRAME_EXTENTS", False);
    unsigned width = 1;
    bool answered = false;
    const auto deadline = clock::now() + limit;
    while (!answered && !gone() && clock::now() < deadline) {
        if (request == wm_request::frame_extents) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = ask;
            e.xclient.format = 32;
            XSendEvent(d_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            // Only once someone redirects the root's children: until then the server itself
            // would carry the resize out.
            XWindowAttributes a;
            if (XGetWindowAttributes(d_, root, &a) &&
                (a.all_event_masks & SubstructureRedirectMask)) {
                // Switches between 2 and 1 (3 - 1, then 3 - 2), because a request for the size the
                // window already has might bring no ConfigureNotify.
                width = 3 - width;
                XResizeWindow(d_, w, width, 1);
            }
        }
        XFlush(d_);
        const auto next = clock::now() + 10ms;
        while (!answered && clock::now() < next) {
            XEvent e;
            // The answer is a change of the frame extents property in one case and a carried-out
            // resize in the other; other events of this window are dropped.
            while (!answered && XCheckWindowEvent(d_, w, mask, &e))
                answered = request == wm_request::frame_extents
                               ? e.type == PropertyNotify && e.xproperty.atom == extents
                               : e.type == ConfigureNotify;
            if (!answered) std::this_thread::sleep_for(1ms);
        }
    }
    XDestroyWindow(d_, w);
    XSync(d_, False);
    XEvent e;
    // The window's own destruction and late answers are still queued; they are taken out so they
    // do not pile up on a connection that goes on being used.
    while (XCheckWindowEvent(d_, w, mask, &e)) {
    }
    return answered;
}

// Holds the callback as a static function, since XRecord takes a plain function pointer; the
// object travels as the closure. It runs inside XRecordProcessReplies, on the thread that calls
// that.
struct resize_requests_access {
    static void on_data(XPointer closure, XRecordInterceptData* d) {
        auto* self = reinterpret_cast<resize_requests*>(closure);
        // The server sends this once recording is on, and the constructor waits for it.
        if (d->category == XRecordStartOfData) self->started_ = true;
        // ConfigureWindow: opcode, pad, length, window, value mask, pad, then one 32-bit value
        // for each bit of the mask from the lowest up (x, y, width, height, ...).
        if (d->category == XRecordFromClient && !d->client_swapped && d->data_len >= 3 &&
            d->data[0] == X_ConfigureWindow) {
            std::uint32_t window;
            std::uint16_t mask;
            std::memcpy(&window, d->data + 4, 4);
            std::memcpy(&mask, d->data + 8, 2);
            if (window == self->window_ && (mask & (CWWidth | CWHeight))) {
                resize_requests::request r;
                r.server_time = d->server_time;
                std::size_t at = 12;
                // Values of unset bits are absent, so the offset moves only for set ones. With
                // width and height alone they lie at 12 and 16; with x and y as well, at 20 and
                // 24. The length, counted in 4-byte units, guards against reading past the data.
                for (unsigned bit = 1; bit <= CWHeight && at + 4 <= d->data_len * 4u; bit <<= 1) {
                    if (!(mask & bit)) continue;
                    std::uint32_t value;
                    std::memcpy(&value, d->data + at, 4);
                    at += 4;
                    if (bit == CWWidth) r.width = static_cast<int>(value);
                    if (bit == CWHeight) r.height = static_cast<int>(value);
                }
                self->requests_.push_back(r);
            }
        }
        // Every piece of data handed to the callback belongs to it and has to be freed, including
        // those it does not use.
        XRecordFreeData(d);
    }
};

resize_requests::resize_requests(const std::string& display, Window w) : window_(w) {
    // Recording occupies the connection it runs on, so a second one is needed to create, disable
    // and free the context.
    control_ = open_probe_display(display);
    data_ = open_probe_display(display);
    if (!control_ || !data_) return;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    range->core_requests.first = X_ConfigureWindow;
    range->core_requests.last = X_ConfigureWindow;
    XRecordClientSpec client = w; // the client that created it
    context_ = XRecordCreateContext(control_, 0, &client, 1, &range, 1);
    XFree(range);
    // The server keeps no order between two connections. Without the sync the data connection
    // might enable a context that does not exist yet.
    XSync(control_, False);
    if (!context_ || !XRecordEnableContextAsync(data_, context_, resize_requests_access::on_data,
                                                reinterpret_cast<XPointer>(this)))
        return;
    const auto deadline = clock::now() + 2s;
    // Requests made before recording starts would be missed, so the constructor returns only once
    // it has started or 2 s have passed.
    while (!started_ && clock::now() < deadline) {
        XRecordProcessReplies(data_);
        std::this_thread::sleep_for(1ms);
    }
}

resize_requests::~resize_requests() {
    if (context_) {
        // Disabled through the control connection and synchronised before it is freed, and both
        // while the two connections are still open.
        XRecordDisableContext(control_, context_);
        XSync(control_, False);
        XRecordFreeContext(control_, context_);
        XSync(control_, False);
    }
    if (data_) close_probe_display(data_);
    if (control_) close_probe_display(control_);
}

// Takes in what has arrived and returns all requests since the start, not only the new ones.
std::vector<resize_requests::request> resize_requests::so_far() {
    if (data_) XRecordProcessReplies(data_);
    return requests_;
}

// Must come before the changes of interest, as take_events finds only what was reported after this
// selection.
void connection::watch(Window w) {
    XSelectInput(d_, w, StructureNotifyMask);
    XSync(d_, False);
}

std::vector<connection::window_event> connection::take_events(Window w) {
    std::vector<window_event> events;
    XEvent e;
    while (XCheckWindowEvent(d_, w, StructureNotifyMask, &e)) {
        window_event we;
        // This is the moment of reading, not of the change, so precise times need frequent calls.
        we.seen = clock::now();
        if (e.type == ConfigureNotify) {
            we.kind = window_event::configured;
            we.width = e.xconfigure.width;
            we.height = e.xconfigure.height;
        } else if (e.type == DestroyNotify) {
            we.kind = window_event::destroyed;
        }
        // Events of other kinds, such as an unmapping, are added too, with the default kind.
        events.push_back(we);
    }
    return events;
}

// Shared by the object and its thread, each holding its own reference.
struct limited_thread::state {
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
};

limited_thread::limited_thread(std::function<void()> body) : state_(std::make_shared<state>()) {
    thread_ = std::thread([s = state_, body = std::move(body)] {
        body();
        // The flag is set under the lock so that a joiner between its check and its sleep cannot
        // miss the notification.
        const std::lock_guard lock(s->m);
        s->done = true;
        s->ended.notify_all();
    });
}

limited_thread::~limited_thread() {
    if (thread_.joinable()) join(10s, "a thread of the test, at its end");
}

void limited_thread::join(std::chrono::milliseconds limit, const char* what) {
    std::unique_lock lock(state_->m);
    // std::thread::join knows no time limit, so the wait is made on the flag; if the body has
    // already ended it returns at once.
    if (!state_->ended.wait_for(lock, limit, [&] { return state_->done; })) {
        // On the test's standard output: its standard error may be captured by the test.
        std::printf("waited %lld ms for %s to end; it did not\n",
                    static_cast<long long>(limit.count()), what);
        // The stuck thread may still use objects of the test, and it cannot be joined, so the
        // process ends here and takes its children with it.
        end_test_process();
    }
    lock.unlock();
    thread_.join();
}

} // namespace probe
