#pragma once
// The end of a front end's run, the one place shutdown happens, in order:
//   1. commands under way get `finish` to end on their own;
//   2. the application's shutdown is requested: every HTTP request, download,
//      retry pause and wait observes it, and the presence worker is stopped
//      and joined;
//   3. the commands still running get `cancel` to end cancelled (their
//      answers still go out);
//   4. whatever still runs is let go: pool tasks own what they touch (the
//      state, their reply), so nothing they use is freed under them;
//   5. log lines stop going to the shell (standard error and launcher.log
//      still get them, e.g. from a running game's readers).
// The front end then ends the process.
#include <chrono>

#include "core/tasks.hpp"
#include "state/app_state.hpp"

namespace vellora::lib {

struct ShutdownTimings {
    std::chrono::milliseconds finish{0};
    // Every wait notices a stop within about a second (curl checks its
    // progress callback at least once a second).
    std::chrono::milliseconds cancel{1500};
};

// Returns true when every command ended before the pool was let go.
bool shut_down_core(state::AppState& state, TaskPool& pool, const ShutdownTimings& timings);

}  // namespace vellora::lib
