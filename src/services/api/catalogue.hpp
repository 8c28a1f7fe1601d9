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
// All status requests of one catalogue load together take at most this
// (the client's stall limit): an endpoint that never answers costs the
// catalogue one wait, not one per assembly.
inline constexpr std::chrono::seconds kStatusBudget{30};

// News as the endpoint lists them; anything but a list of items fails with
// "json conversion failed".
std::vector<models::NewsItem> fetch_news(const http::Client& client, const config::EndpointConfig& endpoints);

// The assemblies with their addresses normalised and their game-server
// status filled in (one status request per address while the cache is
// fresh). Status failures show as offline and never fail the call; so do
// the entries left unasked once `status_budget` is spent (not cached).
std::vector<models::ServerProfile> fetch_assemblies(state::AppState& app,
                                                   std::chrono::milliseconds status_budget = kStatusBudget);

// The list inside a catalogue answer: the value itself, else its "items",
// else its "data" array; an empty list otherwise.
json locate_assemblies(const json& value);

// The status endpoint: LAUNCHER_STATUS_URL or its compiled-in address.
std::string status_endpoint();

// One status request (query host, port) limited to `timeout` (zero: only
// the client's connect and stall limits).
state::ServerStatus fetch_server_status(const http::Client& client, const std::string& host, const std::string& port,
                                        std::chrono::milliseconds timeout = {});

// The status from the cache while fresh, else from the endpoint (a failure
// is remembered as offline for the same time). Never fails. `now` is the
// monotonic time of the query. A request is only made before `deadline`
// and ends by it; past it the answer is offline and nothing is cached.
state::ServerStatus get_cached_server_status(
    state::AppState& app, const std::string& host, const std::string& port,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace vellora::services::api
