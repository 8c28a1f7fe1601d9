/*
 * Builds the application state from the environment and the stored settings. The .env files are
 * merged first because the endpoints, mirrors and Discord configuration are read from the
 * environment afterwards.
 */
#include "lib/startup.hpp"

#include "config/env.hpp"
#include "config/mirrors.hpp"
#include "core/version.hpp"
#include "services/discord/presence.hpp"
#include "services/http/client.hpp"

namespace vellora::lib {

std::shared_ptr<state::AppState> start_core(std::shared_ptr<shell::Shell> shell) {
    config::load_env_files();
    auto settings = state::load_startup_settings();
    return make_state(std::move(settings), std::move(shell));
}

std::unique_ptr<state::AppState> make_state(models::LauncherSettings settings, std::shared_ptr<shell::Shell> shell,
                                            Platform platform) {
    state::AppState::Parts parts;
    // The client takes its stop token from the same parts that move into the state below, which
    // ties its requests to that state's shutdown.
    parts.client = std::make_shared<services::http::Client>(kUserAgent, services::http::Limits{},
                                                            parts.shutdown.get_token(), config::file_mirrors_from_env());
    parts.client->bandwidth_cap().set_rate(services::http::bytes_per_second(settings.download_speed_limit));
    parts.endpoints = config::EndpointConfig::from_env();
    parts.discord = std::make_shared<services::discord::DiscordPresenceHandle>(config::DiscordConfig::from_env(),
                                                                               settings.discord_presence);
    // The raw pointer stays valid after the move, since moving a shared pointer does not relocate
    // its object.
    parts.stop_discord = [discord = parts.discord.get()] { discord->stop(); };
    return std::make_unique<state::AppState>(std::move(parts), std::move(settings), std::move(shell), platform);
}

}  // namespace vellora::lib
