/*
 * Hands the decoded launch request to the launch service and answers null once that returns
 * without an error.
 */
#include "commands/launcher/launcher.hpp"
#include "services/launch/launch.hpp"

namespace vellora::commands::launcher {

ordered_json launch_minecraft(Call& call) {
    services::launch::launch_minecraft(call.state, call.arg<models::LaunchRequest>("request"));
    return nothing();
}

}  // namespace vellora::commands::launcher
