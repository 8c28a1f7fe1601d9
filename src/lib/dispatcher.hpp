#pragma once
// Routes a named command call to its handler in its mode: sync handlers run
// on the calling thread (the front end's main thread), async ones on the task
// pool. Every call gets exactly one answer through `reply`; async answers
// arrive on a pool thread and the front end moves them where it needs them.
#include <functional>
#include <memory>
#include <string>

#include "commands/table.hpp"
#include "core/tasks.hpp"

namespace vellora::lib {

class Dispatcher {
public:
    using Reply = std::function<void(const commands::Answer&)>;

    // Async tasks share ownership of the state (and own their reply), so a
    // front end may release the pool at exit with tasks still running.
    Dispatcher(std::shared_ptr<state::AppState> state, TaskPool& pool) : state_(std::move(state)), pool_(pool) {}
    // For a state owned elsewhere that outlives every task (tests).
    Dispatcher(state::AppState& state, TaskPool& pool) : Dispatcher(std::shared_ptr<state::AppState>(std::shared_ptr<void>(), &state), pool) {}

    void invoke(const std::string& name, json args, const std::string& window, Reply reply);

private:
    std::shared_ptr<state::AppState> state_;
    TaskPool& pool_;
};

}  // namespace vellora::lib
