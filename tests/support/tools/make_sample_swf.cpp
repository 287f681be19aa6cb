// Writes samples/hello.swf; the sample test rebuilds it with the same code and compares.
#include <cstdio>

#include "support/hello_movie.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.swf\n", argv[0]);
        return 2;
    }
    if (!tarq::test::WriteFileBytes(argv[1], tarq::test::BuildHelloSwf())) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
