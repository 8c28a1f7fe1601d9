#include "commands/settings/settings.hpp"
#include "services/discord/presence.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::settings {

namespace {

constexpr const char* kSettingsFile = "settings.json";

// The record becomes the state's; the Discord presence follows its switch at once.
void adopt(state::AppState& state, models::LauncherSettings settings) {
    if (state.discord) state.discord->set_shown(settings.discord_presence);
    state.settings.set(std::move(settings));
}

}  // namespace

ordered_json load_settings(Call& call) {
    auto stored = storage::read_json<models::LauncherSettings>(kSettingsFile);
    auto settings = stored ? *stored : models::LauncherSettings::defaults();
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
