#pragma once
// Records of the game launch and of Discord presence requests.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "models/account.hpp"
#include "models/catalogue.hpp"
#include "models/settings.hpp"

namespace vellora::models {

struct LaunchRequest {
    ServerProfile profile;
    AuthSession session;
    std::string login;     // may be empty: the stored credentials are used then
    std::string password;  // may be empty
    LauncherSettings settings;

    static LaunchRequest from_json(const json& value);
    ordered_json to_json() const;
};

struct DiscordActivityPayload {
    std::optional<std::string> details;
    std::optional<std::string> state;
    std::optional<std::int64_t> start_timestamp;
    std::optional<std::string> large_image_key;
    std::optional<std::string> large_image_text;
    std::optional<std::string> small_image_key;
    std::optional<std::string> small_image_text;

    static DiscordActivityPayload from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const DiscordActivityPayload&) const = default;
};

}  // namespace vellora::models
