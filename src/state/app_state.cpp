#include "state/app_state.hpp"

#include "storage/storage.hpp"

namespace vellora::state {

AppState::AppState(models::LauncherSettings initial, std::shared_ptr<shell::Shell> shell, Platform platform)
    : client(std::make_shared<services::http::Client>(kUserAgent, services::http::Limits{}, shutdown_.get_token())),
      endpoints(config::EndpointConfig::from_env()),
      discord(std::make_shared<services::discord::DiscordPresenceHandle>(config::DiscordConfig::from_env(),
                                                                         initial.discord_presence)),
      settings(std::move(initial)),
      shell_(std::move(shell)),
      platform_(platform) {}

AppState::~AppState() { shut_down(); }

void AppState::shut_down() {
    shutdown_.request_stop();
    if (discord) discord->stop();
}

models::LauncherSettings load_startup_settings() {
    try {
        if (auto stored = storage::read_json<models::LauncherSettings>("settings.json")) return *stored;
    } catch (...) {
    }
    return models::LauncherSettings::defaults();
}

}  // namespace vellora::state
