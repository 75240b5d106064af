// Placeholder until the data generators land: an archive with no entries.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc != 2) { std::fprintf(stderr, "usage: datagen OUT.dat\n"); return 2; }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    std::fputc(0, f);
    return std::fclose(f) == 0 ? 0 : 1;
}
