// Runs the whole calculator on an arbitrary key stream and checks what every run must keep: it
// ends, the close is seen at once, and the page stays a valid page of its screen mode.
#include "key_stream.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const headless::stream_report report = headless::run_key_stream({data, size});
    if (report.broken.empty()) return 0;
    for (const std::string& what : report.broken)
        std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}
