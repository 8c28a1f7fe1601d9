#pragma once
// LauncherSettings: the player's settings ("settings.json", load/save_settings,
// part of every launch request).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::models {

std::string default_language();                 // "ru"
// The first of the system's languages (as platform::preferred_locales gives
// them: "uk_UA.UTF-8", "en-US", "C") that the launcher speaks: "ru", "uk" or
// "en"; default_language() when none is.
std::string language_for_locales(const std::vector<std::string>& locales);
std::string default_theme();                    // "vellora-dark"
std::string default_java_path();                // the host platform's default
std::string default_java_path(const Platform& platform);  // "javaw.exe" on Windows, "java" elsewhere
std::string default_game_directory();           // <home>/.vellora, or ".vellora"

// The UI's scale in percent: 80 to 150 in steps of 10, 100 by default.
inline constexpr std::uint32_t kMinUiScale = 80;
inline constexpr std::uint32_t kMaxUiScale = 150;
inline constexpr std::uint32_t kDefaultUiScale = 100;
bool is_ui_scale(std::uint32_t percent);

struct LauncherSettings {
    std::string language = default_language();
    std::string game_directory = default_game_directory();
    std::string java_path = default_java_path();
    std::uint32_t ram_mb = 4096;
    bool auto_ram = false;
    std::string theme = default_theme();
    bool hide_launcher_on_game_start = true;
    bool close_to_tray = true;
    bool debug_console_enabled = false;
    // Whether Discord shows what the player is doing; on unless turned off,
    // also in files written before the switch existed.
    bool discord_presence = true;
    // Assembly names whose "Join the server on start" the player turned off;
    // every other server is joined when its game starts.
    std::vector<std::string> join_on_start_off;
    // The whole UI and its windows grow by this; files written before it
    // existed read it as 100.
    std::uint32_t ui_scale = kDefaultUiScale;
    // The download speed limit in MB/s for all downloads of an install
    // together, between the bounds below; none when empty, also in files
    // written before the limit existed.
    std::optional<double> download_speed_limit;
    static constexpr double kMinDownloadSpeedLimit = 0.1;
    static constexpr double kMaxDownloadSpeedLimit = 1000;

    bool joins_on_start(const std::string& assembly) const;

    // The record used when no usable "settings.json" exists: both window
    // flags on. A stored file that lacks them reads them as off.
    static LauncherSettings defaults() { return {}; }
    static LauncherSettings from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const LauncherSettings&) const = default;
};

}  // namespace vellora::models
