#include "state/app_state.hpp"

#include "storage/storage.hpp"

namespace vellora::state {

AppState::AppState(models::LauncherSettings initial, std::shared_ptr<shell::Shell> shell, Platform platform)
    : client(std::make_shared<services::http::Client>(kUserAgent)),
      endpoints(config::EndpointConfig::from_env()),
      discord(std::make_unique<services::discord::DiscordPresenceHandle>(config::DiscordConfig::from_env())),
      settings(std::move(initial)),
      shell_(std::move(shell)),
      platform_(platform) {}

models::LauncherSettings load_startup_settings() {
    try {
        if (auto stored = storage::read_json<models::LauncherSettings>("settings.json")) return *stored;
    } catch (...) {
    }
    return models::LauncherSettings::defaults();
}

}  // namespace vellora::state
