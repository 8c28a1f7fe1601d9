/*
 * Answers the progress record held in the shared state, or null when there is none, and empties
 * that slot.
 */
#include "commands/launcher/launcher.hpp"

namespace vellora::commands::launcher {

ordered_json get_launcher_progress(Call& call) {
    auto stored = call.state.progress.get();
    return stored ? result(*stored) : nothing();
}

ordered_json clear_launcher_progress(Call& call) {
    call.state.progress.set(std::nullopt);
    return nothing();
}

}  // namespace vellora::commands::launcher
