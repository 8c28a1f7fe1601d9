#include "lib/startup.hpp"

#include "config/env.hpp"

namespace vellora::lib {

std::shared_ptr<state::AppState> start_core(std::shared_ptr<shell::Shell> shell) {
    config::load_env_files();
    auto settings = state::load_startup_settings();
    return std::make_shared<state::AppState>(std::move(settings), std::move(shell));
}

}  // namespace vellora::lib
