#pragma once
// One running core, owned by a front end (the desktop program, each mode of
// vellora-cli): the application state built at start-up (lib/startup.hpp),
// the task pool commands run on, the dispatcher that routes them to their
// handlers, and the one shutdown (lib/shutdown.hpp). `shut_down` runs the
// shutdown sequence once; a front end that leaves on any other path (an
// early return, an exception) has it run by the destructor, so no path ends
// with the core still up.
#include <memory>
#include <mutex>
#include <optional>

#include "core/tasks.hpp"
#include "lib/dispatcher.hpp"
#include "lib/shutdown.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace vellora::lib {

class Core {
public:
    // Reads the environment files and the stored settings and builds the
    // state; throws vellora::Error when that fails.
    explicit Core(std::shared_ptr<shell::Shell> shell);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    state::AppState& state() { return *state_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    // Blocks until every command dispatched so far has answered.
    void wait_idle() { pool_.wait_idle(); }

    // Any thread. The first call shuts the core down and returns whether
    // every command ended before the pool was let go; later calls wait for
    // the first and return its outcome.
    bool shut_down(const ShutdownTimings& timings = {});

private:
    std::shared_ptr<state::AppState> state_;
    TaskPool pool_;
    Dispatcher dispatcher_;
    std::mutex shutdown_mutex_;
    std::optional<bool> ended_;
};

}  // namespace vellora::lib
