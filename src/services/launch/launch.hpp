#pragma once
// The game's launch from the player's request, step by step: the hardware id
// sent, the Gml sign-in (gml_signin.hpp), the preparation and the start
// (services/launcher_runtime/launch.hpp), with their progress records.
#include "models/launch.hpp"
#include "state/app_state.hpp"

namespace vellora::services::launch {

// Holds the launch-cancel slot of `app` for the whole run: a cancel (or the
// program closing) between steps, or one that interrupts a step, ends it
// with Error(state::kCancelledMessage). Returns once the game has started.
void launch_minecraft(state::AppState& app, const models::LaunchRequest& request);

}  // namespace vellora::services::launch
