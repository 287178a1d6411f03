// Figures of the windowed run under Xvfb: CPU of the whole process while it waits at the first
// prompt, the time from a typed key to the changed pixels in the window, and what a main-block
// "3.5" and a keypad 7 show at the first prompt on each layout. `window_measure layouts
// [PROGRAM]` gives the last alone, for this calculator or another build of it.
#include "headless.hpp"
#include "layout_keys.hpp"
#include "x_probe.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using probe::clock;

// Time on a processor of every thread of a process, in nanoseconds, by thread name (the
// scheduler's own account: finer than the tick counts of /proc/PID/stat).
std::map<std::string, double> cpu_ns(int pid) {
    std::map<std::string, double> by_name;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(task)) {
        std::ifstream name_file(entry.path() / "comm"), stat_file(entry.path() / "schedstat");
        std::string name;
        double ns = 0;
        std::getline(name_file, name);
        stat_file >> ns;
        if (name.rfind("llvmpipe", 0) == 0) name = "llvmpipe (GL)";
        if (name == "tractor_cg") name = "window (first thread)";
        by_name[name] += ns;
    }
    return by_name;
}

// Sends each key and waits for the region to change; the times in milliseconds.
std::vector<double> key_latencies(probe::connection& x, probe::Window w, int region_top,
                                  int region_height, const std::vector<unsigned long>& keys) {
    std::vector<double> times;
    for (unsigned long key : keys) {
        const auto before = x.grab_raw(w, 0, region_top, 640, region_height);
        const auto sent = clock::now();
        x.key(key);
        for (;;) {
            if (x.grab_raw(w, 0, region_top, 640, region_height) != before) break;
            if (clock::now() - sent > 2s) {
                std::fprintf(stderr, "no change after a key\n");
                break;
            }
        }
        times.push_back(std::chrono::duration<double, std::milli>(clock::now() - sent).count());
        std::this_thread::sleep_for(37ms); // off the frame rhythm
    }
    return times;
}

void report(const char* what, std::vector<double> t) {
    std::sort(t.begin(), t.end());
    const auto at = [&](double q) { return t[static_cast<std::size_t>(q * (t.size() - 1) + 0.5)]; };
    std::printf("%s: %zu keys, p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", what, t.size(), at(0.5),
                at(0.95), t.back());
}

// The text the window shows in a row, from the first prompt's page and palette.
std::string shown(const probe::image& seen, const screen::screen_page& like, int row, int first,
                  int last) {
    screen::screen_page page = like;
    for (std::size_t i = 0; i < page.pixels.size() && i < seen.rgb.size(); ++i)
        for (std::uint8_t index = 0; index < 16; ++index)
            if ((page.palette[index] & 0xFFFFFF) == seen.rgb[i]) {
                page.pixels[i] = index;
                break;
            }
    std::string text = headless::columns(page, row, first, last);
    // The input cursor's cell and the blanks after the text.
    while (!text.empty() && (text.back() == ' ' || text.back() == '?' || text.back() == '\xDB'))
        text.pop_back();
    return text;
}

struct layout_typing {
    const char* name;
    std::vector<probe::layout_keyboard::stroke> main_block; // "3.5" as the layout types it
};

