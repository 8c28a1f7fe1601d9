#pragma once
// The start-up steps every front end shares, in order: merge .env files into
// the environment, read the stored settings, build the application state.
#include <memory>

#include "state/app_state.hpp"

namespace vellora::lib {

std::unique_ptr<state::AppState> start_core(std::shared_ptr<shell::Shell> shell);

// Async commands run on this many pool threads.
unsigned async_worker_count();

}  // namespace vellora::lib
