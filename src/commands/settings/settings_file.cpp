#include "commands/settings/settings.hpp"

#include <utility>

#include "platform/system_language.hpp"
#include "services/discord/presence.hpp"
#include "services/http/client.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::settings {

namespace {

constexpr const char* kSettingsFile = "settings.json";

// The record becomes the state's; the Discord presence follows its switch,
// the downloads under way their speed limit and the windows a new UI scale,
// at once.
void adopt(state::AppState& state, models::LauncherSettings settings) {
    if (state.discord) state.discord->set_shown(settings.discord_presence);
    state.client->bandwidth_cap().set_rate(services::http::bytes_per_second(settings.download_speed_limit));
    const auto scale = settings.ui_scale;
    const auto previous =
        state.settings.with([&](models::LauncherSettings& current) { return std::exchange(current, std::move(settings)).ui_scale; });
    if (scale != previous) state.shell().scale_windows(scale);
}

// Before any settings were saved, the launcher speaks the system's language
// when it is one of its own.
models::LauncherSettings first_start_settings() {
    auto settings = models::LauncherSettings::defaults();
    settings.language = models::language_for_locales(platform::preferred_locales());
    return settings;
}

}  // namespace

ordered_json load_settings(Call& call) {
    auto stored = storage::read_json<models::LauncherSettings>(kSettingsFile);
    auto settings = stored ? *stored : first_start_settings();
    adopt(call.state, settings);
    return result(settings);
}

ordered_json save_settings(Call& call) {
    auto settings = call.arg<models::LauncherSettings>("settings");
    storage::write_json(kSettingsFile, settings);
    adopt(call.state, std::move(settings));
    return nothing();
}

}  // namespace vellora::commands::settings