// The first prompt reads its line from column 46 of row 10.
int layout_table(const std::string& program_path) {
    const std::vector<std::string> shift = {"LFSH"};
    const layout_typing layouts[] = {
        {"us", {{"AE03", {}}, {"AB09", {}}, {"AE05", {}}}},
        {"de", {{"AE03", {}}, {"AB09", {}}, {"AE05", {}}}},
        {"fr", {{"AE03", shift}, {"AB08", shift}, {"AE05", shift}}},
        {"be", {{"AE03", shift}, {"AB08", shift}, {"AE05", shift}}},
        {"cz", {{"AE03", shift}, {"AB09", {}}, {"AE05", shift}}},
        {"ru", {{"AE03", {}}, {"AB10", {}}, {"AE05", {}}}},
        {"ch", {{"AE03", {}}, {"AB09", {}}, {"AE05", {}}}},
        {"gb", {{"AE03", {}}, {"AB09", {}}, {"AE05", {}}}},
    };
    headless::run run;
    run.snapshot();
    run.stop();
    run.start();
    run.finish();
    const screen::screen_page& prompt = run.platform.snapshots.at(0);
    std::printf("| layout | main block \"3.5\" | then keypad 7 (Num Lock on) |\n|---|---|---|\n");
    for (const layout_typing& l : layouts) {
        probe::xvfb server;
        if (!server.running()) return 1;
        probe::connection x(server.display());
        probe::layout_keyboard keyboard(server.display());
        if (!keyboard.set_layout({l.name})) return 1;
        keyboard.tap({"NMLK", {}});
        probe::child program(program_path, {}, server.display());
        const auto w = x.find_window("Untitled", 10s);
        probe::image seen;
        if (!w || !x.wait_for_image(*w, probe::page_image(prompt), 5s, seen)) return 1;
        x.focus(*w);
        keyboard.type(l.main_block, 50ms);
        std::this_thread::sleep_for(300ms);
        const std::string main = shown(x.grab(*w), prompt, 10, 46, 60);
        keyboard.tap({"KP7", {}});
        std::this_thread::sleep_for(300ms);
        const std::string after = shown(x.grab(*w), prompt, 10, 46, 60);
        std::printf("| %s | %s | %s |\n", l.name,
                    main.empty() ? "nothing" : ("\"" + main + "\"").c_str(),
                    after.size() > main.size() ? after.substr(main.size()).c_str() : "nothing");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "layouts")
        return layout_table(argc > 2 ? argv[2] : TRACTOR_CG);
    probe::xvfb server;
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    probe::connection x(server.display());

    {
        probe::child program(TRACTOR_CG, {}, server.display());
        const auto w = x.find_window("Untitled", 10s);
        if (!w) return 1;
        x.focus(*w);
        headless::run run;
        run.snapshot();
        run.stop();
        run.start();
        run.finish();
        probe::image seen;
        if (!x.wait_for_image(*w, probe::page_image(run.platform.snapshots.at(0)), 5s, seen)) {
            std::fprintf(stderr, "the first prompt did not show\n");
            return 1;
        }
        std::this_thread::sleep_for(500ms);
        const auto before = cpu_ns(program.pid());
        std::this_thread::sleep_for(10s);
        const auto after = cpu_ns(program.pid());
        double total = 0;
        for (const auto& [name, ns] : after) {
            const double used = ns - (before.count(name) ? before.at(name) : 0);
            total += used;
            std::printf("  %-22s %6.3f %% of one core\n", name.c_str(), used / 1e10 * 100);
        }
        std::printf("idle at the first prompt, whole process: %.2f %% of one core over 10 s\n",
                    total / 1e10 * 100);

        // The calculator's own prompt: a digit, then Backspace, 25 times; rows 10 and 11.
        std::vector<unsigned long> keys;
        for (int i = 0; i < 25; ++i) {
            keys.push_back(XK_5);
            keys.push_back(XK_BackSpace);
        }
        report("key to pixel at the calculator's prompt", key_latencies(x, *w, 9 * 14, 28, keys));
    }
    {
        probe::child program(BOX_PROGRAM, {"echo"}, server.display());
        const auto w = x.find_window("Untitled", 10s);
        if (!w || !program.wait_output("ready", 5s)) return 1;
        x.focus(*w);
        std::this_thread::sleep_for(1500ms);
        std::vector<unsigned long> keys;
        for (int i = 0; i < 50; ++i)
            keys.push_back(XK_a + static_cast<unsigned long>(i % 26));
        report("key to pixel at a key wait", key_latencies(x, *w, 14, 28, keys));
    }
    return layout_table(TRACTOR_CG);
}
