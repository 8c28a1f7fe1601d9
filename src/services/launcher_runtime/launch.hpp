#pragma once
// The launch sequence: from the Gml sign-in answer to a running, supervised
// game. Preparation (version, Java, agent, natives, classpath, arguments)
// and the start are separate steps so each can be exercised alone.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "models/launch.hpp"
#include "services/launcher_runtime/game_auth.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher_runtime {

struct PreparedLaunch {
    GameAuth auth;
    std::string java;
    std::filesystem::path game_directory;
    std::string main_class;
    std::vector<std::string> args;
};

// Steps up to the process start, with their progress records (22 to 76).
// A stop request ends it with "launch cancelled" between steps and during the
// agent's download.
PreparedLaunch prepare_launch(state::AppState& app, const models::LaunchRequest& request, const json& answer,
                              std::stop_token stop = {});

// Starts the prepared game (progress 92 and 100), hands it to the reader and
// waiter threads and publishes the running state, window and presence.
void start_game(state::AppState& app, const models::LaunchRequest& request, PreparedLaunch prepared);

// Both of the above.
void launch_minecraft(state::AppState& app, const models::LaunchRequest& request, const json& answer);

}  // namespace vellora::services::launcher_runtime
