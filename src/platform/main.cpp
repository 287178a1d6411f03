// placeholder: replaced by the window work
#include <cstdio>
int main() {
    std::fprintf(stderr, "tractor_cg: the window is not built yet\n");
    return 1;
}
