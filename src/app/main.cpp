#include <cstdio>
#include <cstdlib>

#include "app/app.hpp"

int main(int argc, char** argv) {
    int code = vellora::app::run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached threads (a game's readers and waiter, commands let go at
    // shutdown) may still run; they own what they touch, and leaving without
    // static destructors keeps it that way.
    std::_Exit(code);
}
