#pragma once
// The start-up steps every front end shares, in order: merge .env files into
// the environment, read the stored settings, build the application state.
// A front end calls `load_env_files` itself before anything else (before a
// toolkit starts, before anything reads configuration); calling it again here
// changes nothing, as a loaded key is never overridden.
#include <memory>

#include "state/app_state.hpp"

namespace vellora::lib {

std::shared_ptr<state::AppState> start_core(std::shared_ptr<shell::Shell> shell);

}  // namespace vellora::lib
