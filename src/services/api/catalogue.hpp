#pragma once
// The catalogue: news, assemblies and the game-server status behind them.
#include <chrono>
#include <string>
#include <vector>

#include "models/catalogue.hpp"
#include "services/http/client.hpp"
#include "state/app_state.hpp"

namespace vellora::services::api {

// A cached status is used while its age in whole seconds is at most this.
inline constexpr std::chrono::seconds kStatusCacheFreshFor{2030};

// News as the endpoint lists them; anything but a list of items fails with
// "json conversion failed".
std::vector<models::NewsItem> fetch_news(const http::Client& client, const config::EndpointConfig& endpoints);

// The assemblies with their addresses normalised and their game-server
// status filled in (one status request per address while the cache is
// fresh). Status failures show as offline and never fail the call.
std::vector<models::ServerProfile> fetch_assemblies(state::AppState& app);

// The list inside a catalogue answer: the value itself, else its "items",
// else its "data" array; an empty list otherwise.
json locate_assemblies(const json& value);

// The status endpoint: LAUNCHER_STATUS_URL or its compiled-in address.
std::string status_endpoint();

// One status request (query host, port); no time-out.
state::ServerStatus fetch_server_status(const http::Client& client, const std::string& host, const std::string& port);

// The status from the cache while fresh, else from the endpoint (a failure
// is remembered as offline for the same time). Never fails. `now` is the
// monotonic time of the query.
state::ServerStatus get_cached_server_status(state::AppState& app, const std::string& host, const std::string& port,
                                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace vellora::services::api
