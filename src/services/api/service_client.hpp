#pragma once
// Conventions shared by every call to the network API and the Gml backend:
// the generic JSON GET, the reading of error bodies, the detection of a
// two-factor demand, lenient counters and game-server addresses.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "models/catalogue.hpp"
#include "services/http/client.hpp"

namespace vellora::services::api {

// GETs one JSON document (accept: application/json; the client's connect
// and stall limits, at most its memory limit of body). An empty body from an
// assemblies-manifest address reads as an empty array whatever the status;
// any other body must be JSON (shown cut to 4 KiB in the parse error), and a
// non-2xx status fails after the body has been logged.
json fetch_value(const http::Client& client, const std::string& url);

// The human-readable message of an error body, or `fallback`.
std::string extract_api_error_message(const json& body, const std::string& fallback);

// Whether an answer asks for a two-factor code.
bool body_contains_totp_requirement(const json& body);

// A counter given as a number or as decimal text; nullopt when it is not a
// whole number in 0..4294967295.
std::optional<std::uint32_t> normalize_u32(const json* value);
inline std::optional<std::uint32_t> normalize_u32(const std::optional<json>& value) {
    return normalize_u32(value ? &*value : nullptr);
}

struct StatusParams {
    std::string host;
    std::string port;
    bool operator==(const StatusParams&) const = default;
};

// The host and port to ask the status endpoint about for one catalogue
// entry; nullopt when the entry names no host. The port defaults to 25565.
std::optional<StatusParams> extract_status_params(const models::ServerProfile& profile);

// The same JSON with every token value (accessToken, access_token,
// refreshToken, refresh_token, at any depth) replaced by a mask, for logs.
json mask_tokens(const json& body);
inline constexpr const char* kTokenMask = "***";
// Makes the same token values secrets of the log (add_log_secret): an answer
// that brings tokens goes through this before anything of it is logged.
void remember_tokens(const json& body);

}  // namespace vellora::services::api
