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

// The application state with what it holds: the HTTP client (stopped by the
// state's shutdown), the endpoints and the Discord presence, read from the
// environment. Tests build their state here too.
std::unique_ptr<state::AppState> make_state(models::LauncherSettings settings, std::shared_ptr<shell::Shell> shell,
                                            Platform platform = Platform::host());

}  // namespace vellora::lib
