/*
 * Converts launch requests and Discord activity payloads between JSON and their structs. A launch
 * request nests whole records, each parsed by its own from_json, so one bad nested field rejects
 * the entire request.
 */
#include "models/launch.hpp"

#include "models/fields.hpp"

namespace vellora::models {

LaunchRequest LaunchRequest::from_json(const json& value) {
    FieldReader r(value, "LaunchRequest");
    // Login and password must be present but may be empty: "" passes, while a missing key or null
    // throws.
    return {
        .profile = r.required<ServerProfile>("profile"),
        .session = r.required<AuthSession>("session"),
        .login = r.required<std::string>("login"),
        .password = r.required<std::string>("password"),
        .settings = r.required<LauncherSettings>("settings"),
    };
}

ordered_json LaunchRequest::to_json() const {
    return FieldWriter()
        .add("profile", profile)
        .add("session", session)
        .add("login", login)
        .add("password", password)
        .add("settings", settings)
        .done();
}

// Every field is optional, so an empty object is a valid payload with nothing set. The start
// timestamp must be an integer; a fractional number throws.
DiscordActivityPayload DiscordActivityPayload::from_json(const json& value) {
    FieldReader r(value, "DiscordActivityPayload");
    return {
        .details = r.optional<std::string>("details"),
        .state = r.optional<std::string>("state"),
        .start_timestamp = r.optional<std::int64_t>("startTimestamp"),
        .large_image_key = r.optional<std::string>("largeImageKey"),
        .large_image_text = r.optional<std::string>("largeImageText"),
        .small_image_key = r.optional<std::string>("smallImageKey"),
        .small_image_text = r.optional<std::string>("smallImageText"),
    };
}

// Unset fields are written as null, not left out, so a consumer sees all seven keys.
ordered_json DiscordActivityPayload::to_json() const {
    return FieldWriter()
        .add("details", details)
        .add("state", state)
        .add("startTimestamp", start_timestamp)
        .add("largeImageKey", large_image_key)
        .add("largeImageText", large_image_text)
        .add("smallImageKey", small_image_key)
        .add("smallImageText", small_image_text)
        .done();
}

}  // namespace vellora::models
