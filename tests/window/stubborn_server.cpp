// Stands in for Xvfb, or for any helper process, that will not go on SIGTERM: it names a display
// on -displayfd, stops itself once as Xvfb -sigstop does when it is ready, then catches SIGTERM and
// goes on, as an X server does with a SIGTERM that lands while it resets.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void forget(int) {}
} // namespace

int main(int argc, char** argv) {
    struct sigaction on_term {};
    on_term.sa_handler = forget;
    sigaction(SIGTERM, &on_term, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-displayfd") == 0) {
            const int fd = std::atoi(argv[i + 1]);
            dprintf(fd, "%d\n", 4095);
            close(fd);
            raise(SIGSTOP);
        }
    for (;;)
        pause();
}
