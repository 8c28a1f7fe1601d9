/*
 * Supplies the defaults of the player's settings and converts the settings to and from JSON.
 * Reading takes the fields one by one, falls back on the default functions and constants, then
 * checks the two ranged numbers and throws instead of returning a record that breaks them. Writing
 * puts out the values as they stand, so code that changes a record keeps the ranges itself.
 */
#include "models/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/strings.hpp"
#include "models/fields.hpp"
#include "platform/utf8_path.hpp"
#include "storage/paths.hpp"

namespace vellora::models {

std::string default_language() { return "ru"; }
std::string language_for_locales(const std::vector<std::string>& locales) {
    for (const auto& locale : locales) {
        // Cuts at the first separator: "uk_UA.UTF-8" gives "uk", "en-US" gives "en". Without one,
        // find_first_of returns npos and substr keeps the whole text, so "C" becomes "c", matches
        // nothing and the next locale is tried.
        const std::string language = to_lower_ascii(locale.substr(0, locale.find_first_of("_-.@")));
        if (language == "ru" || language == "uk" || language == "en") return language;
    }
    return default_language();
}

std::string default_theme() { return "vellora-dark"; }
std::string default_java_path() { return default_java_path(Platform::host()); }
std::string default_java_path(const Platform& platform) { return platform.default_java_path(); }

std::string default_game_directory() {
    auto home = storage::home_dir();
    // Without a home directory the path is relative, so the place it names depends on the
    // process's working directory.
    std::filesystem::path dir = home ? *home / ".vellora" : std::filesystem::path(".vellora");
    return platform::path_text(dir);
}

bool is_ui_scale(std::uint32_t percent) {
    // Both ends are included: 80 and 150 pass, 85 fails on the remainder, 160 on the upper bound.
    return percent >= kMinUiScale && percent <= kMaxUiScale && percent % 10 == 0;
}

bool LauncherSettings::joins_on_start(const std::string& assembly) const {
    // The list holds the exceptions, so an empty list means every assembly is joined. Names must
    // match exactly, case included.
    return std::find(join_on_start_off.begin(), join_on_start_off.end(), assembly) == join_on_start_off.end();
}

LauncherSettings LauncherSettings::from_json(const json& value) {
    FieldReader r(value, "LauncherSettings");
    // Every field is assigned below, so for a stored file the fallbacks given here count, not the
    // struct's own initialisers.
    LauncherSettings s;
    s.language = r.or_default<std::string>("language", default_language());
    s.game_directory = r.or_default<std::string>("gameDirectory", default_game_directory());
    s.java_path = r.or_default<std::string>("javaPath", default_java_path());
    s.ram_mb = r.or_default<std::uint32_t>("ramMb", 4096);
    s.auto_ram = r.or_default<bool>("autoRam", false);
    s.theme = r.or_default<std::string>("theme", default_theme());
    s.hide_launcher_on_game_start = r.or_default<bool>("hideLauncherOnGameStart", false);
    s.close_to_tray = r.or_default<bool>("closeToTray", false);
    s.debug_console_enabled = r.or_default<bool>("debugConsoleEnabled", false);
    s.discord_presence = r.or_default<bool>("discordPresence", true);
    s.join_on_start_off = r.or_default<std::vector<std::string>>("joinOnStartOff", {});
    s.ui_scale = r.or_default<std::uint32_t>("uiScale", kDefaultUiScale);
    if (!is_ui_scale(s.ui_scale)) {
        throw Error(fmt::format("invalid value for `uiScale`: {} (expected {} to {} in steps of 10)", s.ui_scale,
                                kMinUiScale, kMaxUiScale));
    }
    s.download_speed_limit = r.optional<double>("downloadSpeedLimit");
    // The range test is negated as a whole so that NaN, which fails every comparison, is refused
    // too. 0.1 and 1000 pass; 0 is refused, since "no limit" is the empty value.
    if (s.download_speed_limit &&
        !(*s.download_speed_limit >= kMinDownloadSpeedLimit && *s.download_speed_limit <= kMaxDownloadSpeedLimit)) {
        throw Error(fmt::format("invalid value for `downloadSpeedLimit`: {} MB/s is not between {} and {} (or empty)",
                                *s.download_speed_limit, kMinDownloadSpeedLimit, kMaxDownloadSpeedLimit));
    }
    return s;
}

ordered_json LauncherSettings::to_json() const {
    return FieldWriter()
        .add("language", language)
        .add("gameDirectory", game_directory)
        .add("javaPath", java_path)
        .add("ramMb", ram_mb)
        .add("autoRam", auto_ram)
        .add("theme", theme)
        .add("hideLauncherOnGameStart", hide_launcher_on_game_start)
        .add("closeToTray", close_to_tray)
        .add("debugConsoleEnabled", debug_console_enabled)
        .add("discordPresence", discord_presence)
        .add("joinOnStartOff", join_on_start_off)
        .add("uiScale", ui_scale)
        .add("downloadSpeedLimit", download_speed_limit)
        .done();
}

}  // namespace vellora::models
