#pragma once
// Routes a named command call to its handler in its mode: sync handlers run
// on the calling thread (the front end's main thread), async ones on the task
// pool. Every call gets exactly one answer through `reply`; async answers
// arrive on a pool thread and the front end moves them where it needs them.
#include <functional>
#include <string>

#include "commands/table.hpp"
#include "core/tasks.hpp"

namespace vellora::lib {

class Dispatcher {
public:
    using Reply = std::function<void(const commands::Answer&)>;

    Dispatcher(state::AppState& state, TaskPool& pool) : state_(state), pool_(pool) {}

    void invoke(const std::string& name, json args, const std::string& window, Reply reply);

private:
    state::AppState& state_;
    TaskPool& pool_;
};

}  // namespace vellora::lib
