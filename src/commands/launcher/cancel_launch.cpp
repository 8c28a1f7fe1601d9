/*
 * Cancels through the shared launch_cancel, where install_assembly begins its ticket; whether
 * something was running goes only to the log.
 */
#include "commands/launcher/launcher.hpp"
#include "storage/log.hpp"

namespace vellora::commands::launcher {

ordered_json cancel_launch(Call& call) {
    bool running = call.state.launch_cancel.cancel();
    log_debugf("[launcher.command] cancel_launch running={}", running ? "true" : "false");
    return nothing();
}

}  // namespace vellora::commands::launcher
