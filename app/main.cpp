#include <cstdio>

int main() {
    std::puts("VELDMARSH TARQ");
    return 0;
}
