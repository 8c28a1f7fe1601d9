/*
 * Builds the shared state from ready-made parts, stops it at the end of its life and loads the
 * settings it starts with.
 */
#include "state/app_state.hpp"

#include "storage/storage.hpp"

namespace vellora::state {

AppState::AppState(Parts parts, models::LauncherSettings settings, std::shared_ptr<shell::Shell> shell,
                   Platform platform)
    : shutdown_(std::move(parts.shutdown)),
      client(std::move(parts.client)),
      endpoints(std::move(parts.endpoints)),
      discord(std::move(parts.discord)),
      settings(std::move(settings)),
      stop_discord_(std::move(parts.stop_discord)),
      shell_(std::move(shell)),
      platform_(platform) {}

AppState::~AppState() { shut_down(); }

void AppState::shut_down() {
    // The stop is requested before the presence worker is joined, so requests and waits can
    // already wind down while the next call blocks.
    shutdown_.request_stop();
    // Calling an empty std::function throws, so a state built without this part skips the step.
    if (stop_discord_) stop_discord_();
}

models::LauncherSettings load_startup_settings() {
    try {
        if (auto stored = storage::read_json<models::LauncherSettings>("settings.json")) return *stored;
    } catch (...) {
    }
    return models::LauncherSettings::defaults();
}

}  // namespace vellora::state
