#include "commands/settings/settings.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::settings {

namespace {
constexpr const char* kSettingsFile = "settings.json";
}

ordered_json load_settings(Call& call) {
    auto stored = storage::read_json<models::LauncherSettings>(kSettingsFile);
    auto settings = stored ? *stored : models::LauncherSettings::defaults();
    call.state.settings.set(settings);
    return result(settings);
}

ordered_json save_settings(Call& call) {
    auto settings = call.arg<models::LauncherSettings>("settings");
    storage::write_json(kSettingsFile, settings);
    call.state.settings.set(std::move(settings));
    return nothing();
}

}  // namespace vellora::commands::settings
