#pragma once
// Calls of the account service and the Gml backend.
#include <string>

#include "config/endpoints.hpp"
#include "core/json.hpp"
#include "models/account.hpp"
#include "services/http/client.hpp"

namespace vellora::services::api {

// Registers the hardware identifier for the signed-in account (8 s limit).
// Does nothing for an empty token, URL or identifier; succeeds whatever the status.
void submit_hwid(const http::Client& client, const config::EndpointConfig& endpoints, const std::string& access_token);

// One Gml sign-in (20 s limit, "X-HWID" header); returns the answer body.
json fetch_gml_session(const http::Client& client, const config::EndpointConfig& endpoints,
                       const models::GmlCredentials& credentials);

}  // namespace vellora::services::api
