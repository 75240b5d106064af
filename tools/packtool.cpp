#include <cstdio>
int main() { std::puts("packtool: not built yet"); return 2; }
