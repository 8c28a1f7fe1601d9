#pragma once
// Calls of the account service and the Gml backend.
#include <chrono>
#include <string>

#include "config/endpoints.hpp"
#include "core/json.hpp"
#include "models/account.hpp"
#include "services/http/client.hpp"

namespace vellora::services::api {

inline constexpr std::chrono::milliseconds kSubmitHwidTimeout{8000};
inline constexpr std::chrono::milliseconds kGmlSigninTimeout{20000};
// Lifetime of a session whose answer gives none.
inline constexpr std::int64_t kDefaultSessionSeconds = 3600;
// Exact error text of a refused sign-in that needs a two-factor code.
inline constexpr const char* kTotpRequired = "TOTP_REQUIRED";

// Signs in and builds the session (tokens, expiry from now); nothing is
// stored. Two-factor demand without a code: Error "TOTP_REQUIRED".
models::AuthSession login(const http::Client& client, const config::EndpointConfig& endpoints,
                          const models::AuthPayload& payload);

// The account profile of the token's owner.
models::UserProfile fetch_me(const http::Client& client, const config::EndpointConfig& endpoints,
                             const std::string& access_token);

// Creates an account; the service checks the two passwords.
void register_account(const http::Client& client, const config::EndpointConfig& endpoints,
                      const models::RegisterPayload& payload);

// Registers the hardware identifier for the signed-in account (8 s limit).
// Does nothing for an empty token, URL or identifier; succeeds whatever the status.
void submit_hwid(const http::Client& client, const config::EndpointConfig& endpoints, const std::string& access_token);
void submit_hwid(const http::Client& client, const config::EndpointConfig& endpoints, const std::string& access_token,
                 std::chrono::milliseconds timeout);

// One Gml sign-in (20 s limit, "X-HWID" header); returns the answer body.
json fetch_gml_session(const http::Client& client, const config::EndpointConfig& endpoints,
                       const models::GmlCredentials& credentials);

}  // namespace vellora::services::api
