// velmorak: the show on an emulated PC.  The host front end lands with the
// foundation work; until then this only says so.
#include <cstdio>

int main() {
    std::puts("velmorak: the host front end is not built yet");
    return 2;
}
