// placeholder: replaced by the line input work
#include "screen/line_input.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include <string>
namespace screen {
void input_values(runtime& rt, std::span<const input_target> targets, bool line_end) {
    if (rt.pending_error) return;
    std::string line;
    for (;;) {
        rt.platform.sleep_ms(10);
        text k = read_key(rt);
        if (rt.stop_flag) return;
        if (k.size() != 1) continue;
        if (k[0] == 13) break;
        line += k;
        print_text(rt, k, false);
    }
    *targets[0].single = std::stof("0" + line);
    if (line_end) print_text(rt, {}, true);
}
} // namespace screen
