#include "lib/startup.hpp"

#include <algorithm>
#include <thread>

#include "config/env.hpp"

namespace vellora::lib {

std::unique_ptr<state::AppState> start_core(std::shared_ptr<shell::Shell> shell) {
    config::load_env_files();
    auto settings = state::load_startup_settings();
    return std::make_unique<state::AppState>(std::move(settings), std::move(shell));
}

unsigned async_worker_count() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace vellora::lib
