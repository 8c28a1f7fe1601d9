/*
 * Loads the news and the assemblies, and fills each assembly with the live status of its game
 * server. Status requests go through a cache in the application state, keyed by host and port, and
 * all requests of one load share a single deadline. Failures of the news or the manifest reach the
 * caller as errors, while a status failure only makes that server look offline.
 */
#include "services/api/catalogue.hpp"

#include "config/embedded.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "models/fields.hpp"
#include "services/api/service_client.hpp"

namespace vellora::services::api {
namespace {

// `object.outer.inner` when `outer` is an object holding `inner`; else the
// first present of the two flat keys.
const json* status_counter(const json& body, const char* inner, const char* flat, const char* flat_alias) {
    // With {"players": {"online": 5}, "playersOnline": 7} the nested 5 wins. If "players" is not
    // an object or lacks the inner key, the flat keys are still tried.
    if (const json* players = member(body, "players"); players && players->is_object()) {
        if (const json* value = member(*players, inner)) return value;
    }
    if (const json* value = member(body, flat)) return value;
    return member(body, flat_alias);
}

}  // namespace

std::vector<models::NewsItem> fetch_news(const http::Client& client, const config::EndpointConfig& endpoints) {
    json value = fetch_value(client, endpoints.news_list_url);
    return with_context("json conversion failed", [&] {
        auto items = models::FieldCodec<std::vector<models::NewsItem>>::decode(value);
        // Thrown inside with_context, so a well-formed answer of the wrong shape carries the same
        // "json conversion failed" as other decoding errors.
        if (!items) throw Error(ErrorKind::manifest_invalid, "expected a list of news items");
        return std::move(*items);
    });
}

json locate_assemblies(const json& value) {
    if (value.is_array()) return value;
    if (const json* items = member(value, "items"); items && items->is_array()) return *items;
    if (const json* data = member(value, "data"); data && data->is_array()) return *data;
    // An answer of any other shape gives an empty catalogue, not an error.
    return json::array();
}

std::vector<models::ServerProfile> fetch_assemblies(state::AppState& app, std::chrono::milliseconds status_budget) {
    json value = fetch_value(*app.client, app.endpoints.assemblies_manifest_url);
    auto entries = with_context("invalid assemblies payload", [&] {
        return *models::FieldCodec<std::vector<models::ServerProfile>>::decode(locate_assemblies(value));
    });
    // The deadline is fixed once, before the loop. With a budget of 30 s, a first server that
    // takes 20 s leaves 10 s for all the others together.
    const auto status_deadline = std::chrono::steady_clock::now() + status_budget;
    for (auto& entry : entries) {
        auto params = extract_status_params(entry);
        if (!params) {
            // The catalogue's own status fields would be stale claims.
            entry.online.reset();
            entry.players_online.reset();
            entry.players_max.reset();
            continue;
        }
        if (!entry.online_host || trim(*entry.online_host) != params->host) entry.online_host = params->host;
        std::string stored_port = entry.online_port ? trim(*entry.online_port) : std::string();
        if (stored_port != params->port) entry.online_port = params->port;
        auto status =
            get_cached_server_status(app, params->host, params->port, std::chrono::steady_clock::now(), status_deadline);
        // The live answer replaces all three fields, even after a failure, so figures from the
        // manifest never remain beside an offline status.
        entry.online = status.online;
        entry.players_online = status.players_online;
        entry.players_max = status.players_max;
    }
    return entries;
}

std::string status_endpoint() {
    return config::env_string("LAUNCHER_STATUS_URL", std::string(config::api_host()) + "/api/v1/minecraft/status");
}

state::ServerStatus fetch_server_status(const http::Client& client, const std::string& host, const std::string& port,
                                        std::chrono::milliseconds timeout) {
    std::string url = http::append_query(status_endpoint(), {{"host", host}, {"port", port}});
    http::Response response = with_context(fmt::format("failed to request status for {}:{}", host, port),
                                           [&] { return client.send(http::Request::get(url).with_timeout(timeout)); });
    // The status is checked before parsing, so an error page is reported by its status and not as
    // bad JSON.
    if (!response.success()) fail(ErrorKind::http_status, "request to server status endpoint failed with status {}", response.status_text());
    json body = with_context("failed to parse server status response", [&] { return parse_json(utf8_lossy(response.body)); });
    state::ServerStatus status;
    if (const json* online = member(body, "online"); online && online->is_boolean()) status.online = online->get<bool>();
    // "online" means two things in this answer: a boolean at the top level, read above, and a
    // player count inside "players", read here.
    status.players_online = normalize_u32(status_counter(body, "online", "playersOnline", "players_online"));
    status.players_max = normalize_u32(status_counter(body, "max", "playersMax", "players_max"));
    return status;
}

state::ServerStatus get_cached_server_status(state::AppState& app, const std::string& host, const std::string& port,
                                             std::chrono::steady_clock::time_point now,
                                             std::chrono::steady_clock::time_point deadline) {
    std::string key = host + ":" + port;
    // The status is copied out of the callback, so no reference into the cache outlives it and the
    // slow request below runs outside it. Two callers that miss at once may both ask; the later
    // store wins.
    auto cached = app.server_status_cache.with([&](auto& cache) -> std::optional<state::ServerStatus> {
        auto it = cache.find(key);
        if (it == cache.end()) return std::nullopt;
        // The cast drops fractions: an entry aged 2030.9 s counts as 2030 and is still used, and
        // one aged 2031 s is not.
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.obtained);
        if (age > kStatusCacheFreshFor) return std::nullopt;
        return it->second.status;
    });
    if (cached) return *cached;
    std::chrono::milliseconds timeout{0};
    // The largest time point means no deadline. The timeout then stays zero, which leaves only the
    // client's own limits.
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        // Rounded up because zero would mean no limit: 0.4 ms left becomes 1 ms, not an unlimited
        // request.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The server was never asked, so nothing is cached and the next query can still try it.
        if (left.count() <= 0) return {};
        timeout = left;
    }
    state::ServerStatus status;
    try {
        status = fetch_server_status(*app.client, host, port, timeout);
    } catch (const std::exception&) {
        status = {};
    }
    // Failures are stored as well, which spares a dead server repeated requests. The age counts
    // from the start of the query, so after a request of 5 s the entry is already 5 s old.
    app.server_status_cache.with([&](auto& cache) { cache[key] = state::CachedStatus{now, status}; });
    return status;
}

}  // namespace vellora::services::api
